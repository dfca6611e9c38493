/*
 * Writes one colour into both the palette and the style sheet, replacing the widget's whole sheet,
 * whose text also serves as the record of the last colour set.
 */
#include "widgets/common/text_color.h"

#include "look/palette.h"

#include <QPalette>
#include <QString>
#include <QWidget>

using namespace Qt::StringLiterals;

void setTextColor(QWidget* widget, const QColor& color) {
    const QString sheet = u"color: "_s + look::css(color) + u";"_s;
    if (widget->styleSheet() == sheet) return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
    widget->setStyleSheet(sheet);
}
