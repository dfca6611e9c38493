/*
 * Turns an `Icon` value into strokes and fills through one dispatcher, `drawOnGrid`, which expects
 * a painter already scaled so that 24 units span the target. `paintIcon` calls it directly, `icon`
 * goes through `paintIcon` to bake two pixmaps in a fixed colour, and `themeIcon` hands Qt an
 * engine that renders on demand. The engine keeps its last image and the pixmap converted from it,
 * and compares size and colour on each request, so a theme change needs no explicit invalidation.
 * Shape helpers start from the pen and brush that `drawOnGrid` sets, and some leave them changed.
 */
#include "look/icons.h"

#include "look/palette.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPalette>
#include <QPixmap>
#include <QtMath>

namespace look {
namespace {

// The line icons of the menus and the About dialog are drawn a little finer.
constexpr qreal kStroke = 2.0;
constexpr qreal kFineStroke = 1.8;

QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

QPainterPath circle(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

void paintApi(QPainter& p, const QColor& color) {
    // A pair of braces around a dot: the usual shorthand for a programming interface.
    QPainterPath braces;
    braces.moveTo(9, 4);
    braces.cubicTo(6.5, 4, 7, 6, 7, 8.5);
    braces.cubicTo(7, 10.5, 6.5, 12, 4.5, 12);
    braces.cubicTo(6.5, 12, 7, 13.5, 7, 15.5);
    braces.cubicTo(7, 18, 6.5, 20, 9, 20);
    // The right brace is the left one mirrored about x = 12 (each x becomes 24 - x, so 4.5 becomes
    // 19.5); an edit to one side needs the same edit on the other.
    braces.moveTo(15, 4);
    braces.cubicTo(17.5, 4, 17, 6, 17, 8.5);
    braces.cubicTo(17, 10.5, 17.5, 12, 19.5, 12);
    braces.cubicTo(17.5, 12, 17, 13.5, 17, 15.5);
    braces.cubicTo(17, 18, 17.5, 20, 15, 20);
    p.drawPath(braces);
    // The braces need the dispatcher's pen, so they are stroked before it is dropped for the solid
    // dot. Pen and brush stay changed on return.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 12), 1.6, 1.6);
}

void paintHistory(QPainter& p) {
    // A clock face open at the left, with a turning arrow at the opening.
    QPainterPath arc;
    const QRectF face(5, 4, 16, 16);
    arc.arcMoveTo(face, 200);
    // Qt counts these angles counter-clockwise from three o'clock, so 200 lies a little below nine
    // o'clock. The negative sweep runs clockwise to -120, which is 240, leaving a gap of 40
    // degrees at the lower left.
    arc.arcTo(face, 200, -320);
    p.drawPath(arc);
    QPainterPath head;
    // Worked out from `face`, whose centre is (13, 12) and radius 8: 13 + 8 cos 200° = 5.48 and 12
    // - 8 sin 200° = 14.74, minus because y grows downwards. It must be recomputed if the
    // rectangle or the angle changes.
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
    for (const qreal y : {11.0, 14.5, 18.0}) {
        p.drawLine(QPointF(8, y), QPointF(4.5, y - 1));
        p.drawLine(QPointF(16, y), QPointF(19.5, y - 1));
    }
}

void paintSettings(QPainter& p) {
    // Eight teeth around a ring.
    QPainterPath gear;
    constexpr int kTeeth = 8;
    // Even steps are tooth tips and odd steps the valleys between them, 22.5 degrees apart. A tip
    // spans -9 to 9 and the next valley 9.5 to 35.5, so the angles keep rising and the flanks are
    // almost radial. The two half-widths must add up to less than 22.5, or the outline would
    // double back on itself.
    for (int i = 0; i < kTeeth * 2; ++i) {
        const bool outer = i % 2 == 0;
        const qreal radius = outer ? 9.0 : 6.8;
        const qreal centre = (360.0 / (kTeeth * 2)) * i;
        const qreal half = outer ? 9.0 : 13.0;
        for (const qreal a : {centre - half, centre + half}) {
            const QPointF point(12 + radius * qCos(qDegreesToRadians(a)),
                                12 + radius * qSin(qDegreesToRadians(a)));
            // True only for the very first point (0 - 9 = -9, the same expression on both sides,
            // so the comparison is exact). It opens the path there; a later `moveTo` would split
            // the gear into pieces.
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

// The rounded corners are part of the outline itself, because a filled path is drawn without a pen
// and gets no round joins from it.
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

void paintTrash(QPainter& p) {
    p.drawLine(QPointF(4, 7), QPointF(20, 7));
    QPainterPath lid;
    lid.moveTo(9, 7);
    lid.lineTo(9, 4.5);
    lid.lineTo(15, 4.5);
    lid.lineTo(15, 7);
    p.drawPath(lid);
    // Left open at the top: the long line at y = 7 closes both this shape and the lid.
    QPainterPath can;
    can.moveTo(6, 7);
    can.lineTo(7, 20);
    can.lineTo(17, 20);
    can.lineTo(18, 7);
    p.drawPath(can);
    p.drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
    p.drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
}

QPainterPath boltPath() {
    QPainterPath bolt;
    bolt.moveTo(13.5, 2);
    bolt.lineTo(4.5, 13.5);
    bolt.lineTo(11, 13.5);
    bolt.lineTo(10, 22);
    bolt.lineTo(19.5, 10);
    bolt.lineTo(13, 10);
    bolt.closeSubpath();
    return bolt;
}

void paintGlobe(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawEllipse(QPointF(12, 12), 4, 9);
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
    // At 4.5 off the centre the circle is about 7.8 wide on each side, while these lines reach
    // only 7. The missing 0.8 is covered by their round caps and the outline's own half width, 0.9
    // each.
    p.drawLine(QPointF(5, 7.5), QPointF(19, 7.5));
    p.drawLine(QPointF(5, 16.5), QPointF(19, 16.5));
}

void paintGraduationCap(QPainter& p, const QColor& color) {
    p.setBrush(color);
    p.drawPolygon(QPolygonF({QPointF(1.5, 9), QPointF(12, 4), QPointF(22.5, 9), QPointF(12, 14)}));
    // The brush has to go before the gown is drawn, since `drawPath` fills even an open path as if
    // it were closed.
    p.setBrush(Qt::NoBrush);
    QPainterPath gown;
    gown.moveTo(6, 11.5);
    gown.lineTo(6, 16);
    gown.cubicTo(8, 19, 16, 19, 18, 16);
    gown.lineTo(18, 11.5);
    p.drawPath(gown);
    p.drawLine(QPointF(21, 9.5), QPointF(21, 16));
}

// One filled shape: the handle and the head, with the jaw and the bore cut out of it, so
// nothing beneath the icon is cleared.
QPainterPath wrenchPath() {
    QPainterPath handle;
    handle.moveTo(5, 19);
    handle.lineTo(13.5, 10.5);
    QPainterPathStroker stroker;
    stroker.setWidth(3.2);
    stroker.setCapStyle(Qt::RoundCap);
    // The stroker turns the handle's centre line into an outline that can be joined with the head.
    // The jaw's centre is 5.66 from the head's, just beyond its radius of 5.5, so that cut opens
    // the rim. The cuts come after the union because the handle's round end reaches to 1.23 from
    // the head's centre, inside the bore of 1.6, and would otherwise stick into it.
    return stroker.createStroke(handle)
        .united(circle(QPointF(15.5, 8.5), 5.5))
        .subtracted(circle(QPointF(19.5, 4.5), 3.2))
        .subtracted(circle(QPointF(15.5, 8.5), 1.6));
}

void paintInfo(QPainter& p, const QColor& color) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    // The ring above uses the dispatcher's finer pen; the stem gets a heavier one of its own.
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 7.5), 1.4, 1.4);
}

void paintOpenInNew(QPainter& p) {
    QPainterPath box;
    box.moveTo(10, 5);
    box.lineTo(5, 5);
    box.lineTo(5, 19);
    box.lineTo(19, 19);
    box.lineTo(19, 14);
    p.drawPath(box);
    p.drawLine(QPointF(11, 13), QPointF(19, 5));
    QPainterPath head;
    head.moveTo(14, 5);
    head.lineTo(19, 5);
    head.lineTo(19, 10);
    p.drawPath(head);
}

// An open eye: the lids as two arcs meeting at the corners, the iris in the middle.
void paintEye(QPainter& p, bool struck) {
    QPainterPath lids;
    lids.moveTo(2.5, 12);
    // The control points at y = 5.5 only pull the curve: its top is at (12 + 3 * 5.5 + 3 * 5.5 +
    // 12) / 8 = 7.1, clear of the iris, which starts at 9.
    lids.cubicTo(6, 5.5, 18, 5.5, 21.5, 12);
    lids.cubicTo(18, 18.5, 6, 18.5, 2.5, 12);
    p.drawPath(lids);
    p.drawEllipse(QPointF(12, 12), 3, 3);
    if (struck) p.drawLine(QPointF(4.5, 19.5), QPointF(19.5, 4.5));
}

// Matters only for icons that are stroked. `wrench` is filled, so its absence from the list has no
// effect, and an icon not named here gets `kStroke`.
qreal strokeOf(Icon icon) {
    switch (icon) {
        case Icon::trash:
        case Icon::globe:
        case Icon::graduationCap:
        case Icon::info:
        case Icon::openInNew:
        case Icon::eye:
        case Icon::eyeOff:
            return kFineStroke;
        default:
            return kStroke;
    }
}

// Draws on the 24 x 24 grid; the painter is already scaled to the target.
void drawOnGrid(QPainter& p, Icon icon, const QColor& color) {
    // The width is in grid units and grows with the painter's scale: 2.0 is two pixels on a 24
    // pixel icon and four on a 48 pixel one.
    p.setPen(QPen(color, strokeOf(icon), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Drops the pen so that the shape keeps its exact outline instead of growing by half a stroke
    // all round.
    const auto fill = [&](const QPainterPath& path) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
    };
    // There is no default case, so an enumerator added without a case here draws nothing.
    switch (icon) {
        case Icon::api:
            paintApi(p, color);
            break;
        case Icon::history:
            paintHistory(p);
            break;
        case Icon::bugReport:
            paintBug(p);
            break;
        case Icon::settings:
            paintSettings(p);
            break;
        case Icon::search:
            p.drawEllipse(QPointF(10.5, 10.5), 5.5, 5.5);
            p.drawLine(QPointF(14.5, 14.5), QPointF(19.5, 19.5));
            break;
        case Icon::folder:
            fill(folderPath());
            break;
        case Icon::arrowDown:
            fill(triangle({7, 9.5}, {17, 9.5}, {12, 15}));
            break;
        case Icon::arrowRight:
            fill(triangle({9.5, 7}, {9.5, 17}, {15, 12}));
            break;
        case Icon::plus:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case Icon::trash:
            paintTrash(p);
            break;
        case Icon::close:
            p.drawLine(QPointF(7, 7), QPointF(17, 17));
            p.drawLine(QPointF(17, 7), QPointF(7, 17));
            break;
        case Icon::lightning:
            fill(boltPath());
            break;
        case Icon::globe:
            paintGlobe(p);
            break;
        case Icon::graduationCap:
            paintGraduationCap(p, color);
            break;
        case Icon::wrench:
            fill(wrenchPath());
            break;
        case Icon::info:
            paintInfo(p, color);
            break;
        case Icon::openInNew:
            paintOpenInNew(p);
            break;
        case Icon::eye:
        case Icon::eyeOff:
            paintEye(p, icon == Icon::eyeOff);
            break;
    }
}

// Draws the icon for a QIcon at whatever size and mode it is asked for, in the palette's
// icon colour of the moment. The last image is kept: a view draws the same icon again and
// again at one size.
class ThemeIconEngine final : public QIconEngine {
public:
    explicit ThemeIconEngine(Icon icon) : _icon(icon) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // `rect` is in logical units, so the image is rendered at the device's resolution and
        // fitted back into it: 16 x 16 at a ratio of 1.5 is rendered as 24 x 24.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawImage(rect, _render(rect.size() * ratio, mode));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return _pixmap(size, mode, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return _pixmap(size * scale, mode, scale);
    }

    // The copy starts with empty caches and renders for itself on its first request.
    QIconEngine* clone() const override { return new ThemeIconEngine(_icon); }
    QString key() const override { return QStringLiteral("look"); }

private:
    [[nodiscard]] static QColor _colorFor(QIcon::Mode mode) {
        // Read anew on each request; this is what lets a change of palette reach the icon.
        const QPalette palette = QGuiApplication::palette();
        QColor color = mode == QIcon::Active || mode == QIcon::Selected
                           ? palette.color(QPalette::HighlightedText)
                           : iconColor(palette);
        // Scales the alpha the colour already has: the dark theme's white at 0.7 ends up at about
        // 0.27.
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.38F);
        return color;
    }

    [[nodiscard]] QImage _render(const QSize& size, QIcon::Mode mode) {
        // At least one pixel each way, so there is always an image to paint on. It also means the
        // empty initial `_cache`, of size 0 x 0, can never match.
        const QSize pixels = size.expandedTo(QSize(1, 1));
        const QColor color = _colorFor(mode);
        if (_cache.size() == pixels && _cacheColor == color) return _cache;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(pixels.width() / 24.0, pixels.height() / 24.0);
        drawOnGrid(p, _icon, color);
        // Ended before the image is copied, so that `_cache` and the returned image share one
        // buffer and one cache key, which `_pixmap` compares.
        p.end();
        _cache = image;
        _cacheColor = color;
        return image;
    }

    // Buttons ask for a picture on every repaint; converting the kept image each time
    // cost more than drawing it.
    [[nodiscard]] QPixmap _pixmap(const QSize& size, QIcon::Mode mode, qreal scale) {
        const QImage image = _render(size, mode);
        // A new rendering brings a new cache key. The ratio is checked as well because one image
        // can serve two requests: 32 x 32 at 1.0 and 16 x 16 at 2.0 both render 32 pixels.
        if (_pixmapCache.isNull() || image.cacheKey() != _pixmapSource ||
            _pixmapCache.devicePixelRatio() != scale) {
            _pixmapCache = QPixmap::fromImage(image);
            _pixmapCache.setDevicePixelRatio(scale);
            _pixmapSource = image.cacheKey();
        }
        return _pixmapCache;
    }

    Icon _icon;
    QImage _cache;
    // Together with the size of `_cache` this is the whole cache key; the mode is left out because
    // it acts only through the colour.
    QColor _cacheColor;
    QPixmap _pixmapCache;
    qint64 _pixmapSource = 0;  // the cache key of the image `_pixmapCache` was made from
};

}  // namespace

void paintIcon(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color) {
    const qreal side = qMin(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the corner of the centred square, before scaling, while units are still
    // the caller's. A 40 x 20 rectangle at (0, 0) gives a side of 20 and an origin of (10, 0).
    painter.translate(rect.center() - QPointF(side / 2, side / 2));
    painter.scale(side / 24.0, side / 24.0);
    drawOnGrid(painter, icon, color);
    painter.restore();
}

QIcon icon(Icon icon, const QColor& color, int size) {
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        // Set before the painter is opened, so that it works in logical units and the same
        // rectangle fills both pixmaps: for a size of 16, one of 16 pixels and one of 32.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(painter, icon, QRectF(0, 0, size, size), color);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

QIcon themeIcon(Icon icon) {
    // The QIcon takes ownership of the engine.
    return QIcon(new ThemeIconEngine(icon));
}

}  // namespace look
