/*
 * Turns mouse, keyboard and drag input on a list of tree rows into signals that carry an entry's
 * id. A left press records the row, position and part under the pointer, and the release completes
 * the click only if it lands on the same row and part. An arrow click is reported at once, while a
 * label click waits in _pendingClick until the timer or the next press delivers it through
 * _activate. Moving past the drag distance forgets the press and starts a drag instead. Drops are
 * judged and carried out by the model, and the view only tracks the accepting row in
 * _dropHoverRow.
 */
#include "widgets/sidebar/saved_tree_view.h"

#include "look/palette.h"
#include "widgets/sidebar/saved_tree_delegate.h"
#include "widgets/sidebar/saved_tree_model.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
constexpr int kCardShadow = 10;
constexpr qreal kCardRadius = 8;
constexpr int kCardPadding = 12;
}  // namespace

SavedTreeView::SavedTreeView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new SavedTreeDelegate(this));
    // With no selection, the current index alone marks the row that keys and menus act on.
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(DragDrop);
    setDragDropOverwriteMode(true);
    // The stock indicator stays off because the accepting row is marked through dropHoverRow()
    // instead.
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(u"Saved requests"_s);

    _clickTimer.setSingleShot(true);
    connect(&_clickTimer, &QTimer::timeout, this, &SavedTreeView::_firePendingClick);
}

void SavedTreeView::setModel(QAbstractItemModel* model) {
    // The hover connections below are lambdas, which cannot be disconnected by name later.
    // Dropping everything from the old model keeps it from clearing the hover row after it has
    // been replaced.
    if (this->model()) disconnect(this->model(), nullptr, this, nullptr);
    QListView::setModel(model);
    if (!model) return;
    // Row numbers shift under a drag when the tree changes; the next move finds the row again.
    const auto forgetHover = [this] { _setDropHoverRow(-1); };
    connect(model, &QAbstractItemModel::modelReset, this, forgetHover);
    connect(model, &QAbstractItemModel::rowsInserted, this, forgetHover);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forgetHover);
}

SavedTreeModel* SavedTreeView::_treeModel() const {
    return qobject_cast<SavedTreeModel*>(model());
}

// A row without an item, such as the drop zone, gives Part::none even though its index is valid.
// The label is tested first, so it wins over the arrow, and the arrow area of an entry that is not
// a folder counts as indentation.
SavedTreeView::Part SavedTreeView::_partAt(const QModelIndex& index, QPoint pos) const {
    const SavedTreeModel* tree = _treeModel();
    if (!tree || !index.isValid() || !tree->itemAt(index.row())) return Part::none;
    const QRect row = visualRect(index);
    const int depth = index.data(SavedTreeModel::DepthRole).toInt();
    if (SavedTreeDelegate::labelRect(row, depth).contains(pos)) return Part::label;
    if (SavedTreeDelegate::arrowRect(row, depth).contains(pos) &&
        index.data(SavedTreeModel::IsFolderRole).toBool()) {
        return Part::arrow;
    }
    return Part::indentation;
}

void SavedTreeView::_activate(const QString& id) {
    const SavedTreeModel* tree = _treeModel();
    // The entry is looked up by id at this moment, because a delayed click may arrive after the
    // tree has changed. An id that no longer yields an item is dropped, and so is an entry that is
    // neither a folder nor holds a request.
    const SidebarItem* item = tree ? tree->itemAt(tree->rowOf(id)) : nullptr;
    if (!item) return;
    if (item->isFolder()) {
        Q_EMIT folderToggled(id);
    } else if (item->request) {
        Q_EMIT requestOpened(id);
    }
}

void SavedTreeView::_firePendingClick() {
    // A new press also calls this while the timer is still running, so it is stopped here to avoid
    // a second timeout.
    _clickTimer.stop();
    if (!_pendingClick) return;
    // The pending id is taken out before any signal goes out, so a receiver that causes another
    // call finds nothing left to fire. A view hidden in the meantime discards the click.
    const QString id = *std::exchange(_pendingClick, std::nullopt);
    if (!isVisible()) return;
    _activate(id);
}

