/*
 * Draws small line icons as vectors at the requested size, in a colour picked at drawing time.
 * glyphIcon() wraps a glyph and an optional fixed colour in an icon engine. The engine's three
 * drawing entries differ only in how they treat the device pixel ratio; each ends in _render(),
 * which prepares a transparent image, asks _colorFor() for the colour and lets drawGlyph() trace
 * the shape. The engine keeps no finished image, so without a fixed colour the next drawing
 * follows a changed palette.
 */
#include "screens/glyph_icon.h"

#include "screens/theme.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Draws on a 24 x 24 grid; the painter is already scaled to the target size.
void drawGlyph(QPainter& p, Glyph glyph, const QColor& color) {
    // The width is in grid units and grows with the icon: 1.8 becomes 3.6 pixels at 48 x 48.
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
        case Glyph::globe: {
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawEllipse(QPointF(12, 12), 4, 9);
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            p.drawLine(QPointF(5, 7.5), QPointF(19, 7.5));
            p.drawLine(QPointF(5, 16.5), QPointF(19, 16.5));
            break;
        }
        case Glyph::graduationCap: {
            p.setBrush(color);
            p.drawPolygon(
                QPolygonF({QPointF(1.5, 9), QPointF(12, 4), QPointF(22.5, 9), QPointF(12, 14)}));
            // The gown is an open path, which a brush would fill as if it were closed.
            p.setBrush(Qt::NoBrush);
            QPainterPath gown;
            gown.moveTo(6, 11.5);
            gown.lineTo(6, 16);
            gown.cubicTo(8, 19, 16, 19, 18, 16);
            gown.lineTo(18, 11.5);
            p.drawPath(gown);
            p.drawLine(QPointF(21, 9.5), QPointF(21, 16));
            break;
        }
        case Glyph::wrench: {
            p.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5, 19), QPointF(13.5, 10.5));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(15.5, 8.5), 5.5, 5.5);
            // The jaw: cut out of the head.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            // The first circle overlaps the head's upper right rim and opens it; the second makes
            // a hole at its centre. Clear mode erases whatever the shape covers, so the brush
            // colour doesn't matter here.
            p.drawEllipse(QPointF(19.5, 4.5), 3.2, 3.2);
            p.drawEllipse(QPointF(15.5, 8.5), 1.6, 1.6);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            break;
        }
        case Glyph::info: {
            p.drawEllipse(QPointF(12, 12), 9, 9);
            // The round caps add 1.1 at each end, so the stem starts at 9.9, one unit below the
            // dot's edge at 8.9.
            p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 7.5), 1.4, 1.4);
            break;
        }
        case Glyph::openInNew: {
            QPainterPath box;
            box.moveTo(10, 5);
            box.lineTo(5, 5);
            box.lineTo(5, 19);
            box.lineTo(19, 19);
            box.lineTo(19, 14);
            p.drawPath(box);
            // The shaft ends at (19, 5), the corner of the arrow head drawn next.
            p.drawLine(QPointF(11, 13), QPointF(19, 5));
            QPainterPath head;
            head.moveTo(14, 5);
            head.lineTo(19, 5);
            head.lineTo(19, 10);
            p.drawPath(head);
            break;
        }
    }
}

class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(Glyph glyph, std::optional<QColor> color)
        : _glyph(glyph), _color(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The rectangle is in logical units, so the image is enlarged by the ratio to stay sharp:
        // 16 x 16 at ratio 2 renders 32 x 32 pixels and is drawn back into the 16 x 16 rectangle.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawImage(rect, _render(rect.size() * ratio, mode));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return QPixmap::fromImage(_render(size, mode));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap pixmap = QPixmap::fromImage(_render(size * scale, mode));
        // Without the ratio, a 32-pixel image made for size 16 at scale 2 would be laid out twice
        // as large.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(_glyph, _color); }
    QString key() const override { return QStringLiteral("glyph"); }

private:
    [[nodiscard]] QColor _colorFor(QIcon::Mode mode) const {
        const QPalette palette = QGuiApplication::palette();
        // A fixed colour wins in every mode, so such an icon does not switch to the highlight
        // colour when selected.
        QColor color = _color.value_or(mode == QIcon::Active || mode == QIcon::Selected
                                           ? palette.color(QPalette::HighlightedText)
                                           : theme::iconColor(palette));
        // Dimming multiplies the existing alpha, for fixed colours too: 1.0 becomes 0.38, 0.5
        // becomes 0.19.
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.38F);
        return color;
    }

    // Drawn into an image of its own so the cut-outs clear only the glyph's pixels.
    [[nodiscard]] QImage _render(const QSize& size, QIcon::Mode mode) const {
        // An empty size would give a null image that cannot be painted on, so each side is at
        // least one pixel.
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Each axis has its own scale, so a size that is not square stretches the glyph.
        p.scale(size.width() / 24.0, size.height() / 24.0);
        drawGlyph(p, _glyph, _colorFor(mode));
        return image;
    }

    Glyph _glyph;
    std::optional<QColor> _color;
};

}  // namespace

QIcon glyphIcon(Glyph glyph, std::optional<QColor> color) {
    // The icon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(glyph, std::move(color)));
}
