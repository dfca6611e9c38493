#pragma once

#include <QAbstractButton>

// A small on/off switch with a text label, for a view option that is either on or off
// (the response's "Pretty" form). On, it is filled with the theme's accent and shows a
// check mark before its text; off, it is an outline with muted text, so the two states
// differ at a glance by shape as well as colour, in both themes. Assistive technology
// hears a checkable button whose checked state is the option's.
class ToggleChip final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToggleChip)

public:
    explicit ToggleChip(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool _keyboardFocus = false;  // a focus ring only when reached from the keyboard
};