void SavedTreeView::mousePressEvent(QMouseEvent* event) {
    // A press that is not the second half of a double click settles a waiting click first.
    if (_clickTimer.isActive()) _firePendingClick();

    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const Part part = _partAt(index, pos);
    const SidebarItem* item = part == Part::none ? nullptr : _treeModel()->itemAt(index.row());
    // NoUpdate moves the current row without touching the selection. This happens for every mouse
    // button, so a right press also makes its row the current one.
    if (item) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);

    if (event->button() == Qt::LeftButton) {
        // A persistent index follows its row when others are inserted or removed and turns invalid
        // when the row itself goes. A press without an item stores an invalid one, which makes the
        // move and release handlers return early.
        _pressIndex = item ? QPersistentModelIndex(index) : QPersistentModelIndex();
        _pressPos = pos;
        _pressPart = part;
    } else if (event->button() == Qt::RightButton && item && part == Part::label) {
        const QString id = item->id;  // the model may change under the receiver
        Q_EMIT contextMenuRequested(event->globalPosition().toPoint(), id);
    } else if (event->button() == Qt::RightButton &&
               (!index.isValid() || index.data(SavedTreeModel::IsDropZoneRole).toBool())) {
        // Below the entries: the workspace root's menu.
        Q_EMIT contextMenuRequested(event->globalPosition().toPoint(), QString());
    }
    event->accept();
}

void SavedTreeView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !_pressIndex.isValid()) return;
    // The distance is the sum of both axes: with a threshold of 10, moving 6 across and 3 down
    // gives 9 and is still a click, and one pixel more starts a drag.
    if ((event->position().toPoint() - _pressPos).manhattanLength() <
        QApplication::startDragDistance())
        return;
    const QModelIndex index = _pressIndex;
    // Cleared before the drag starts, so that a later release cannot also count as a click.
    _pressIndex = QPersistentModelIndex();
    _startDragFrom(index, _pressPos);
}

void SavedTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressIndex.isValid()) return;
    const QModelIndex pressed = _pressIndex;
    _pressIndex = QPersistentModelIndex();
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (index != pressed || _partAt(index, pos) != _pressPart) return;
    const SidebarItem* item = _treeModel()->itemAt(index.row());
    if (!item) return;
    if (_pressPart == Part::arrow) {
        const QString id = item->id;
        Q_EMIT folderToggled(id);
    } else if (_pressPart == Part::label) {
        // The id is kept rather than the index, so the click still finds its entry if rows shift
        // during the wait.
        _pendingClick = item->id;
        _clickTimer.start(QApplication::doubleClickInterval());
    }
}

void SavedTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const SidebarItem* item = index.isValid() ? _treeModel()->itemAt(index.row()) : nullptr;
    // The toolkit sends this event in place of the second press. It counts as a double click only
    // if the first click is still waiting on the same entry. Quick clicks on two different labels
    // fail the id test, so mousePressEvent delivers the first and records the second.
    const bool secondClickOnLabel = event->button() == Qt::LeftButton && item &&
                                    _partAt(index, pos) == Part::label && _clickTimer.isActive() &&
                                    _pendingClick == item->id;
    if (!secondClickOnLabel) {
        // Anything else is an ordinary press: two quick clicks on an arrow fold twice.
        mousePressEvent(event);
        return;
    }
    // Stopping the timer and dropping the id keep the first click from opening the entry again,
    // and the cleared press index makes the closing release do nothing.
    _clickTimer.stop();
    _pendingClick.reset();
    _pressIndex = QPersistentModelIndex();
    // A double click on a request opens it once; on a folder it does nothing.
    if (!item->isFolder()) _activate(QString(item->id));
    event->accept();
}

