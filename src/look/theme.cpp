/*
 * Builds the light and dark application palettes and the matching style sheet, and decides which
 * of the two applies. Most colours are either fixed ones from look/palette.h or tones computed
 * from the accent, so changing the accent shifts the computed ones too. The palette and the style
 * sheet draw on the same small colour functions, and both must be made with the same `dark` value
 * to agree. Nothing here is stored or applied: each call computes its result afresh for the caller
 * to use.
 */
#include "look/theme.h"

#include "look/palette.h"
#include "providers/theme_provider.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace theme {

namespace {

// A colour of the accent's hue and saturation at another lightness: the tonal steps the
// scheme takes its roles from.
QColor tone(double lightness, double saturationScale = 1.0) {
    // The accent has a saturation of about 0.82 and a lightness of about 0.65. A call keeps the
    // hue, scales the saturation and replaces the lightness outright, so tone(0.80) is a paler
    // accent and tone(0.20) a very deep one. The scaled saturation has to stay within 0 to 1 for
    // fromHslF.
    const QColor seed = QColor::fromRgba(look::kAccent).toHsl();
    return QColor::fromHslF(seed.hslHueF(), seed.hslSaturationF() * saturationScale, lightness);
}

QColor withAlpha(QColor color, double alpha) {
    // Replaces whatever opacity the colour had; it does not multiply it.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Neutral tones keep a trace of the accent's hue, as a scheme derived from it would.
QColor neutral(double lightness) {
    // Leaves a saturation of about 0.07, close to grey.
    return tone(lightness, 0.08);
}

}  // namespace

QColor primary(bool dark) {
    // The plain accent is too deep to stand out on the dark grounds, so the dark theme takes a
    // paler tone, and `palette` pairs it with deep text in place of white.
    return dark ? tone(0.80) : QColor::fromRgba(look::kAccent);
}

QColor textButtonColor(bool dark) {
    return QColor::fromRgba(dark ? look::kAccentLight : look::kAccent);
}

QColor dividerColor(bool dark) {
    return QColor::fromRgba(dark ? look::kDarkDivider : look::kBorder);
}

QColor fieldFillColor(bool dark) {
    return QColor::fromRgba(dark ? look::kDarkField : look::kStripGrey);
}

QPalette palette(bool dark) {
    const QColor window = dark ? QColor::fromRgba(look::kDarkWindow) : QColor(Qt::white);
    const QColor surface = QColor::fromRgba(dark ? look::kDarkSurface : look::kPanelBackground);
    const QColor onSurface = dark ? neutral(0.90) : neutral(0.11);
    // In the dark theme raised areas get lighter step by step: window, then base, then alternate
    // base. In the light theme window and base are both white, and the alternate rows are slightly
    // grey.
    const QColor base = dark ? surface : QColor(Qt::white);
    const QColor accent = primary(dark);
    const QColor onAccent = dark ? tone(0.20) : QColor(Qt::white);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, dark ? fieldFillColor(true) : surface);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::BrightText, dark ? QColor(Qt::white) : QColor(Qt::black));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, onAccent);
    p.setColor(QPalette::Link, textButtonColor(dark));
    p.setColor(QPalette::LinkVisited, dark ? tone(0.70) : tone(0.40));
    p.setColor(QPalette::PlaceholderText, dark ? neutral(0.60) : neutral(0.55));
    p.setColor(QPalette::ToolTipBase, dark ? neutral(0.85) : neutral(0.25));
    p.setColor(QPalette::ToolTipText, dark ? neutral(0.15) : QColor(Qt::white));
    // The bevel shades Fusion draws frames and handles with.
    p.setColor(QPalette::Light, dark ? neutral(0.30) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, dark ? neutral(0.22) : neutral(0.93));
    p.setColor(QPalette::Mid, dark ? neutral(0.26) : neutral(0.80));
    p.setColor(QPalette::Dark, dark ? neutral(0.06) : neutral(0.60));
    p.setColor(QPalette::Shadow, QColor(Qt::black));

    const QColor disabledText = withAlpha(onSurface, 0.38);
    // This must follow the calls above: setColor without a group writes the role for all groups,
    // and would overwrite the disabled colours if it came later.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    // The disabled selection is a faint wash of the text colour, not the accent.
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(onSurface, 0.12));
    return p;
}

QColor focusRingColor(bool dark) {
    return QColor::fromRgba(dark ? look::kAccentLight : look::kAccent);
}

