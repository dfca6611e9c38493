/*
 * Draws the panel's icons from lines and curves in a 24 by 24 coordinate space. paint maps that
 * space onto the target rectangle, sets a round-ended pen and no brush, and then picks the shape;
 * the helpers rely on this setup and set no colour or scale themselves. Glyphs that are filled
 * instead of outlined swap pen and brush in their own case. icon runs the same painting into
 * pixmaps of two densities.
 */
#include "widgets/sidebar_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace sidebar_glyphs {
namespace {

// In grid units, so it scales with the glyph: 2 pixels at a side of 24, 4 at 48.
constexpr qreal kStroke = 2.0;

QPainterPath apiPath() {
    // A pair of braces around a dot: the usual shorthand for a programming interface.
    QPainterPath path;
    path.moveTo(9, 4);
    path.cubicTo(6.5, 4, 7, 6, 7, 8.5);
    path.cubicTo(7, 10.5, 6.5, 12, 4.5, 12);
    path.cubicTo(6.5, 12, 7, 13.5, 7, 15.5);
    path.cubicTo(7, 18, 6.5, 20, 9, 20);
    path.moveTo(15, 4);
    path.cubicTo(17.5, 4, 17, 6, 17, 8.5);
    path.cubicTo(17, 10.5, 17.5, 12, 19.5, 12);
    path.cubicTo(17.5, 12, 17, 13.5, 17, 15.5);
    path.cubicTo(17, 18, 17.5, 20, 15, 20);
    return path;
}

void paintHistory(QPainter& p) {
    // A clock face open at the left, with a turning arrow at the opening.
    QPainterPath arc;
    const QRectF face(5, 4, 16, 16);
    arc.arcMoveTo(face, 200);
    // Qt counts angles anticlockwise from three o'clock, so a negative sweep runs clockwise. From
    // 200 degrees it covers 320 and stops at 240, leaving a gap of 40.
    arc.arcTo(face, 200, -320);
    p.drawPath(arc);
    QPainterPath head;
    // The face has its centre at (13, 12) and a radius of 8: x is 13 + 8 cos 200° = 5.48, and y is
    // 12 - 8 sin 200° = 14.74, as y grows downwards. Moving the face or the start angle means
    // working this out again, or the arrow comes off the arc.
    const QPointF start(5.48, 14.74);  // the arc's start point at 200 degrees
    head.moveTo(start + QPointF(-2.8, -2.2));
    head.lineTo(start);
    head.lineTo(start + QPointF(2.6, -2.4));
    p.drawPath(head);
    QPainterPath hands;
    hands.moveTo(13, 8);
    hands.lineTo(13, 12.5);
    hands.lineTo(16, 14.5);
    p.drawPath(hands);
}

void paintBug(QPainter& p) {
    p.drawRoundedRect(QRectF(8, 8.5, 8, 11.5), 4, 4);
    p.drawLine(QPointF(12, 11.5), QPointF(12, 20));
    p.drawLine(QPointF(9.5, 8.5), QPointF(8, 5.5));
    p.drawLine(QPointF(14.5, 8.5), QPointF(16, 5.5));
    // Each height gives one pair of legs whose outer ends sit one unit higher: 11 runs from (8,
    // 11) to (4.5, 10).
    for (const qreal y : {11.0, 14.5, 18.0}) {
        p.drawLine(QPointF(8, y), QPointF(4.5, y - 1));
        p.drawLine(QPointF(16, y), QPointF(19.5, y - 1));
    }
}

void paintSettings(QPainter& p) {
    // Eight teeth around a ring.
    QPainterPath gear;
    constexpr int kTeeth = 8;
    for (int i = 0; i < kTeeth * 2; ++i) {
        const bool outer = i % 2 == 0;
        const qreal radius = outer ? 9.0 : 6.8;
        // Sixteen steps of 22.5 degrees alternate between tooth tips and the gaps between them.
        // Step 0 spans -9 to 9 degrees at radius 9, step 1 spans 9.5 to 35.5 at 6.8, and step 2
        // spans 36 to 54 at 9 again. The half degree between neighbours gives the teeth their
        // steep sides, and the growing angles keep the outline from crossing itself.
        const qreal centre = (360.0 / (kTeeth * 2)) * i;
        const qreal half = outer ? 9.0 : 13.0;
        for (const qreal a : {centre - half, centre + half}) {
            const QPointF point(12 + radius * qCos(qDegreesToRadians(a)),
                                12 + radius * qSin(qDegreesToRadians(a)));
            if (i == 0 && a == centre - half)
                gear.moveTo(point);
            else
                gear.lineTo(point);
        }
    }
    gear.closeSubpath();
    p.drawPath(gear);
    p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
}

// The handle and the can are open paths that both end on the lid line at y = 7, which closes them
// to the eye.
void paintDelete(QPainter& p) {
    p.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
    QPainterPath lid;
    lid.moveTo(9.5, 7);
    lid.lineTo(9.5, 4.5);
    lid.lineTo(14.5, 4.5);
    lid.lineTo(14.5, 7);
    p.drawPath(lid);
    QPainterPath body;
    body.moveTo(6.5, 7);
    body.lineTo(7.5, 20);
    body.lineTo(16.5, 20);
    body.lineTo(17.5, 7);
    p.drawPath(body);
    p.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 16.5));
    p.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 16.5));
}