bool SavedTreeView::showsKeyboardFocus() const {
    return hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void SavedTreeView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Keys act at once, without the double-click wait. With no item on the current row,
            // the key goes on to the base class.
            if (const SidebarItem* item = currentIndex().isValid()
                                              ? _treeModel()->itemAt(currentIndex().row())
                                              : nullptr) {
                _activate(QString(item->id));
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    QListView::keyPressEvent(event);
}

void SavedTreeView::contextMenuEvent(QContextMenuEvent* event) {
    // A right press opened the menu already; the menu key opens it for the current row, or
    // the workspace's menu when no entry is current (none, or the drop zone below them).
    event->accept();
    if (event->reason() != QContextMenuEvent::Keyboard) return;
    const QModelIndex index = currentIndex();
    const SidebarItem* item = index.isValid() ? _treeModel()->itemAt(index.row()) : nullptr;
    if (!item) {
        // The drop zone's menu opens at the middle of its row. Without a current row, the
        // one-pixel rectangle places the menu at the viewport's top left corner.
        const QRect zone =
            index.isValid() ? visualRect(index) : QRect(viewport()->rect().topLeft(), QSize(1, 1));
        Q_EMIT contextMenuRequested(viewport()->mapToGlobal(zone.center()), QString());
        return;
    }
    const QRect label = SavedTreeDelegate::labelRect(visualRect(index),
                                                     index.data(SavedTreeModel::DepthRole).toInt());
    const QString id = item->id;
    Q_EMIT contextMenuRequested(viewport()->mapToGlobal(label.center()), id);
}

QPixmap SavedTreeView::dragCard(const QModelIndex& index, QPoint grabPoint, QPoint* hotSpot) const {
    const QRect row = visualRect(index);
    const qreal ratio = devicePixelRatioF();
    // The size is in device pixels, with room for the shadow on each side: a 240 by 32 row at
    // ratio 2 gives (260, 52) * 2 = 520 by 104. Once the ratio is set, painting uses logical units
    // again.
    QPixmap pixmap(QSize(row.width() + 2 * kCardShadow, row.height() + 2 * kCardShadow) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(kCardShadow, kCardShadow, row.width(), row.height());
    // A soft shadow: rings of faint black, widest and faintest outside, a little below.
    painter.setPen(Qt::NoPen);
    // The rings overlap, so the black adds up towards the card. At spread 10 the ring reaches 8 to
    // the sides, 6 up and 10 down, which just fits the kCardShadow margin; larger factors would be
    // cut off.
    for (int spread = kCardShadow; spread > 0; --spread) {
        painter.setBrush(QColor(0, 0, 0, 5));
        painter.drawRoundedRect(card.adjusted(-spread * 0.8, -spread * 0.6, spread * 0.8, spread),
                                kCardRadius + spread, kCardRadius + spread);
    }
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, kCardRadius, kCardRadius);

    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(look::kNearBlack));
    const QRectF text = card.adjusted(kCardPadding, 0, -kCardPadding, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                   Qt::ElideRight, qFloor(text.width())));
    painter.end();

    // The grab point is made relative to the row and then shifted by the shadow margin. For a row
    // at (0, 64) grabbed at (30, 70), that is (30, 6) + (10, 10) = (40, 16).
    if (hotSpot) *hotSpot = grabPoint - row.topLeft() + QPoint(kCardShadow, kCardShadow);
    return pixmap;
}

void SavedTreeView::_startDragFrom(const QModelIndex& index, QPoint grabPoint) {
    QMimeData* data = model()->mimeData({index});
    if (!data) return;
    auto* drag = new QDrag(this);  // deleted by the toolkit when the drag ends
    drag->setMimeData(data);
    QPoint hotSpot;
    drag->setPixmap(dragCard(index, grabPoint, &hotSpot));
    drag->setHotSpot(hotSpot);
    // Blocks until the drag ends. The result is not used, because the model's dropMimeData does
    // the move and no row may be removed here as well.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    _setDropHoverRow(-1);
}

void SavedTreeView::_setDropHoverRow(int row) {
    // Move events arrive in quick succession, so an unchanged row costs no repaint. A change
    // repaints the whole viewport, which covers both the old and the new row.
    if (_dropHoverRow == row) return;
    _dropHoverRow = row;
    viewport()->update();
}

bool SavedTreeView::_canDropAt(const QDropEvent* event, QModelIndex* target) const {
    const QModelIndex index = indexAt(event->position().toPoint());
    *target = index;
    // Row and column -1 with a parent index mean "onto this item" rather than between rows. The
    // target is written even on refusal, so callers use it only when the result is true.
    return index.isValid() &&
           model()->canDropMimeData(event->mimeData(), Qt::MoveAction, -1, -1, index);
}

void SavedTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (!SavedTreeModel::idFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    // Entering is always accepted so that moves keep arriving; each move decides.
    setState(DraggingState);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    QModelIndex target;
    _setDropHoverRow(_canDropAt(event, &target) ? target.row() : -1);
}

void SavedTreeView::dragMoveEvent(QDragMoveEvent* event) {
    QListView::dragMoveEvent(event);  // scrolls when the pointer nears an edge
    QModelIndex target;
    const bool accepted = _canDropAt(event, &target);
    if (accepted) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        // The base handler has already given its own answer, so both branches set it again.
        event->ignore();
    }
    _setDropHoverRow(accepted ? target.row() : -1);
}

void SavedTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    QListView::dragLeaveEvent(event);
    _setDropHoverRow(-1);
}

void SavedTreeView::dropEvent(QDropEvent* event) {
    _setDropHoverRow(-1);
    QModelIndex target;
    if (_canDropAt(event, &target) &&
        model()->dropMimeData(event->mimeData(), Qt::MoveAction, -1, -1, target)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // The base drop handler is not called, so its closing steps, ending the auto-scroll and the
    // dragging state, are done here.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}
