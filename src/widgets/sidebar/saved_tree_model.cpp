/*
 * Keeps a flat list of rows in step with the provider's tree. Provider signals only queue a Change
 * or ask for a refresh; _refresh later takes a new snapshot, builds the new rows beside the old
 * ones and works out which run went and which came. _apply checks that guess against both lists
 * before it tells the view anything, and a guess that fails ends in a model reset. Rows hold
 * pointers into the snapshot, so _shownItems and _rows have to be replaced together, with the old
 * snapshot kept alive until the old rows are gone.
 */
#include "widgets/sidebar/saved_tree_model.h"

#include "providers/request_provider.h"

#include <QMimeData>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

SavedTreeModel::SavedTreeModel(RequestProvider& provider, QObject* parent)
    : QAbstractListModel(parent), _provider(provider) {
    _activeItemId = _provider.activeItemId();
    // Taken before the rows are built, since they point into this list and not into the
    // provider's.
    _shownItems = _provider.savedItems();
    _buildRows(_rows);
    connect(&_provider, &RequestProvider::savedItemAdded, this, [this](const QString& id) {
        _queue({Change::added, id});
    });
    connect(&_provider, &RequestProvider::savedItemRemoved, this, [this](const QString& id) {
        _queue({Change::removed, id});
    });
    connect(&_provider, &RequestProvider::savedItemMoved, this, [this](const QString& id) {
        _queue({Change::moved, id});
    });
    connect(
        &_provider, &RequestProvider::savedItemChanged, this,
        [this](const QString& id, SidebarItemFields fields) {
            // A change that touches the fold state along with other fields counts as a fold;
            // nothing is lost, because _apply compares the looks of the kept rows as well.
            _queue({fields.testFlag(SidebarItemField::expanded) ? Change::folded : Change::changed,
                    id});
        });
    connect(&_provider, &RequestProvider::savedItemsReplaced, this, [this] {
        _queue({Change::replaced, {}});
    });
    // Queues no Change, so a refresh that finds nothing pending knows that only the highlight can
    // have moved.
    connect(&_provider, &RequestProvider::activeTabChanged, this,
            &SavedTreeModel::_scheduleRefresh);
    connect(&_provider, &RequestProvider::tabChanged, this, &SavedTreeModel::_onTabChanged);
}

void SavedTreeModel::_onTabChanged(const QString& tabId, TabFields fields) {
    // Another tab's link shows only once that tab is made active, which says so itself.
    if (fields.testFlag(TabField::savedItem) && tabId == _provider.activeTabId())
        _scheduleRefresh();
}

void SavedTreeModel::_queue(const Change& change) {
    _pending.append(change);
    _scheduleRefresh();
}

void SavedTreeModel::_scheduleRefresh() {
    // The exchange returns the old flag, so only the first request posts a call; later ones join
    // it.
    if (std::exchange(_refreshPending, true)) return;
    QMetaObject::invokeMethod(this, &SavedTreeModel::_flushRefresh, Qt::QueuedConnection);
}

void SavedTreeModel::_flushRefresh() {
    // The flag is already down when a drop or a new filter brought the rows up to date first, and
    // the posted call then does nothing.
    if (_refreshPending) _refresh();
}

void SavedTreeModel::_emitRowChanged(const std::optional<QString>& id, int role) {
    if (!id) return;
    const int row = rowOf(*id);
    // An entry inside a folded folder or hidden by the filter has no row, and nothing is announced
    // for it.
    if (row >= 0) Q_EMIT dataChanged(index(row), index(row), {role});
}

void SavedTreeModel::_buildRows(QList<Row>& rows) const {
    if (_filter.isEmpty()) {
        // as_const matters here: a non-const loop could detach the list and move the entries the
        // rows are about to point at.
        for (const SidebarItem& item : std::as_const(_shownItems)) _buildTreeItem(item, 0, rows);
    } else {
        for (const SidebarItem& item : std::as_const(_shownItems))
            _buildFiltered(item, 0, false, rows);
    }
}

