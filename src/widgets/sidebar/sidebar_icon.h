#pragma once

#include "look/icons.h"

#include <QAbstractButton>

// One square icon button of the side panel (the rail and the pane headers). Selected, it
// sits on a light accent square with the icon in the accent colour; otherwise the icon
// is grey on a transparent ground. The accessible name says what the button does, since
// the button shows no text.
class SidebarIcon final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarIcon)

public:
    SidebarIcon(look::Icon icon, const QString& accessibleName, int size,
                QWidget* parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return _selected; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    look::Icon _icon;
    int _size;
    bool _selected = false;
    bool _hovered = false;
};
