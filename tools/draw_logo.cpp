// Draws assets/logo.png: a square tile with the accent gradient, a pair of white braces
// (the JSON of an API) around a lightning bolt (a fast request). Square and opaque, so
// every place that shows it can round its corners to taste. The same image is stored
// again at the sizes the splash tile takes on ordinary and high-density screens
// (logo-120.png, logo-240.png), so the program decodes no more pixels than it shows.
//
// Build and run with tools/draw_logo.sh.

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTransform>

#include <cstdio>

namespace {

constexpr int kSize = 512;

QPainterPath leftBrace() {
    QPainterPath p;
    p.moveTo(204, 126);
    p.cubicTo(166, 126, 158, 148, 158, 184);
    p.lineTo(158, 222);
    p.cubicTo(158, 248, 146, 256, 118, 256);
    p.cubicTo(146, 256, 158, 264, 158, 290);
    p.lineTo(158, 328);
    p.cubicTo(158, 364, 166, 386, 204, 386);
    return p;
}

QPainterPath bolt() {
    QPainterPath p;
    p.moveTo(286, 140);
    p.lineTo(210, 274);
    p.lineTo(254, 274);
    p.lineTo(228, 372);
    p.lineTo(306, 234);
    p.lineTo(262, 234);
    p.closeSubpath();
    return p;
}

void drawGlyph(QPainter& p, const QColor& color, const QPointF& offset) {
    p.save();
    p.translate(offset);
    const QPen pen(color, 34, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPainterPath left = leftBrace();
    p.drawPath(left);
    p.drawPath(QTransform(-1, 0, 0, 1, kSize, 0).map(left));
    p.setPen(QPen(color, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(color);
    p.drawPath(bolt());
    p.restore();
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(0, 0, kSize, kSize);
    background.setColorAt(0.0, QColor(0x5D, 0x5F, 0xEF));
    background.setColorAt(1.0, QColor(0x8B, 0x8D, 0xFF));
    p.fillRect(image.rect(), background);

    // A soft light from the top left gives the flat tile some depth.
    QRadialGradient light(QPointF(kSize * 0.2, kSize * 0.15), kSize * 0.8);
    light.setColorAt(0.0, QColor(255, 255, 255, 56));
    light.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), light);

    drawGlyph(p, QColor(20, 18, 90, 60), QPointF(0, 10));  // shadow
    drawGlyph(p, Qt::white, QPointF(0, 0));
    p.end();

    const struct {
        int size;
        const char* name;
    } outputs[] = {{kSize, "logo.png"}, {240, "logo-240.png"}, {120, "logo-120.png"}};
    for (const auto& output : outputs) {
        const QString path = folder + u'/' + QString::fromLatin1(output.name);
        const QImage scaled = output.size == kSize
                                  ? image
                                  : image.scaled(output.size, output.size, Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation);
        if (!scaled.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