// A match on a folder is handed down as inMatch, so everything below it passes. With the filter
// "user", a folder "Auth" holding "Login" and "List users" gives two rows, "Auth" and "List
// users", provided no URL matches.
bool SavedTreeModel::_buildFiltered(const SidebarItem& item, int depth, bool inMatch,
                                    QList<Row>& rows) const {
    const bool matches = inMatch || item.name.contains(_filter, Qt::CaseInsensitive) ||
                         (item.request && item.request->url.contains(_filter, Qt::CaseInsensitive));
    if (!item.isFolder() || !item.children || item.children->isEmpty()) {
        if (matches) rows.append(Row{&item, depth, item.isExpanded});
        return matches;
    }
    const qsizetype at = rows.size();
    // The folder's row has to come before its children's, so it is added before anyone knows
    // whether a child matches, and cut off again below if none does.
    rows.append(Row{&item, depth, true});
    bool any = false;
    for (const SidebarItem& child : *item.children)
        any = _buildFiltered(child, depth + 1, matches, rows) || any;
    if (!any && !matches) rows.resize(at);
    return any || matches;
}

void SavedTreeModel::setFilter(const QString& text) {
    if (text == _filter) return;
    _filter = text;
    // _reset reads the provider's current tree, which already includes the queued changes. Left in
    // the queue, they would later be applied to a snapshot that has them.
    _refreshPending = false;
    _pending.clear();
    _reset();
}

// A parent comes directly before its contents, so a subtree is one unbroken run of deeper rows.
// _runOf relies on this order.
void SavedTreeModel::_buildTreeItem(const SidebarItem& item, int depth, QList<Row>& rows) {
    rows.append(Row{&item, depth, item.isExpanded});
    if (item.isFolder() && item.isExpanded && item.children) {
        for (const SidebarItem& child : *item.children) _buildTreeItem(child, depth + 1, rows);
    }
}

QString SavedTreeModel::_methodOf(const SidebarItem& item) {
    if (item.isFolder()) return {};
    return item.request ? item.request->method : u"GET"_s;
}

// Compares what a row displays, so a changed URL alone causes no repaint. Equal pointers prove an
// unchanged entry only while both snapshots are alive; a freed address could be used again.
bool SavedTreeModel::_looksSame(const Row& a, bool aActive, const Row& b, bool bActive) {
    if (aActive != bActive) return false;
    if (a.item == b.item && a.expanded == b.expanded) return true;  // an unchanged subtree
    return a.item->name == b.item->name && a.item->type == b.item->type &&
           a.expanded == b.expanded && _methodOf(*a.item) == _methodOf(*b.item);
}

bool SavedTreeModel::_sameEntry(const Row& a, const Row& b) {
    // Depth is part of the identity: an entry that now sits at another level does not count as a
    // row that stayed.
    return a.depth == b.depth && (a.item == b.item || a.item->id == b.item->id);
}

// For depths 0, 1, 2, 1, 0 and the entry in row 1, the run stops at row 3, the next one no deeper,
// and is {1, 2}. An id that is not shown gives an empty run.
SavedTreeModel::Run SavedTreeModel::_runOf(const QList<Row>& rows, const QString& id) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).item->id != id) continue;
        qsizetype end = i + 1;
        while (end < rows.size() && rows.at(end).depth > rows.at(i).depth) ++end;
        return {i, end - i};
    }
    return {};
}

