#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>

class QPalette;
class QWidget;
class QString;

// Colours, fonts and small vector icons shared by the request editor views. The icons are
// drawn here rather than loaded, so they stay sharp at any scale and take any colour.
namespace editor_look {

inline constexpr QRgb kAccent = 0xFF5D5FEF;
inline constexpr QRgb kStripGrey = 0xFFF3F4F6;
inline constexpr QRgb kBorder = 0xFFE5E7EB;
inline constexpr QRgb kPanelBackground = 0xFFF8F9FA;
inline constexpr QRgb kCaption = 0xFF6B7280;
inline constexpr QRgb kNearBlack = 0xFF1F2937;
inline constexpr QRgb kCountGreen = 0xFF16A34A;
inline constexpr QRgb kCancelRed = 0xFFE53935;

// "GET" green, "POST" orange, "PUT" blue, "DELETE" red, any other method grey.
[[nodiscard]] QColor methodColor(const QString& method);

// True when the palette's window colour is dark, i.e. the dark theme is in force.
[[nodiscard]] bool isDark(const QPalette& palette);

// "Consolas" at `pixelSize`, or the system's fixed-width font at that size when the
// family is not installed.
[[nodiscard]] QFont monospaceFont(int pixelSize);

// The application font at `pixelSize` and `weight`.
[[nodiscard]] QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Sets the colour of a label's text. The application's style sheet takes precedence over
// a widget's palette, so the colour is set through the widget's own style sheet as well.
void setTextColor(QWidget* widget, const QColor& color);

// "#RRGGBB" (or "#AARRGGBB" when not opaque) for style sheets.
[[nodiscard]] QString css(QColor color);

enum class Icon { close, trash, plus, lightning };
[[nodiscard]] QIcon icon(Icon which, QColor color, int size = 16);

}  // namespace editor_look
