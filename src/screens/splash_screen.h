#pragma once

#include "screens/cubic_bezier.h"
#include "screens/fading_screen.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QTimer;
class QVariantAnimation;
class ScreenStack;

// The first screen: the logo and title grow and fade in while an activity bar runs, and
// four seconds after the screen was made it turns the window into the main window and
// hands over to the main layout, which fades in over it. It takes no input.
class SplashScreen final : public FadingScreen {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashScreen)

public:
    using HomeFactory = std::function<QWidget*()>;
    using WindowStep = std::function<void(QWidget& window)>;

    static constexpr int kAnimationMs = 2000;
    static constexpr int kHandOverMs = 4000;
    static constexpr int kFadeInMs = 800;

    // `buildHome` makes the screen that replaces this one; it is called once, at the
    // hand-over. The screen must be put into `stack` as its first screen.
    SplashScreen(ScreenStack& stack, HomeFactory buildHome, QWidget* parent = nullptr);

    // What the window becomes at the hand-over; the main-window configuration unless
    // replaced (tests replace it to act between the steps).
    void setWindowConfiguration(WindowStep configure);

    // The hand-over the timer runs: checks the screen is still shown, applies the
    // main-window configuration, checks again, then replaces itself.
    void handOver();

    // The clock (0 to 1 over two seconds) and the values it drives at its current point.
    [[nodiscard]] QVariantAnimation* controller() const { return _controller; }
    [[nodiscard]] double scale() const;
    [[nodiscard]] double contentOpacity() const;
    // While the main layout comes in over it at the hand-over.
    void setCoverOpacity(double opacity) override;
    [[nodiscard]] double coverOpacity() const { return _coverOpacity; }

Q_SIGNALS:
    // Once, just after the first frame has gone to the screen: what would compete with that
    // frame waits for this.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click or any key skips the wait: the same hand-over as the timer's, at once.
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A value carried from `begin` to `end` along a part of the clock's run.
    struct Tween {
        double begin;
        double end;
        CurveInterval interval;
        [[nodiscard]] double valueAt(double progress) const {
            return begin + (end - begin) * interval.transform(progress);
        }
    };

    [[nodiscard]] bool _isShown() const;
    [[nodiscard]] double _progress() const;
    void _paintColumn(QPainter& painter);
    void _paintColumnAt(QPainter& painter, double opacity);
    void _paintColumnThinned(QPainter& painter, double opacity);
    [[nodiscard]] const QImage& _logoFor(qreal ratio);

    ScreenStack& _stack;
    HomeFactory _buildHome;
    WindowStep _configureWindow;
    bool _handedOver = false;
    bool _painted = false;
    double _coverOpacity = 1.0;

    QVariantAnimation* _controller;
    Tween _scaleAnimation{0.8, 1.2, {0.0, 1.0, CubicBezier::easeInOut()}};
    Tween _opacityAnimation{0.0, 1.0, {0.0, 0.5, CubicBezier::easeIn()}};
    QVariantAnimation* _activity;  // the progress bar's endless sweep
    QTimer* _timer;
    QImage _glow;
    QImage _logo;
    qreal _logoRatio = 0.0;  // the device pixel ratio `_logo` was decoded for
};
