#pragma once

#include <QMenu>

// A pop-up menu of the side panel whose entries carry a value (the action's data) and
// where an entry can be marked as destructive, which draws its label in red.
class SidebarMenu final : public QMenu {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarMenu)

public:
    explicit SidebarMenu(QWidget* parent = nullptr);

    QAction* addEntry(const QString& label, const QString& value, bool destructive = false);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};
