/*
 * Gives menu entries a value and an optional destructive mark, and draws the marked ones in red.
 * addEntry stores the mark as a property of the action, and initStyleOption looks it up each time
 * the entry's style option is filled in.
 */
#include "widgets/sidebar_menu.h"

#include <QStyleOptionMenuItem>

namespace {
constexpr QRgb kDestructiveRed = 0xFFF44336;
constexpr QRgb kDestructiveHighlight = 0xFFFFEBEE;  // red at its lightest: keeps the label legible
constexpr char kDestructive[] = "destructive";
}  // namespace

SidebarMenu::SidebarMenu(QWidget* parent) : QMenu(parent) {}

QAction* SidebarMenu::addEntry(const QString& label, const QString& value, bool destructive) {
    QAction* action = addAction(label);
    action->setData(value);
    action->setProperty(kDestructive, destructive);
    return action;
}

void SidebarMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    // The base class fills the option first; the colours set below would otherwise be overwritten.
    QMenu::initStyleOption(option, action);
    if (!action || !action->property(kDestructive).toBool()) return;
    const QColor red = QColor::fromRgba(kDestructiveRed);
    // HighlightedText is included so that the label stays red while the entry is highlighted.
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText}) {
        option->palette.setColor(role, red);
    }
    option->palette.setColor(QPalette::Highlight, QColor::fromRgba(kDestructiveHighlight));
}
