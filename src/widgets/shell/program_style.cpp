#include "widgets/shell/program_style.h"

#include "look/icons.h"

#include <QStyleFactory>

ProgramStyle::ProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const {
    switch (icon) {
        // The menu bar makes its overflow button, with this icon, when it is built.
        case SP_ToolBarHorizontalExtensionButton:
            return look::themeIcon(look::Icon::arrowRight);
        case SP_ToolBarVerticalExtensionButton:
            return look::themeIcon(look::Icon::arrowDown);
        default:
            return QProxyStyle::standardIcon(icon, option, widget);
    }
}
