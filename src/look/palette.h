#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>

class QPalette;

// Every fixed colour of the program, and the rules that pick one. Views name a colour from
// here; none keeps a table of its own. The two application themes (look/theme.h) are built
// from these too.
namespace look {

// The accent, and the light end of its gradient (text buttons in the dark theme).
inline constexpr QRgb kAccent = 0xFF5D5FEF;
inline constexpr QRgb kAccentLight = 0xFF8B8DFF;

// The light neutrals. The tab bar, the editor tab strip, the response band, the menu bar
// and the sidebar keep them in the dark theme as well.
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kStripGrey = 0xFFF3F4F6;           // strips, chips, light fields
inline constexpr QRgb kBorder = 0xFFE5E7EB;              // separator lines, light borders
inline constexpr QRgb kPanelBackground = 0xFFF8F9FA;     // light panels
inline constexpr QRgb kSelectedBackground = 0xFFEEF2FF;  // the selected entry or icon
inline constexpr QRgb kMidGrey = 0xFFD1D5DB;             // frames drawn on the light panels
inline constexpr QRgb kLightCaption = 0xFF9CA3AF;        // hints, fold arrows
inline constexpr QRgb kCaption = 0xFF6B7280;             // secondary captions, grey icons
inline constexpr QRgb kDarkGreyText = 0xFF374151;        // URLs in lists, chip labels
inline constexpr QRgb kNearBlack = 0xFF1F2937;           // text on the light neutrals
inline constexpr QRgb kFaintGrey = 0xFFE0E0E0;           // the empty history's clock
inline constexpr QRgb kMutedGrey = 0xFF9E9E9E;           // muted texts, unknown methods

// The response summary band: light grey with dark text in both themes.
inline constexpr QRgb kBandBackground = 0xFFEEEEEE;
inline constexpr QRgb kBandText = 0xDD000000;
// The transient notice at the foot of the window.
inline constexpr QRgb kNoticeBackground = 0xFF323232;

inline constexpr QRgb kSuccessGreen = 0xFF4CAF50;    // 2xx statuses
inline constexpr QRgb kAlertRed = 0xFFF44336;        // failures, errors, destructive choices
inline constexpr QRgb kAlertHighlight = 0xFFFFEBEE;  // under a destructive menu entry
inline constexpr QRgb kCancelRed = 0xFFE53935;       // the Send button while it cancels
inline constexpr QRgb kCountGreen = 0xFF16A34A;      // the parameter count
inline constexpr QRgb kFolderAmber = 0xFFFFC107;

// Tints laid over the light neutrals.
inline constexpr QRgb kHoverTint = 0x0A000000;
inline constexpr QRgb kPressedTint = 0x1A000000;
inline constexpr QRgb kDropTint = 0x1A2196F3;  // a row that takes a dragged entry

// The dark grounds: the splash in both themes, the dark theme's window, surfaces, text
// fields and dividers.
inline constexpr QRgb kSplashBackground = 0xFF1E1E1E;
inline constexpr QRgb kDarkWindow = 0xFF121212;
inline constexpr QRgb kDarkSurface = 0xFF1E1E1E;
inline constexpr QRgb kDarkField = 0xFF2C2C2C;
inline constexpr QRgb kDarkDivider = 0xFF424242;

// The published Dracula scheme, in which response bodies are shown in both themes.
namespace dracula {
inline constexpr QRgb kBackground = 0xFF282A36;
inline constexpr QRgb kCurrentLine = 0xFF44475A;
inline constexpr QRgb kForeground = 0xFFF8F8F2;
inline constexpr QRgb kComment = 0xFF6272A4;
inline constexpr QRgb kCyan = 0xFF8BE9FD;
inline constexpr QRgb kOrange = 0xFFFFB86C;
inline constexpr QRgb kYellow = 0xFFF1FA8C;
}  // namespace dracula

// The methods shown in a colour of their own, wherever a method is shown: "GET" green,
// "POST" orange, "PUT" blue, "DELETE" red.
struct MethodColour {
    QStringView method;
    QRgb colour;
};
inline constexpr std::array<MethodColour, 4> kMethodColours{
    {{u"GET", 0xFF43A047}, {u"POST", 0xFFFB8C00}, {u"PUT", 0xFF1E88E5}, {u"DELETE", 0xFFE53935}}};

// A method's colour from `kMethodColours`; any other method (compared exactly, so "get"
// too) grey.
[[nodiscard]] QColor methodColor(const QString& method);

// Green for a status from 200 to 299, red for every other (0, 1xx, 3xx, 4xx, 5xx).
[[nodiscard]] QColor statusColor(int statusCode);

// `{{name}}` in request fields: the accent for a variable in force (its light end on a
// dark field), the alert red for a name no variable in force defines.
[[nodiscard]] QColor variableColor(bool known, const QPalette& palette);

// Whether a palette is a dark one: its window is darker than its text.
[[nodiscard]] bool isDark(const QPalette& palette);

// The default colour of icons under a palette: the text colour in light, white at 70 %
// opacity in dark.
[[nodiscard]] QColor iconColor(const QPalette& palette);

// "#rrggbb", or "#aarrggbb" when not opaque, for style sheets.
[[nodiscard]] QString css(const QColor& color);

}  // namespace look
