#include "screens/splash_screen.h"

#include "look/fonts.h"
#include "look/logo.h"
#include "look/palette.h"
#include "screens/screen_stack.h"
#include "screens/window_configuration.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace {

constexpr double kTileSize = 100.0;
constexpr double kTileRadius = 24.0;
constexpr double kGlowBlur = 22.0;  // how far the glow spreads beyond the tile
constexpr double kGlowOffsetY = 10.0;
constexpr double kBarWidth = 200.0;
constexpr double kBarHeight = 4.0;
constexpr int kActivityCycleMs = 1800;

QColor white(double opacity) {
    QColor c(Qt::white);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// One pass of a box blur along rows (or columns) of an alpha map; three passes each way
// come close to a Gaussian, which is all a soft glow drawn once needs.
void boxBlur(std::vector<int>& alpha, int size, int radius, bool alongRows) {
    std::vector<int> line(static_cast<size_t>(size));
    auto index = [&](int outer, int inner) {
        return static_cast<size_t>(alongRows ? outer * size + inner : inner * size + outer);
    };
    for (int outer = 0; outer < size; ++outer) {
        for (int i = 0; i < size; ++i) line[static_cast<size_t>(i)] = alpha[index(outer, i)];
        auto at = [&](int i) { return line[static_cast<size_t>(std::clamp(i, 0, size - 1))]; };
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += at(i);
        for (int i = 0; i < size; ++i) {
            alpha[index(outer, i)] = sum / (2 * radius + 1);
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

QImage makeGlow() {
    const int margin = static_cast<int>(kGlowBlur * 2);
    const int size = static_cast<int>(kTileSize) + 2 * margin;
    QImage mask(size, size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(margin, margin, kTileSize, kTileSize), kTileRadius, kTileRadius);
    }
    std::vector<int> alpha(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (int y = 0; y < size; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < size; ++x) alpha[static_cast<size_t>(y * size + x)] = row[x];
    }
    const int radius = static_cast<int>(kGlowBlur / 3.0);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, size, radius, true);
        boxBlur(alpha, size, radius, false);
    }
    constexpr double kGlowOpacity = 0.5;
    const QColor accent = QColor::fromRgba(look::kAccent);
    QImage glow(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<QRgb*>(glow.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const int a = static_cast<int>(alpha[static_cast<size_t>(y * size + x)] * kGlowOpacity);
            row[x] =
                qRgba(accent.red() * a / 255, accent.green() * a / 255, accent.blue() * a / 255, a);
        }
    }
    return glow;
}

}  // namespace

