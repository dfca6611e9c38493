#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

enum class ThemeMode;

// The two colour themes: a Fusion palette derived from the seed colour plus a small
// application style sheet for what a palette cannot say (filled fields without a border
// line, filled, outlined and text buttons, divider lines). The rules are type-level
// defaults only; a view's own style sheet wins over them, so the fixed-colour strips
// (tab bar, editor tabs, response band, menu bar, sidebar) keep their own looks.
//
// Button variants: a flat QPushButton is a text button; setting the dynamic property
// `variant` to "filled" or "outlined" (before the button is shown) picks those looks.
namespace theme {

inline constexpr QRgb kSeed = 0xFF5D5FEF;       // the accent colour
inline constexpr QRgb kSeedLight = 0xFF8B8DFF;  // gradient end, text buttons in dark
inline constexpr QRgb kSplashBackground = 0xFF1E1E1E;
inline constexpr int kChangeDurationMs = 200;  // animated change between themes

[[nodiscard]] QPalette palette(bool dark);
[[nodiscard]] QString styleSheet(bool dark);

// The palette roles picked from the seed colour for one brightness.
[[nodiscard]] QColor primary(bool dark);
[[nodiscard]] QColor textButtonColor(bool dark);
[[nodiscard]] QColor dividerColor(bool dark);
[[nodiscard]] QColor fieldFillColor(bool dark);

// Whether a palette in force is the dark one (its window is darker than its text).
[[nodiscard]] bool isDark(const QPalette& palette);
// The default colour of icons under a palette: the text colour in light, white at 70 %
// opacity in dark.
[[nodiscard]] QColor iconColor(const QPalette& palette);

// Whether the operating system asks for dark. Where the toolkit can tell the colour
// scheme it is asked; otherwise it is judged from the platform's own palette, which the
// caller captured before any palette of ours was set.
[[nodiscard]] bool systemPrefersDark(const QPalette& platformPalette);

[[nodiscard]] bool resolvesToDark(ThemeMode mode, const QPalette& platformPalette);

// The toolkit's current default look for components, for both themes. Once, at start.
void useFusion();
// Palette and style sheet of one theme for the whole application.
void apply(bool dark);

}  // namespace theme
