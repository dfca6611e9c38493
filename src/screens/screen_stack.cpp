#include "screens/screen_stack.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QStackedLayout>

ScreenStack::ScreenStack(QWidget* parent) : QWidget(parent), _layout(new QStackedLayout(this)) {
    // Screens are drawn one over another while one fades in.
    _layout->setStackingMode(QStackedLayout::StackAll);
    // The window may be made as small as the user likes; the screens cope.
    _layout->setSizeConstraint(QLayout::SetNoConstraint);
}

void ScreenStack::setFirstScreen(QWidget* screen) {
    _layout->addWidget(screen);
    _layout->setCurrentWidget(screen);
}

void ScreenStack::replace(QWidget* current, QWidget* next, int fadeMs) {
    auto* effect = new QGraphicsOpacityEffect(next);
    effect->setOpacity(0.0);
    next->setGraphicsEffect(effect);
    _layout->addWidget(next);
    _layout->setCurrentWidget(next);

    auto* fade = new QPropertyAnimation(effect, "opacity", next);
    fade->setDuration(fadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::Linear);
    connect(fade, &QPropertyAnimation::finished, this,
            [this, old = QPointer<QWidget>(current), next = QPointer<QWidget>(next)] {
                if (old) remove(old);
                if (!next) return;
                // Drawing through the effect costs a pixmap per frame; once opaque it is
                // no longer needed.
                next->setGraphicsEffect(nullptr);
                Q_EMIT replaced(next);
            });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScreenStack::remove(QWidget* screen) {
    if (!holds(screen)) return;
    _layout->removeWidget(screen);
    screen->hide();
    screen->deleteLater();
}

bool ScreenStack::holds(const QWidget* screen) const {
    return screen && _layout->indexOf(screen) >= 0;
}

QWidget* ScreenStack::top() const {
    return _layout->currentWidget();
}
