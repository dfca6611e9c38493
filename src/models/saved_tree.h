#pragma once

#include "models/request_model.h"
#include "models/sidebar_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The saved tree's algorithms as pure functions: a tree in, a new tree out. A change
// rebuilds only the path down to the changed entry; every untouched subtree stays shared
// with the old tree (the lists are implicitly shared), so an operation on a 100,000-entry
// tree costs the depth of the change, not the size of the tree.
namespace saved_tree {

using Tree = QList<SidebarItem>;
using ItemUpdate = std::function<SidebarItem(const SidebarItem&)>;

// The first entry with `id`, depth first in order; null when there is none.
[[nodiscard]] const SidebarItem* find(const Tree& items, const QString& id);

// Every entry with `id` replaced by update(entry); entries below a replaced one are not
// visited. The tree itself (shared) when no entry has `id`.
[[nodiscard]] Tree update(const Tree& items, const QString& id, const ItemUpdate& update);

// Every entry with `id` (and all below it) left out.
[[nodiscard]] Tree remove(const Tree& items, const QString& id);

// Every entry with `id` followed by a copy named "<name> Copy" (its request's name too),
// in which the entry and everything below it have fresh identifiers.
[[nodiscard]] Tree duplicate(const Tree& items, const QString& id);

// The first entry with `id` moved to the end of the folder `targetFolderId`, or of the
// top level when none is given; the folder is unfolded. nullopt (refused) when the entry
// is not found, or the target is the entry itself, lies inside it, is not a folder or is
// gone: the move would otherwise lose the entry.
[[nodiscard]] std::optional<Tree> move(const Tree& items, const QString& id,
                                       const std::optional<QString>& targetFolderId);

// The entry renamed; a request entry's request takes the name too.
[[nodiscard]] Tree rename(const Tree& items, const QString& id, const QString& newName);

// The entry's fold state flipped.
[[nodiscard]] Tree toggleExpansion(const Tree& items, const QString& id);

// The entry's request replaced by `request`, named after the entry.
[[nodiscard]] Tree replaceRequest(const Tree& items, const QString& id,
                                  const RequestModel& request);

// A copy of a subtree in which every entry has a fresh identifier of its own.
[[nodiscard]] SidebarItem copyWithFreshIds(const SidebarItem& item);

// True when any of `ids` is used anywhere in the tree.
[[nodiscard]] bool usesAnyId(const Tree& items, const QStringList& ids);

// Every request replaced by change(request); subtrees holding no request that changes
// stay shared. The tree itself when nothing changes.
[[nodiscard]] Tree mapRequests(const Tree& items,
                               const std::function<RequestModel(const RequestModel&)>& change);

// Where the first entry with `id` stands: its folder (nullopt: the top level) and its
// position in that list. nullopt when there is no such entry.
struct Place {
    std::optional<QString> folderId;
    qsizetype index = 0;
};
[[nodiscard]] std::optional<Place> locate(const Tree& items, const QString& id);

// `item` put at `place` (the position clamped to the list); at the end of the top level
// when the folder is gone. The folder is unfolded, as a move into it does.
[[nodiscard]] Tree insertAt(const Tree& items, const Place& place, const SidebarItem& item);

// Counts every request entry below `item` (itself included when it is one).
[[nodiscard]] qsizetype countRequests(const SidebarItem& item);

// Counts every entry, folders included.
[[nodiscard]] qsizetype count(const Tree& items);

}  // namespace saved_tree
