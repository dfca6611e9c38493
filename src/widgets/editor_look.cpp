/*
 * Supplies colours, fonts and icons to the request editor views through free functions that keep
 * no state beyond one cached font lookup. setTextColor() builds its style sheet with css(), and
 * icon() has paintIcon() draw the same shape once per pixel density. The font and pixmap functions
 * need a running QGuiApplication.
 */
#include "widgets/editor_look.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace editor_look {

// The match is case-sensitive, so "get" falls through to grey.
QColor methodColor(const QString& method) {
    if (method == u"GET"_s) return QColor::fromRgba(0xFF43A047);
    if (method == u"POST"_s) return QColor::fromRgba(0xFFFB8C00);
    if (method == u"PUT"_s) return QColor::fromRgba(0xFF1E88E5);
    if (method == u"DELETE"_s) return QColor::fromRgba(0xFFE53935);
    return QColor::fromRgba(0xFF9E9E9E);
}

// lightness() is half the sum of the largest and smallest channel, 0 to 255: #1F2937 gives (55 +
// 31) / 2 = 43, dark, and #F8F9FA gives 249, light.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

QFont monospaceFont(int pixelSize) {
    // Looked up on the first call only; a family installed later goes unnoticed until the next
    // start.
    static const bool hasConsolas =
        QFontDatabase::families().contains(u"Consolas"_s, Qt::CaseInsensitive);
    QFont font =
        hasConsolas ? QFont(u"Consolas"_s) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

QFont uiFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color) {
    const QString sheet = u"color: "_s + css(color) + u";"_s;
    // An unchanged colour stops here and spares Qt from restyling the widget. The sheet is
    // replaced whole, so the widget cannot keep other rules of its own.
    if (widget->styleSheet() == sheet) return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
    widget->setStyleSheet(sheet);
}

// 0xFF5D5FEF gives "#5d5fef"; the same colour with alpha 0x80 gives "#805d5fef".
QString css(QColor color) {
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

namespace {

// Paths on a 24-unit grid, scaled to the pixmap.
void paintIcon(QPainter& p, Icon which, const QColor& color) {
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (which) {
        case Icon::close:
            p.setPen(pen);
            p.drawLine(QPointF(7, 7), QPointF(17, 17));
            p.drawLine(QPointF(17, 7), QPointF(7, 17));
            break;
        case Icon::plus:
            p.setPen(pen);
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case Icon::trash: {
            // The painter copies the pen, so the width has to change before setPen().
            pen.setWidthF(1.8);
            p.setPen(pen);
            p.drawLine(QPointF(4, 7), QPointF(20, 7));
            QPainterPath lid;
            lid.moveTo(9, 7);
            lid.lineTo(9, 4.5);
            lid.lineTo(15, 4.5);
            lid.lineTo(15, 7);
            p.drawPath(lid);
            QPainterPath can;
            can.moveTo(6, 7);
            can.lineTo(7, 20);
            can.lineTo(17, 20);
            can.lineTo(18, 7);
            p.drawPath(can);
            p.drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
            p.drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
            break;
        }
        case Icon::lightning: {
            QPainterPath bolt;
            bolt.moveTo(13.5, 2);
            bolt.lineTo(4.5, 13.5);
            bolt.lineTo(11, 13.5);
            bolt.lineTo(10, 22);
            bolt.lineTo(19.5, 10);
            bolt.lineTo(13, 10);
            bolt.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(bolt);
            break;
        }
    }
}

}  // namespace

QIcon icon(Icon which, QColor color, int size) {
    QIcon result;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At size 16 the 24-unit grid is scaled by 16 / 24 on the first pass and by 32 / 24 on the
        // second.
        p.scale(size * scale / 24.0, size * scale / 24.0);
        paintIcon(p, which, color);
        p.end();
        // Set after painting, because a painter opened on a pixmap with ratio 2 would scale the
        // coordinates a second time.
        pixmap.setDevicePixelRatio(scale);
        result.addPixmap(pixmap);
    }
    return result;
}

}  // namespace editor_look
