/*
 * Scrolls its content sideways through the stock horizontal bar, which the policy hides but which
 * still holds the position. A thin bar of its own is tied to that one by signals: range and page
 * step flow from the hidden bar, values flow both ways. The wheel moves the hidden bar, while
 * hovering and range changes decide whether the thin one is visible.
 */
#include "widgets/common/side_scroll_area.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {
constexpr int kBarHeight = 5;
}

SideScrollArea::SideScrollArea(QWidget* parent)
    : QScrollArea(parent), _bar(new QScrollBar(Qt::Horizontal, this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);

    _bar->setAccessibleName(u"Scroll sideways"_s);
    _bar->setStyleSheet(
        u"QScrollBar:horizontal { background: transparent; height: 5px; margin: 0; border: none; }"
        "QScrollBar::handle:horizontal { background: rgba(107, 114, 128, 140); border-radius: 2px; "
        "min-width: 24px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; height: 0; "
        "border: none; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }"_s);

    // The area's own (hidden) bar does the scrolling; ours mirrors it.
    QScrollBar* inner = horizontalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this](int min, int max) {
        _bar->setRange(min, max);
        // The page step sets the length of the handle, so it has to follow the range.
        _bar->setPageStep(horizontalScrollBar()->pageStep());
        _showBarIfUseful();
        _bar->raise();
    });
    // These two connections do not loop: valueChanged is emitted only when the value differs, so
    // the echo stops after one step.
    connect(inner, &QScrollBar::valueChanged, _bar, &QScrollBar::setValue);
    connect(_bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    _bar->setVisible(false);
}

void SideScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    _placeBar();
}

void SideScrollArea::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* inner = horizontalScrollBar();
    // With nothing to scroll the event is ignored, which lets a parent use the wheel instead.
    if (inner->maximum() <= inner->minimum() || step == 0) {
        event->ignore();
        return;
    }
    // A usual wheel notch of 120 moves the strip 60 pixels, towards the start when the delta is
    // positive; setValue() clamps at both ends.
    inner->setValue(inner->value() - step / 2);
    event->accept();
}

void SideScrollArea::enterEvent(QEnterEvent* event) {
    QScrollArea::enterEvent(event);
    _hovered = true;
    _showBarIfUseful();
}

void SideScrollArea::leaveEvent(QEvent* event) {
    QScrollArea::leaveEvent(event);
    _hovered = false;
    _showBarIfUseful();
}

void SideScrollArea::_showBarIfUseful() {
    const QScrollBar* inner = horizontalScrollBar();
    _bar->setVisible(_hovered && inner->maximum() > inner->minimum());
    _bar->raise();
}

void SideScrollArea::_placeBar() {
    _bar->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    _bar->setPageStep(horizontalScrollBar()->pageStep());
    _bar->raise();
}
