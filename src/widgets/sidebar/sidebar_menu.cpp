/*
 * Builds menu entries that carry a value and a destructive mark, then colours the marked ones when
 * they are drawn. The mark travels as a dynamic property on the action, written by addEntry and
 * read back in initStyleOption.
 */
#include "widgets/sidebar/sidebar_menu.h"

#include "look/palette.h"

#include <QStyleOptionMenuItem>

namespace {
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
    QMenu::initStyleOption(option, action);
    // An action without the property yields an invalid variant, which reads as false, so entries
    // added by plain addAction keep their normal colours.
    if (!action || !action->property(kDestructive).toBool()) return;
    const QColor red = QColor::fromRgba(look::kAlertRed);
    // Several roles are set because styles differ in which one they use for the label.
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText}) {
        option->palette.setColor(role, red);
    }
    // Red at its lightest under the entry keeps its label legible.
    option->palette.setColor(QPalette::Highlight, QColor::fromRgba(look::kAlertHighlight));
}
