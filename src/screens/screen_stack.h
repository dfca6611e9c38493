#pragma once

#include <QPointer>
#include <QWidget>

class FadingScreen;
class QStackedLayout;

// The window's navigation stack: one screen at a time fills it. A screen is replaced by
// fading the next one in over it; the old one is removed only when the fade is complete.
// There is no way back to a replaced screen. The stack owns its screens.
class ScreenStack final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenStack)

public:
    explicit ScreenStack(QWidget* parent = nullptr);

    void setFirstScreen(QWidget* screen);
    // `next` becomes the top screen and takes the input at once, and over `fadeMs` it comes
    // in linearly from nothing to full, as if drawn over `current` at a rising opacity;
    // then `current` is removed and `replaced` is emitted. `next` must be opaque.
    void replace(FadingScreen* current, QWidget* next, int fadeMs);
    // Takes a screen out without a successor; it is deleted on the next turn of the loop,
    // so a screen may remove itself.
    void remove(QWidget* screen);

    [[nodiscard]] bool holds(const QWidget* screen) const;
    [[nodiscard]] QWidget* top() const;

Q_SIGNALS:
    void replaced(QWidget* next);

private:
    QStackedLayout* _layout;
};