// The outline is closed because paint fills it. The slope from x 9.5 to 11.5 forms the tab.
QPainterPath folderPath() {
    QPainterPath path;
    path.moveTo(2.5, 6);
    path.quadTo(2.5, 4.5, 4, 4.5);
    path.lineTo(9.5, 4.5);
    path.lineTo(11.5, 6.5);
    path.lineTo(20, 6.5);
    path.quadTo(21.5, 6.5, 21.5, 8);
    path.lineTo(21.5, 18);
    path.quadTo(21.5, 19.5, 20, 19.5);
    path.lineTo(4, 19.5);
    path.quadTo(2.5, 19.5, 2.5, 18);
    path.closeSubpath();
    return path;
}

QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

}  // namespace

void paint(QPainter& painter, Glyph glyph, const QRectF& rect, const QColor& color) {
    const qreal side = qMin(rect.width(), rect.height());
    // The pen, brush, transform and antialiasing hint set below all belong to the caller's
    // painter; the restore at the end puts them back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The move comes before the scaling because it is in the caller's units. A rectangle of 40 by
    // 24 at the origin gives a side of 24 and a shift of (8, 0).
    painter.translate(rect.center() - QPointF(side / 2, side / 2));
    painter.scale(side / 24.0, side / 24.0);
    QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (glyph) {
        case Glyph::api:
            painter.drawPath(apiPath());
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(12, 12), 1.6, 1.6);
            break;
        case Glyph::history:
            paintHistory(painter);
            break;
        case Glyph::bugReport:
            paintBug(painter);
            break;
        case Glyph::settings:
            paintSettings(painter);
            break;
        case Glyph::add:
            painter.drawLine(QPointF(12, 5), QPointF(12, 19));
            painter.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case Glyph::deleteOutline:
            paintDelete(painter);
            break;
        case Glyph::search:
            painter.drawEllipse(QPointF(10.5, 10.5), 5.5, 5.5);
            painter.drawLine(QPointF(14.5, 14.5), QPointF(19.5, 19.5));
            break;
        case Glyph::folder:
            // With the pen left on, the stroke would add one unit around the filled shape.
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPath(folderPath());
            break;
        case Glyph::arrowDown:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPath(triangle({7, 9.5}, {17, 9.5}, {12, 15}));
            break;
        case Glyph::arrowRight:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPath(triangle({9.5, 7}, {9.5, 17}, {15, 12}));
            break;
    }
    painter.restore();
}

QIcon icon(Glyph glyph, const QColor& color, int size) {
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        // Set before painting, so both passes draw in logical coordinates: a size of 16 gives
        // pixmaps of 16 and 32 pixels, each painted through the same 16 by 16 rectangle.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, glyph, QRectF(0, 0, size, size), color);
        // The painter has to let go of the pixmap before the icon takes a copy.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

}  // namespace sidebar_glyphs
