#pragma once

#include <QWidget>

// A screen that the navigation stack fades away by having it draw itself thinner over its
// successor, rather than by drawing the successor through a window-sized offscreen copy of
// it. Both screens are opaque, so "the successor at opacity a over this screen" and "this
// screen at 1 - a over the successor" are the same frame; the second draws the successor
// straight into the window and holds no picture of it.
class FadingScreen : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FadingScreen)

public:
    using QWidget::QWidget;
    ~FadingScreen() override = default;

    // 1 draws the screen as usual, 0 not at all; below 1 what is beneath shows through.
    virtual void setCoverOpacity(double opacity) = 0;
};
