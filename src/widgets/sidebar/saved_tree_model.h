#pragma once

#include "models/request_tab.h"
#include "models/sidebar_item.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

class RequestProvider;

// The saved tree as the side panel shows it: one flat row per visible entry (a folder's
// rows follow it only while it is expanded), then one last row, the "Move to Root" drop
// zone, with the entry open in the active tab marked.
//
// It follows only what it shows: the tree's precise signals, `activeTabChanged`, and
// `tabChanged` of the active tab when its saved-entry link changed; a keystroke in the
// editors or an answer arriving never reaches it. Notifications are gathered and the rows
// brought up to date once, at the end of the event-loop turn, so an operation that sends
// several signals (saving: the tab's link, then the tree) costs one pass, and until then
// the model keeps answering from its own snapshot of the tree. A drop, the model's own
// call, is shown when it returns. A change of the active entry alone repaints its old and
// new rows. Otherwise the flat list is rebuilt (cheap even for ten thousand entries) and
// the signal says which rows go and come: an added entry's rows are inserted, a removed
// one's removed, a fold inserts or removes the folder's rows, a move is both, and a
// rename or an updated request repaints its row; the view keeps its scroll position. A
// tree replaced whole, or several kinds of change in one turn, reset the model.
//
// A filter (the sidebar's Search field) shows only entries whose name or URL contains it,
// case-insensitively, with their folders, unfolded whatever their stored fold state; a
// folder whose name matches shows all it holds. The stored fold states are not touched, so
// clearing the filter brings the tree back as it was folded.
//
// Drag and drop lives here: a row's datum is the entry's id under kMimeType; folder rows
// take any id but their own, the drop zone takes any id, and a drop is one `moveItem`
// (which itself refuses a folder moved into its own content).
class SavedTreeModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SavedTreeModel)

public:
    static constexpr char kMimeType[] = "application/x-brindlewick-item-id";

    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        DepthRole,
        IsFolderRole,
        IsExpandedRole,
        MethodRole,  // the method shown before a request's name; empty for folders
        IsActiveRole,
        IsDropZoneRole,
    };

    // The provider is borrowed and must outlive the model.
    explicit SavedTreeModel(RequestProvider& provider, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    [[nodiscard]] QStringList mimeTypes() const override;
    [[nodiscard]] QMimeData* mimeData(const QModelIndexList& indexes) const override;
    [[nodiscard]] bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                       int column, const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    [[nodiscard]] Qt::DropActions supportedDragActions() const override;
    [[nodiscard]] Qt::DropActions supportedDropActions() const override;

    // The entry shown on `row`; nullptr for the drop zone and rows out of range. Valid
    // until the model changes next.
    [[nodiscard]] const SidebarItem* itemAt(int row) const;
    [[nodiscard]] bool isDropZone(int row) const { return row == _rows.size(); }
    // The row showing the entry `id`, or -1 when it is not shown.
    [[nodiscard]] int rowOf(const QString& id) const;

    [[nodiscard]] static std::optional<QString> idFromMimeData(const QMimeData* data);

    // Applied at once (one pass over the tree, one reset). Empty shows the whole tree.
    void setFilter(const QString& text);
    [[nodiscard]] const QString& filter() const { return _filter; }

private:
    // Points into _shownItems, which holds a reference to the provider's (immutable,
    // implicitly shared) tree: entries stay where they are until _shownItems is replaced,
    // and _rows is rebuilt in the same step. Only const access is used on it, so it never
    // detaches.
    struct Row {
        const SidebarItem* item = nullptr;
        int depth = 0;
        bool expanded = false;  // as shown: a filter unfolds the folders of its matches
    };

    // One precise change of the tree, as its signal said.
    struct Change {
        enum Kind { added, removed, moved, folded, changed, replaced } kind = replaced;
        QString id;
    };
    // Rows [first, first + count).
    struct Run {
        qsizetype first = 0;
        qsizetype count = 0;
    };

    void _onTabChanged(const QString& tabId, TabFields fields);
    void _queue(const Change& change);
    // Asks for one _refresh at the end of the current event-loop turn.
    void _scheduleRefresh();
    // Runs the refresh asked for, if no refresh ran since.
    void _flushRefresh();
    void _refresh();
    void _reset();
    // Moves to `rows`, which are the current rows without `removed` (old positions) and
    // with `inserted` (new positions), announcing just that and the kept rows whose looks
    // changed. False (and nothing changed) when the rows do not differ that way.
    bool _apply(QList<Row> rows, Run removed, Run inserted, const std::optional<QString>& active);
    // The rows of the entry `id` and everything shown inside it; empty when not shown.
    [[nodiscard]] static Run _runOf(const QList<Row>& rows, const QString& id);
    [[nodiscard]] static bool _sameEntry(const Row& a, const Row& b);
    void _emitRowChanged(const std::optional<QString>& id, int role);
    void _buildRows(QList<Row>& rows) const;
    static void _buildTreeItem(const SidebarItem& item, int depth, QList<Row>& rows);
    // Appends the rows of `item` that the filter lets through; true when any was.
    bool _buildFiltered(const SidebarItem& item, int depth, bool inMatch, QList<Row>& rows) const;
    [[nodiscard]] static QString _methodOf(const SidebarItem& item);
    [[nodiscard]] static bool _looksSame(const Row& a, bool aActive, const Row& b, bool bActive);

    RequestProvider& _provider;
    // Shares the provider's list: an unchanged tree (most notifications are keystrokes in
    // the editors) is recognised without walking it, and the rows point into it.
    QList<SidebarItem> _shownItems;
    QList<Row> _rows;
    std::optional<QString> _activeItemId;
    bool _refreshPending = false;
    QList<Change> _pending;
    QString _filter;
};
