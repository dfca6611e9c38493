/*
 * Gives an owner that has no layout yet a scroll area whose column follows its width and may
 * outgrow its height, so sideways scrolling is not needed.
 */
#include "widgets/common/scrolling_column.h"

#include <QScrollArea>
#include <QVBoxLayout>

QWidget* addScrollingColumn(QWidget* owner) {
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* column = new QWidget;
    scroll->setWidget(column);
    return column;
}
