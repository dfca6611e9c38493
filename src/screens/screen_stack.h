#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

// The window's navigation stack: one screen at a time fills it. A screen is replaced by
// fading the next one in on top; the old one is removed only when the fade is complete.
// There is no way back to a replaced screen. The stack owns its screens.
class ScreenStack final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenStack)

public:
    explicit ScreenStack(QWidget* parent = nullptr);

    void setFirstScreen(QWidget* screen);
    // `current` stays beneath while `next`'s opacity rises linearly from 0 to 1 over
    // `fadeMs`; then `current` is removed and `replaced` is emitted.
    void replace(QWidget* current, QWidget* next, int fadeMs);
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
