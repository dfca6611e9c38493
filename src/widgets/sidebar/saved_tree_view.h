#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QTimer>

#include <optional>

class SavedTreeModel;

// The list that shows a SavedTreeModel and turns pointer input into the tree's actions:
// a click on a folder's arrow folds it at once; a click on a label is held back for the
// double-click interval, so that a double click is handled once as a double click (which
// opens a request and does nothing on a folder); a right press on a label asks for the
// context menu; one below the entries asks for the whole tree's. The arrow and the
// indentation ignore right presses. Dragging any row
// carries its id; while a drag hovers a row that accepts it, that row is lit.
//
// The view calls nothing itself: the panel connects the signals to the provider.
class SavedTreeView final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SavedTreeView)

public:
    explicit SavedTreeView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // The row under an accepted drag, or -1.
    [[nodiscard]] int dropHoverRow() const { return _dropHoverRow; }
    // Whether the current row shows a focus outline: only while the focus was last moved
    // with the keyboard, so clicks draw no outline.
    [[nodiscard]] bool showsKeyboardFocus() const;

    // The card that follows the pointer while `index` is dragged, and the point of the card
    // that stays under the pointer when the row was grabbed at `grabPoint` (view coordinates).
    [[nodiscard]] QPixmap dragCard(const QModelIndex& index, QPoint grabPoint,
                                   QPoint* hotSpot) const;

Q_SIGNALS:
    void folderToggled(const QString& id);
    // A request entry was opened (only entries that hold a request are).
    void requestOpened(const QString& id);
    // `id` empty: the empty space below the entries (the workspace root).
    void contextMenuRequested(const QPoint& globalPos, const QString& id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Part { none, indentation, arrow, label };

    [[nodiscard]] SavedTreeModel* _treeModel() const;
    [[nodiscard]] Part _partAt(const QModelIndex& index, QPoint pos) const;
    [[nodiscard]] bool _canDropAt(const QDropEvent* event, QModelIndex* target) const;
    void _setDropHoverRow(int row);
    void _activate(const QString& id);
    void _firePendingClick();
    void _startDragFrom(const QModelIndex& index, QPoint grabPoint);

    QTimer _clickTimer;
    std::optional<QString> _pendingClick;  // the entry of a label click waiting for a second one
    QPersistentModelIndex _pressIndex;
    QPoint _pressPos;
    Part _pressPart = Part::none;
    int _dropHoverRow = -1;
};
