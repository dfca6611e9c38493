#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

enum class ThemeMode;

// The two colour themes: a Fusion palette derived from the accent colour plus a small
// application style sheet for what a palette cannot say (filled fields without a border
// line, filled, outlined and text buttons, divider lines). The rules are type-level
// defaults only; a view's own style sheet wins over them, so the fixed-colour strips
// (tab bar, editor tabs, response band, menu bar, sidebar) keep their own looks.
//
// Button variants: a flat QPushButton is a text button; setting the dynamic property
// `variant` to "filled" or "outlined" (before the button is shown) picks those looks.
//
// Applying them is the application root's: it sets the palette and the style sheet.
namespace theme {

inline constexpr int kChangeDurationMs = 200;  // animated change between themes

[[nodiscard]] QPalette palette(bool dark);
[[nodiscard]] QString styleSheet(bool dark);

// The palette roles picked from the accent colour for one brightness.
[[nodiscard]] QColor primary(bool dark);
[[nodiscard]] QColor textButtonColor(bool dark);
[[nodiscard]] QColor dividerColor(bool dark);
// The ring drawn round the control that has the keyboard focus: at least 3:1 against the
// theme's window and field colours, and against the sidebar's fixed light panel.
[[nodiscard]] QColor focusRingColor(bool dark);
[[nodiscard]] QColor fieldFillColor(bool dark);

// The colours of a part that keeps its light look in both themes (the side panel), set
// for every role it uses so that neither theme reaches in.
[[nodiscard]] QPalette fixedLightPalette();

// Whether the operating system asks for dark. Where the toolkit can tell the colour
// scheme it is asked; otherwise it is judged from the platform's own palette, which the
// caller captured before any palette of ours was set.
[[nodiscard]] bool systemPrefersDark(const QPalette& platformPalette);

[[nodiscard]] bool resolvesToDark(ThemeMode mode, const QPalette& platformPalette);

}  // namespace theme