void SavedTreeModel::_reset() {
    // Held until the end: the old rows point into it.
    const QList<SidebarItem> previousItems = std::exchange(_shownItems, _provider.savedItems());
    _activeItemId = _provider.activeItemId();
    // Built aside, so that _rows still describes the old tree when beginResetModel announces the
    // change.
    QList<Row> rows;
    _buildRows(rows);
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

bool SavedTreeModel::_apply(QList<Row> rows, Run removed, Run inserted,
                            const std::optional<QString>& active) {
    QList<Row> kept = _rows;
    kept.remove(removed.first, removed.count);
    // These checks all come before the first begin call, because returning false promises that
    // nothing has changed.
    if (kept.size() + inserted.count != rows.size()) return false;
    // The rows on both sides of the runs must be the same entries, in the same order.
    qsizetype firstChanged = -1;
    qsizetype lastChanged = -1;
    const auto isActive = [](const Row& row, const std::optional<QString>& activeId) {
        return activeId && row.item->id == *activeId;
    };
    for (qsizetype k = 0; k < kept.size(); ++k) {
        // Maps a kept row to its new position. With inserted = {2, 3}, kept row 1 stays at 1 and
        // kept row 2 is found at 5.
        const qsizetype j = k < inserted.first ? k : k + inserted.count;
        if (!_sameEntry(kept.at(k), rows.at(j))) return false;
        if (!_looksSame(kept.at(k), isActive(kept.at(k), _activeItemId), rows.at(j),
                        isActive(rows.at(j), active))) {
            if (firstChanged < 0) firstChanged = j;
            lastChanged = j;
        }
    }
    if (removed.count > 0) {
        // The last row is inclusive, hence the - 1. Between removal and insertion the model holds
        // the kept rows, which still point into the old snapshot the caller keeps alive.
        beginRemoveRows({}, int(removed.first), int(removed.first + removed.count - 1));
        _rows = std::move(kept);
        endRemoveRows();
    }
    _activeItemId = active;
    if (inserted.count > 0) {
        beginInsertRows({}, int(inserted.first), int(inserted.first + inserted.count - 1));
        _rows = std::move(rows);
        endInsertRows();
    } else {
        // Needed even when the same entries are shown: the old rows point into the snapshot that
        // is about to go.
        _rows = std::move(rows);
    }
    // One signal spans the first to the last changed row, in new positions, and may take in
    // unchanged rows between them.
    if (firstChanged >= 0) Q_EMIT dataChanged(index(int(firstChanged)), index(int(lastChanged)));
    return true;
}

void SavedTreeModel::_refresh() {
    // Flag and queue are emptied before any signal goes out, so a change made by a slot that
    // reacts to one asks for a new refresh.
    _refreshPending = false;
    const QList<Change> pending = std::exchange(_pending, {});
    const std::optional<QString> active = _provider.activeItemId();
    if (pending.isEmpty()) {
        // The same tree: at most the highlight moved (another tab, a link made or dropped).
        if (active == _activeItemId) return;
        // The new id is stored first, so a view that reads IsActiveRole on the signal already
        // finds the old row unmarked.
        const std::optional<QString> previous = std::exchange(_activeItemId, active);
        _emitRowChanged(previous, IsActiveRole);
        _emitRowChanged(active, IsActiveRole);
        return;
    }
    // Changes gathered in one turn are applied as one when they are one kind of change
    // to one entry (three folds of one folder are one fold or none); any other mix, and
    // a tree replaced whole, start the rows afresh.
    const Change change = pending.first();
    const bool single = std::all_of(pending.cbegin(), pending.cend(), [&](const Change& c) {
        return c.kind == change.kind && c.id == change.id;
    });
    if (!single || change.kind == Change::replaced) {
        _reset();
        return;
    }

    // Held until the end: the old rows point into it.
    const QList<SidebarItem> previousItems = std::exchange(_shownItems, _provider.savedItems());
    QList<Row> rows;
    rows.reserve(_rows.size());
    _buildRows(rows);

    // Where the rows go and come: a filter shows its matches whatever was folded, so under
    // one only the rows' looks can change in place.
    Run removed;
    Run inserted;
    if (_filter.isEmpty()) {
        switch (change.kind) {
            case Change::added:
                // An entry added inside a folded folder gives an empty run; the visible rows then
                // stay as they are.
                inserted = _runOf(rows, change.id);
                break;
            case Change::removed:
                removed = _runOf(_rows, change.id);
                break;
            case Change::folded: {
                const Run before = _runOf(_rows, change.id);
                const Run after = _runOf(rows, change.id);
                if (before.count > 0 && after.count > 0 && before.first == after.first) {
                    // The folder's own row stays and is left out of both runs. Unfolding a folder
                    // in row 3 with four entries to show turns {3, 1} into {3, 5}: nothing is
                    // removed, and {4, 4} is inserted.
                    removed = {before.first + 1, before.count - 1};
                    inserted = {after.first + 1, after.count - 1};
                }
                break;
            }
            case Change::moved: {
                // Out of its place, then in at its new one; a folded target folder unfolds
                // with it, so what comes in is one run found between what stayed.
                removed = _runOf(_rows, change.id);
                QList<Row> kept = _rows;
                kept.remove(removed.first, removed.count);
                const qsizetype common = std::min(kept.size(), rows.size());
                // Moving A behind C in A B C D leaves B C D to compare with B C A D: the prefix is
                // 2, the suffix 1, and the run that comes in is {2, 1}.
                qsizetype prefix = 0;
                while (prefix < common && _sameEntry(kept.at(prefix), rows.at(prefix))) ++prefix;
                qsizetype suffix = 0;
                // The bound keeps prefix and suffix from counting a row twice. If the entry
                // vanishes into a folder that stays folded, both lists are equal, the prefix takes
                // everything, and an unbounded suffix would make the count negative.
                while (suffix < common - prefix && _sameEntry(kept.at(kept.size() - 1 - suffix),
                                                              rows.at(rows.size() - 1 - suffix))) {
                    ++suffix;
                }
                inserted = {prefix, rows.size() - prefix - suffix};
                break;
            }
            case Change::changed:
            case Change::replaced:
                break;
        }
    }
    // _apply gets its own copy of the list, so rows is still whole for the reset. This is also the
    // way out when a rename under a filter makes an entry appear or disappear.
    if (!_apply(rows, removed, inserted, active)) {
        beginResetModel();
        _rows = std::move(rows);
        _activeItemId = active;
        endResetModel();
    }
}

int SavedTreeModel::rowCount(const QModelIndex& parent) const {
    // The extra row is the drop zone, so an empty tree still has one row. A flat list has no
    // children under a valid index.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size()) + 1;
}

const SidebarItem* SavedTreeModel::itemAt(int row) const {
    return row >= 0 && row < _rows.size() ? _rows.at(row).item : nullptr;
}

int SavedTreeModel::rowOf(const QString& id) const {
    for (qsizetype i = 0; i < _rows.size(); ++i)
        if (_rows.at(i).item->id == id) return static_cast<int>(i);
    return -1;
}

QVariant SavedTreeModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Has to come before _rows.at below: the drop zone's row number equals the list's size and is
    // out of its range.
    if (isDropZone(index.row())) {
        switch (role) {
            case IsDropZoneRole:
                return true;
            case Qt::AccessibleTextRole:
                return u"Move to Root"_s;
            default:
                return {};
        }
    }
    const Row& row = _rows.at(index.row());
    const SidebarItem& item = *row.item;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return item.name;
        case Qt::AccessibleDescriptionRole:
            if (item.isFolder())
                return row.expanded ? u"Folder, expanded"_s : u"Folder, collapsed"_s;
            return _methodOf(item).isEmpty() ? u"Request"_s : _methodOf(item) + u" request"_s;
        case ItemIdRole:
            return item.id;
        case DepthRole:
            return row.depth;
        case IsFolderRole:
            return item.isFolder();
        case IsExpandedRole:
            // The state as shown, which under a filter can differ from the entry's stored one.
            return row.expanded;
        case MethodRole:
            return _methodOf(item);
        case IsActiveRole:
            return _activeItemId && item.id == *_activeItemId;
        case IsDropZoneRole:
            return false;
        default:
            return {};
    }
}

