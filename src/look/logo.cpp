#include "look/logo.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

// The resources live in a static library; registering them by hand makes sure the linker
// keeps them whoever links the library.
static void registerAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace look {

namespace {

// PNG is decoded whole whatever size is asked for, so the image is also stored at the
// sizes it is shown at most (the splash tile on ordinary and on high-density screens):
// a decode starts from the smallest copy that is large enough.
constexpr struct {
    int side;
    const char16_t* path;
} kSmallerCopies[] = {{120, u":/logo-120.png"}, {240, u":/logo-240.png"}};

// The full-size asset, or with `pixels` given the smallest copy that covers them.
QString assetPath(const QSize& pixels = {}) {
    static const bool registered = (registerAssets(), true);
    Q_UNUSED(registered);
    const int side = pixels.isValid() ? qMax(pixels.width(), pixels.height()) : -1;
    for (const auto& copy : kSmallerCopies) {
        if (side > 0 && copy.side >= side) return QString::fromUtf16(copy.path);
    }
    return u":/logo.png"_s;
}

// A reader of the PNG at `path` that asks no image plugin: a reader left to guess the
// format (or given only a file name) loads every installed format plugin and their
// libraries first, some ten milliseconds before the splash's first frame.
class PngReader {
public:
    explicit PngReader(const QString& path) : _file(path), _reader(&_file, "png") {
        _reader.setAutoDetectImageFormat(false);
    }
    QImageReader* operator->() { return &_reader; }

private:
    QFile _file;
    QImageReader _reader;
};

}  // namespace

QIcon windowIcon() {
    return QIcon(QPixmap::fromImage(logo(QSize(120, 120))));
}

QSize logoSize() {
    return PngReader(assetPath())->size();
}

QImage logo(const QSize& pixels) {
    PngReader reader(assetPath(pixels));
    if (reader->size() != pixels) reader->setScaledSize(pixels);
    return reader->read();
}

QPixmap roundedLogo(int size, qreal radius, qreal ratio) {
    QPixmap result(QSize(size, size) * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    const QImage source = logo(result.size());
    if (source.isNull()) return result;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(0, 0, size, size), source);
    return result;
}

}  // namespace look
