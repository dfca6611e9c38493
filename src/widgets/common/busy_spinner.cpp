/*
 * Draws a rotating arc whose length grows and shrinks, driven by an endless animation from 0 to 1.
 * Each new value requests a repaint, and paintEvent derives the whole picture from the current
 * value. Show and hide events start and stop the animation, so a hidden spinner costs no timer
 * ticks.
 */
#include "widgets/common/busy_spinner.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTurnMs = 1400;

}  // namespace

BusySpinner::BusySpinner(QColor color, QWidget* parent)
    : BusySpinner(color, kDiameter, kStroke, parent) {}

BusySpinner::BusySpinner(QColor color, int diameter, int stroke, QWidget* parent)
    : QWidget(parent),
      _color(color),
      _diameter(diameter),
      _stroke(stroke),
      _turn(new QVariantAnimation(this)) {
    setAccessibleName(u"Loading"_s);
    // sizeHint reads _diameter, which the initialiser list has already set.
    setFixedSize(sizeHint());
    _turn->setStartValue(0.0);
    _turn->setEndValue(1.0);
    _turn->setDuration(kTurnMs);
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

BusySpinner::~BusySpinner() = default;

bool BusySpinner::isSpinning() const {
    return _turn->state() == QAbstractAnimation::Running;
}

QSize BusySpinner::sizeHint() const {
    return {_diameter, _diameter};
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _turn->start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _turn->stop();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal t = _turn->currentValue().toReal();
    // The arc turns once per cycle while its length breathes between a short and a long arc.
    const qreal rotation = t * 360.0 * 2;
    // At t = 0.25 the rotation is 180 and the span 150 degrees; at 0 and 1 the span is 30 and the
    // rotation a whole number of turns, so the loop joins without a jump.
    const qreal span = 30.0 + 240.0 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
    QPen pen(_color, _stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = _stroke / 2.0 + 0.5;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // drawArc takes sixteenths of a degree, and negative values run clockwise.
    painter.drawArc(circle, static_cast<int>(-rotation * 16), static_cast<int>(-span * 16));
}