SplashScreen::SplashScreen(ScreenStack& stack, HomeFactory buildHome, QWidget* parent)
    : FadingScreen(parent),
      _stack(stack),
      _buildHome(std::move(buildHome)),
      _configureWindow(&window_configuration::applyMain),
      _controller(new QVariantAnimation(this)),
      _activity(new QVariantAnimation(this)),
      _timer(new QTimer(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Takes the keyboard so that any key can skip the wait.
    setFocusPolicy(Qt::StrongFocus);

    // The clock runs once, forward, on the animation timer that follows the display's
    // frames; every tick redraws.
    _controller->setStartValue(0.0);
    _controller->setEndValue(1.0);
    _controller->setDuration(kAnimationMs);
    _controller->setEasingCurve(QEasingCurve::Linear);
    connect(_controller, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _controller->start();

    _activity->setStartValue(0.0);
    _activity->setEndValue(1.0);
    _activity->setDuration(kActivityCycleMs);
    _activity->setLoopCount(-1);
    connect(_activity, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _activity->start();

    // Counted from the screen's creation, not from when the window is shown. The timer
    // dies with the screen, so a screen removed early hands nothing over.
    _timer->setSingleShot(true);
    _timer->setInterval(kHandOverMs);
    connect(_timer, &QTimer::timeout, this, &SplashScreen::handOver);
    _timer->start();
}

void SplashScreen::setWindowConfiguration(WindowStep configure) {
    _configureWindow = std::move(configure);
}

bool SplashScreen::_isShown() const {
    return _stack.holds(this) && !isHidden();
}

void SplashScreen::handOver() {
    if (_handedOver || !_isShown()) return;
    _configureWindow(*window());
    if (!_isShown()) return;
    _handedOver = true;
    _stack.replace(this, _buildHome(), kFadeInMs);
}

void SplashScreen::mousePressEvent(QMouseEvent* event) {
    event->accept();
    handOver();
}

void SplashScreen::keyPressEvent(QKeyEvent* event) {
    event->accept();
    handOver();
}

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

double SplashScreen::_progress() const {
    return _controller->currentValue().toDouble();
}

double SplashScreen::scale() const {
    return _scaleAnimation.valueAt(_progress());
}

double SplashScreen::contentOpacity() const {
    return _opacityAnimation.valueAt(_progress());
}

void SplashScreen::paintEvent(QPaintEvent*) {
    if (!_painted) {
        _painted = true;
        // Queued: the frame is flushed to the window after this returns.
        QMetaObject::invokeMethod(this, &SplashScreen::firstFramePainted, Qt::QueuedConnection);
    }
    QPainter painter(this);
    painter.setOpacity(_coverOpacity);
    painter.fillRect(rect(), QColor::fromRgba(look::kSplashBackground));
    // Below half a step of eight-bit alpha the column cannot change a pixel, and the
    // clock starts there: the first frame is the background alone, and the fonts, the
    // logo and the glow are first needed a few frames later.
    const double opacity = contentOpacity();
    if (opacity * _coverOpacity * 255.0 < 0.5) return;
    if (_coverOpacity < 1.0) {
        _paintColumnThinned(painter, opacity);
        return;
    }
    _paintColumnAt(painter, opacity);
}

// The column at the current scale about the window's centre, `painter` being at the
// window's origin.
void SplashScreen::_paintColumnAt(QPainter& painter, double opacity) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double s = scale();
    painter.translate(centre);
    painter.scale(s, s);
    painter.translate(-centre);
    painter.setOpacity(opacity);
    _paintColumn(painter);
}

// The column thins out as one picture: drawn straight at a lower opacity, its overlapping
// parts (the tile over its glow, the logo over the tile) would show through each other.
// The picture covers only the splash window's area about the centre, not the whole window.
void SplashScreen::_paintColumnThinned(QPainter& painter, double opacity) {
    QRectF area(QPointF(), QSizeF(window_configuration::kSplashSize) * scale());
    area.moveCenter(QRectF(rect()).center());
    const QRect bounds = area.toAlignedRect() & rect();
    if (bounds.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    QImage layer(bounds.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter column(&layer);
        column.translate(-QPointF(bounds.topLeft()));
        _paintColumnAt(column, opacity);
    }
    painter.drawImage(bounds.topLeft(), layer);
}

void SplashScreen::setCoverOpacity(double opacity) {
    _coverOpacity = std::clamp(opacity, 0.0, 1.0);
    // Below full cover the screen beneath shows through, so it has to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, _coverOpacity >= 1.0);
    update();
}

// Decoded once for the screen's density, at the most device pixels the tile covers (its
// size at the largest scale), so no frame draws more pixels than it shows.
const QImage& SplashScreen::_logoFor(qreal ratio) {
    if (ratio == _logoRatio) return _logo;
    _logoRatio = ratio;
    _logo = QImage();
    const QSizeF source = look::logoSize();
    if (source.isEmpty()) return _logo;
    const double largest = std::max(_scaleAnimation.begin, _scaleAnimation.end);
    const QSizeF covered = source.scaled(QSizeF(kTileSize, kTileSize) * largest * ratio,
                                         Qt::KeepAspectRatioByExpanding);
    _logo = look::logo(QSize(qCeil(covered.width()), qCeil(covered.height())));
    return _logo;
}

void SplashScreen::_paintColumn(QPainter& painter) {
    const QFont titleFont = look::brandFont(28, QFont::Bold);
    const QFont subtitleFont = look::brandFont(15);
    const QFont loadingFont = look::brandFont(12);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double subtitleHeight = QFontMetricsF(subtitleFont).height();
    const double loadingHeight = QFontMetricsF(loadingFont).height();
    constexpr double kGapAfterTile = 28.0;
    constexpr double kGapAfterTitle = 8.0;
    constexpr double kGapBeforeBar = 44.0;
    constexpr double kGapAfterBar = 14.0;

    const double total = kTileSize + kGapAfterTile + titleHeight + kGapAfterTitle + subtitleHeight +
                         kGapBeforeBar + kBarHeight + kGapAfterBar + loadingHeight;
    const QPointF centre = QRectF(rect()).center();
    double y = centre.y() - total / 2.0;
    const double width = rect().width();

    // The tile: glow below, gradient, then the logo cut to the rounded corners.
    if (_glow.isNull()) _glow = makeGlow();
    const QRectF tile(centre.x() - kTileSize / 2.0, y, kTileSize, kTileSize);
    const QPointF glowOrigin = tile.center() + QPointF(0.0, kGlowOffsetY) -
                               QPointF(_glow.width() / 2.0, _glow.height() / 2.0);
    painter.drawImage(glowOrigin, _glow);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, kTileRadius, kTileRadius);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0.0, QColor::fromRgba(look::kAccent));
    gradient.setColorAt(1.0, QColor::fromRgba(look::kAccentLight));
    painter.fillPath(tilePath, gradient);
    const QImage& logo = _logoFor(painter.device()->devicePixelRatioF());
    if (!logo.isNull()) {
        painter.save();
        painter.setClipPath(tilePath);
        const QSizeF covered =
            QSizeF(logo.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), covered);
        target.moveCenter(tile.center());
        painter.drawImage(target, logo);
        painter.restore();
    }
    y += kTileSize + kGapAfterTile;

    painter.setPen(Qt::white);
    painter.setFont(titleFont);
    painter.drawText(QRectF(0.0, y, width, titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Brindlewick API Editor"));
    y += titleHeight + kGapAfterTitle;

    painter.setPen(white(0.75));
    painter.setFont(subtitleFont);
    painter.drawText(QRectF(0.0, y, width, subtitleHeight), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("High-Speed API Development Client"));
    y += subtitleHeight + kGapBeforeBar;

    // The activity bar measures nothing: a segment sweeps the faint track again and again.
    const QRectF track(centre.x() - kBarWidth / 2.0, y, kBarWidth, kBarHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
    painter.fillPath(trackPath, white(0.12));
    const double cycle = _activity->currentValue().toDouble();
    const double head = CurveInterval{0.0, 0.75, CubicBezier::easeInOut()}.transform(cycle);
    const double tail = CurveInterval{0.25, 1.0, CubicBezier::easeInOut()}.transform(cycle);
    if (head > tail) {
        painter.save();
        painter.setClipPath(trackPath);
        painter.fillRect(QRectF(track.left() + tail * kBarWidth, track.top(),
                                (head - tail) * kBarWidth, kBarHeight),
                         QColor::fromRgba(look::kAccent));
        painter.restore();
    }
    y += kBarHeight + kGapAfterBar;

    painter.setPen(white(0.60));
    painter.setFont(loadingFont);
    painter.drawText(QRectF(0.0, y, width, loadingHeight), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Loading Service..."));
}
