/*
 * Turns a method, a status code or a palette into one of the fixed colours, and a colour into
 * style sheet text. The functions keep no state, and the variable and icon colours both rest on
 * the one test of whether a palette is dark.
 */
#include "look/palette.h"

#include <QPalette>

namespace look {

QColor methodColor(const QString& method) {
    for (const MethodColour& known : kMethodColours)
        if (method == known.method) return QColor::fromRgba(known.colour);
    return QColor::fromRgba(kMutedGrey);
}

QColor statusColor(int statusCode) {
    return QColor::fromRgba(statusCode >= 200 && statusCode <= 299 ? kSuccessGreen : kAlertRed);
}

bool isDark(const QPalette& palette) {
    // Equal lightness counts as light, since the comparison is strict.
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QColor variableColor(bool known, const QPalette& palette) {
    if (!known) return QColor::fromRgba(kAlertRed);
    return QColor::fromRgba(isDark(palette) ? kAccentLight : kAccent);
}

QColor iconColor(const QPalette& palette) {
    if (!isDark(palette)) return palette.color(QPalette::WindowText);
    QColor color = QColor::fromRgba(kWhite);
    color.setAlphaF(0.70F);
    return color;
}

QString css(const QColor& color) {
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

}  // namespace look
