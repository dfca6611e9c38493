/*
 * Turns mouse and key input into tileClicked. A left press on a tile records its row in
 * _pressedRow, moving off that row clears it, and a release is a click only if the row is still
 * held. The tile delegate reads the same value to draw the held tile, so each change of it
 * repaints the viewport.
 */
#include "widgets/sidebar/history_list_view.h"

#include "widgets/sidebar/history_list_model.h"
#include "widgets/sidebar/history_tile_delegate.h"

#include <QKeyEvent>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

HistoryListView::HistoryListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new HistoryTileDelegate(this));
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Hover events let the view track the row under the pointer, which the delegate sees as
    // State_MouseOver.
    viewport()->setAttribute(Qt::WA_Hover);
    setAccessibleName(u"History"_s);
}

bool HistoryListView::_isTile(const QModelIndex& index) const {
    return index.isValid() && !index.data(HistoryListModel::IsHeadingRole).toBool();
}

void HistoryListView::_setPressedRow(int row) {
    if (_pressedRow == row) return;
    _pressedRow = row;
    viewport()->update();
}

void HistoryListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && _isTile(index)) {
        // Moves the current row without selecting it, so a later Enter acts on the tile last
        // pressed.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        _setPressedRow(index.row());
    }
    event->accept();
}

void HistoryListView::mouseMoveEvent(QMouseEvent* event) {
    // Off the items indexAt gives row -1, which also ends the press; coming back does not restore
    // it.
    if (_pressedRow >= 0 && indexAt(event->position().toPoint()).row() != _pressedRow)
        _setPressedRow(-1);
}

void HistoryListView::mouseReleaseEvent(QMouseEvent* event) {
    // Read, then reset before the signal, so the press is over before any slot runs.
    const int pressed = _pressedRow;
    _setPressedRow(-1);
    if (event->button() != Qt::LeftButton || pressed < 0) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (_isTile(index) && index.row() == pressed) Q_EMIT tileClicked(pressed);
}

void HistoryListView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space) &&
        _isTile(currentIndex())) {
        Q_EMIT tileClicked(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
