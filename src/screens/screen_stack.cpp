#include "screens/screen_stack.h"

#include "screens/fading_screen.h"

#include <QStackedLayout>
#include <QVariantAnimation>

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

void ScreenStack::replace(FadingScreen* current, QWidget* next, int fadeMs) {
    _layout->addWidget(next);
    _layout->setCurrentWidget(next);
    // `current` is drawn over `next`, thinning out: the same frames as `next` rising over
    // it, without the window-sized picture of `next` that drawing it faded would take (4 MB
    // at 1280 x 800, and two while it changes). The clicks already go to `next`.
    current->setAttribute(Qt::WA_TransparentForMouseEvents);
    current->raise();

    auto* fade = new QVariantAnimation(next);
    fade->setDuration(fadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::Linear);
    connect(fade, &QVariantAnimation::valueChanged, current,
            [current](const QVariant& value) { current->setCoverOpacity(1.0 - value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this,
            [this, old = QPointer<QWidget>(current), next = QPointer<QWidget>(next)] {
                if (old) remove(old);
                if (next) Q_EMIT replaced(next);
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
