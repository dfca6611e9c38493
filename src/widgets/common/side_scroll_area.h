#pragma once

#include <QScrollArea>

class QScrollBar;

// A strip that scrolls sideways when its content is wider than itself: the mouse wheel
// (either direction) moves it, and a thin scroll bar is laid over its bottom edge while the
// pointer is over a strip that has anything to scroll. Unlike the stock bar it takes no
// height of its own, so the strip keeps one height whether or not its content fits.
class SideScrollArea final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SideScrollArea)

public:
    explicit SideScrollArea(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _placeBar();
    void _showBarIfUseful();

    QScrollBar* _bar;  // child, laid over the viewport
    bool _hovered = false;
};
