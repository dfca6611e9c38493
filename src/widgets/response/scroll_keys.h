#pragma once

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QScrollBar>

// Home and End in the read-only body views jump to the first and the last row, as in a
// text editor; true when the key was one of them and has been handled.
inline bool scrollToEnds(const QKeyEvent* event, QScrollBar* bar) {
    if (event->key() == Qt::Key_Home) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return true;
    }
    if (event->key() == Qt::Key_End) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return true;
    }
    return false;
}