Qt::ItemFlags SavedTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // The drop zone takes drops but cannot be dragged; request rows are the reverse, and folders
    // do both.
    if (isDropZone(index.row())) return result | Qt::ItemIsDropEnabled;
    result |= Qt::ItemIsDragEnabled;
    if (_rows.at(index.row()).item->isFolder()) result |= Qt::ItemIsDropEnabled;
    return result;
}

QStringList SavedTreeModel::mimeTypes() const {
    return {QString::fromLatin1(kMimeType)};
}

// Carries the first usable entry only, skipping the drop zone. The caller owns the returned
// object, and null means there is nothing to drag.
QMimeData* SavedTreeModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& index : indexes) {
        const SidebarItem* item = index.isValid() ? itemAt(index.row()) : nullptr;
        if (!item) continue;
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kMimeType), item->id.toUtf8());
        return data;
    }
    return nullptr;
}

std::optional<QString> SavedTreeModel::idFromMimeData(const QMimeData* data) {
    const QString format = QString::fromLatin1(kMimeType);
    // nullopt means the data is of another kind, which keeps foreign drags apart from those of
    // this tree.
    if (!data || !data->hasFormat(format)) return std::nullopt;
    return QString::fromUtf8(data->data(format));
}

bool SavedTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                     const QModelIndex& parent) const {
    // Row and column are ignored because the target is the row dropped onto, given as parent. A
    // drop between rows arrives with an invalid parent and is refused.
    if (action != Qt::MoveAction || !parent.isValid() || parent.model() != this) return false;
    const std::optional<QString> id = idFromMimeData(data);
    if (!id) return false;
    if (isDropZone(parent.row())) return true;
    const SidebarItem* target = itemAt(parent.row());
    return target && target->isFolder() && target->id != *id;
}

bool SavedTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
    // Passing this check guarantees an id and, away from the drop zone, a folder as target, which
    // the dereferences below depend on.
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    const QString id = *idFromMimeData(data);
    if (isDropZone(parent.row())) {
        _provider.moveItem(id);
    } else {
        const QString target = itemAt(parent.row())->id;
        _provider.moveItem(id, target);
    }
    // The drop is this model's own doing: the view that handed it over sees the result
    // when the drop returns, not a turn later.
    _flushRefresh();
    return true;
}

Qt::DropActions SavedTreeModel::supportedDragActions() const {
    return Qt::MoveAction;
}

Qt::DropActions SavedTreeModel::supportedDropActions() const {
    return Qt::MoveAction;
}