QString styleSheet(bool dark) {
    using look::css;
    // Filled buttons use the plain accent in both themes, not `primary`, because their text is
    // white in both.
    const QColor accent = QColor::fromRgba(look::kAccent);
    const QColor textButton = textButtonColor(dark);
    const QColor onSurface = palette(dark).color(QPalette::Text);
    // The `variant` selectors match a dynamic property, which a button should carry before it is
    // styled; one changed later shows only after the style is polished again. A focused field
    // swaps 2 pixels of padding for its 2 pixel border (6 = 4 + 2 and 10 = 8 + 2), so its text
    // stays put. The first `arg` call fills %1 to %11 in a single pass, in the order of its
    // arguments, and the second then fills %12, the lowest marker left. A new colour has to keep
    // numbers and arguments in step.
    return QStringLiteral(
               "QLineEdit, QTextEdit[readOnly=\"false\"], QPlainTextEdit[readOnly=\"false\"] {"
               " background-color: %1; border: none; border-radius: 8px; padding: 6px 10px; }"
               "QPushButton[flat=\"true\"] {"
               " color: %2; background: transparent; border: none; border-radius: 8px;"
               " padding: 6px 12px; font-weight: 500; }"
               "QPushButton[flat=\"true\"]:hover { background-color: %3; }"
               "QPushButton[flat=\"true\"]:pressed { background-color: %4; }"
               "QPushButton[variant=\"filled\"] {"
               " color: white; background-color: %5; border: none; border-radius: 8px;"
               " padding: 8px 18px; font-weight: 500; }"
               "QPushButton[variant=\"filled\"]:hover { background-color: %6; }"
               "QPushButton[variant=\"filled\"]:pressed { background-color: %7; }"
               "QPushButton[variant=\"filled\"]:disabled { color: %8; background-color: %9; }"
               "QPushButton[variant=\"outlined\"] {"
               " color: %2; background: transparent; border: 1px solid %10; border-radius: 8px;"
               " padding: 7px 16px; font-weight: 500; }"
               "QPushButton[variant=\"outlined\"]:hover { background-color: %3; }"
               "QPushButton[variant=\"outlined\"]:pressed { background-color: %4; }"
               "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] {"
               " border: none; background-color: %11; }"
               // The keyboard focus, in one colour for every control this sheet draws.
               "QLineEdit:focus, QTextEdit[readOnly=\"false\"]:focus,"
               " QPlainTextEdit[readOnly=\"false\"]:focus {"
               " border: 2px solid %12; padding: 4px 8px; }"
               "QPushButton[flat=\"true\"]:focus, QPushButton[variant=\"filled\"]:focus,"
               " QPushButton[variant=\"outlined\"]:focus { border: 2px solid %12; }")
        .arg(css(fieldFillColor(dark)), css(textButton), css(withAlpha(textButton, 0.08)),
             css(withAlpha(textButton, 0.14)), css(accent), css(accent.lighter(108)),
             css(accent.darker(110)), css(withAlpha(onSurface, 0.38)),
             css(withAlpha(onSurface, 0.12)), css(dark ? neutral(0.45) : neutral(0.75)),
             css(dividerColor(dark)))
        .arg(css(focusRingColor(dark)));
}

// Takes no `dark` argument, so whatever wears this palette looks the same in either theme. Roles
// not set here, such as the link colours, stay as a default-constructed QPalette has them.
QPalette fixedLightPalette() {
    const auto c = [](QRgb argb) { return QColor::fromRgba(argb); };
    QPalette p;
    p.setColor(QPalette::Window, c(look::kPanelBackground));
    p.setColor(QPalette::WindowText, c(look::kNearBlack));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, c(look::kStripGrey));
    p.setColor(QPalette::Text, c(look::kNearBlack));
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::ButtonText, c(look::kNearBlack));
    p.setColor(QPalette::BrightText, Qt::black);
    p.setColor(QPalette::PlaceholderText, c(look::kLightCaption));
    p.setColor(QPalette::Highlight, c(look::kAccent));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, c(look::kStripGrey));
    p.setColor(QPalette::Mid, c(look::kMidGrey));
    p.setColor(QPalette::Dark, c(look::kLightCaption));
    p.setColor(QPalette::Shadow, c(look::kCaption));
    // Again after the general colours, which cover the disabled group as well. Disabled text ends
    // up in the same grey as the placeholder.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c(look::kLightCaption));
    return p;
}

// `platformPalette` should be the platform's own palette; one made by `palette` would merely
// report the theme already chosen.
bool systemPrefersDark(const QPalette& platformPalette) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // The platform's stated preference wins. When it reports none, or with Qt before 6.5, where
    // this block is left out, the lightness of the palette's window and text decides.
    switch (QGuiApplication::styleHints()->colorScheme()) {
        case Qt::ColorScheme::Dark:
            return true;
        case Qt::ColorScheme::Light:
            return false;
        default:
            break;
    }
#endif
    return look::isDark(platformPalette);
}

// An explicit light or dark choice settles the matter without looking at the platform; the system
// mode alone asks it.
bool resolvesToDark(ThemeMode mode, const QPalette& platformPalette) {
    switch (mode) {
        case ThemeMode::light:
            return false;
        case ThemeMode::dark:
            return true;
        case ThemeMode::system:
            break;
    }
    return systemPrefersDark(platformPalette);
}

}  // namespace theme
