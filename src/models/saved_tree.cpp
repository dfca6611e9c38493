#include "models/saved_tree.h"

#include "models/identifiers.h"

#include <algorithm>

namespace saved_tree {
namespace {

// Walks the tree; nullopt when nothing below `items` changed, so untouched subtrees stay
// shared with the previous tree.
template <typename Fn>
std::optional<Tree> rebuild(const Tree& items, Fn&& perItem) {
    std::optional<Tree> out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        std::optional<SidebarItem> replaced = perItem(items.at(i));
        if (replaced) {
            // The list is copied at the first replacement only, and later ones go into that same
            // copy. Reading continues from items, so positions in both lists match.
            if (!out) out = items;
            (*out)[i] = std::move(*replaced);
        }
    }
    return out;
}

std::optional<Tree> updateWalk(const Tree& items, const QString& id, const ItemUpdate& update) {
    return rebuild(items, [&](const SidebarItem& item) -> std::optional<SidebarItem> {
        // A match ends the descent, so the update function receives the entry whole, with its old
        // children.
        if (item.id == id) return update(item);
        if (item.children) {
            if (auto kids = updateWalk(*item.children, id, update))
                return item.copyWith({.children = std::move(*kids)});
        }
        return std::nullopt;
    });
}

// Takes the first entry with `id` out of the tree (at any depth).
Tree takeOut(const Tree& items, const QString& id, std::optional<SidebarItem>& taken) {
    Tree out;
    out.reserve(items.size());
    for (const SidebarItem& item : items) {
        // taken is also the stop signal for the whole recursion: once it is set, the remaining
        // entries are copied over unsearched, and a second entry with the same id stays in the
        // tree.
        if (!taken && item.id == id) {
            taken = item;
            continue;
        }
        if (!taken && item.children) {
            Tree kids = takeOut(*item.children, id, taken);
            // taken was empty before the call, so if it is set now, the entry came from below this
            // item. Otherwise kids is dropped and the item goes in unchanged, still sharing its
            // children.
            if (taken) {
                out.append(item.copyWith({.children = std::move(kids)}));
                continue;
            }
        }
        out.append(item);
    }
    return out;
}

// Only the lists that lose an entry, or lie above one that does, are rebuilt; nullopt
// when nothing below `items` has `id`.
std::optional<Tree> removeWalk(const Tree& items, const QString& id) {
    std::optional<Tree> out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const SidebarItem& item = items.at(i);
        if (item.id == id) {
            // The first loss starts the new list with the entries before it: removing b from [a,
            // b, c] gives [a] here, and c is appended next. Losing the only entry gives an empty
            // list rather than nullopt, so the folder above keeps an empty list of children.
            if (!out) out = items.mid(0, i);
            continue;
        }
        std::optional<SidebarItem> changed;
        if (item.children) {
            if (auto kids = removeWalk(*item.children, id))
                changed = item.copyWith({.children = std::move(*kids)});
        }
        if (out) {
            out->append(changed ? std::move(*changed) : item);
        } else if (changed) {
            out = items.mid(0, i);
            out->append(std::move(*changed));
        }
    }
    return out;
}

}  // namespace

// The result points into the tree's own data, so it may be used only while that tree lives and is
// not modified.
const SidebarItem* find(const Tree& items, const QString& id) {
    for (const SidebarItem& item : items) {
        if (item.id == id) return &item;
        if (item.children) {
            if (const SidebarItem* found = find(*item.children, id)) return found;
        }
    }
    return nullptr;
}

Tree update(const Tree& items, const QString& id, const ItemUpdate& change) {
    return updateWalk(items, id, change).value_or(items);
}

Tree remove(const Tree& items, const QString& id) {
    return removeWalk(items, id).value_or(items);
}

Tree duplicate(const Tree& items, const QString& id) {
    Tree out;
    out.reserve(items.size() + 1);
    for (const SidebarItem& item : items) {
        out.append(item);
        // Entries below a match are not searched for further matches, and since the loop reads
        // items, the new copy is not visited either.
        if (item.id == id) {
            const QString copyName = item.name + QStringLiteral(" Copy");
            SidebarItem copy = copyWithFreshIds(item).copyWith({.name = copyName});
            if (item.request)
                copy = copy.copyWith({.request = item.request->copyWith({.name = copyName})});
            out.append(copy);
        } else if (item.children) {
            // Overwrites the entry appended at the top of this pass with one whose children have
            // been processed.
            out.last() = item.copyWith({.children = duplicate(*item.children, id)});
        }
    }
    return out;
}

std::optional<Tree> move(const Tree& items, const QString& id,
                         const std::optional<QString>& targetFolderId) {
    std::optional<SidebarItem> taken;
    Tree remaining = takeOut(items, id, taken);
    if (!taken) return std::nullopt;
    if (!targetFolderId) {
        remaining.append(*taken);
        return remaining;
    }
    // The target must still be a folder once the entry is out: not the entry itself,
    // nothing inside it, not a request, not gone. Otherwise the entry would be lost.
    const SidebarItem* target = find(remaining, *targetFolderId);
    if (!target || !target->isFolder()) return std::nullopt;
    return update(remaining, *targetFolderId, [&](const SidebarItem& folder) {
        // update reaches every entry with this id, while the check above saw only the first, so
        // one that is not a folder must pass through unchanged.
        if (!folder.isFolder()) return folder;
        Tree kids = folder.children.value_or(Tree());
        kids.append(*taken);
        return folder.copyWith({.children = std::move(kids), .isExpanded = true});
    });
}

Tree rename(const Tree& items, const QString& id, const QString& newName) {
    return update(items, id, [&](const SidebarItem& item) {
        SidebarItem renamed = item.copyWith({.name = newName});
        // A folder that carries a request leaves that request's name alone.
        if (!item.isFolder() && item.request)
            renamed = renamed.copyWith({.request = item.request->copyWith({.name = newName})});
        return renamed;
    });
}

Tree toggleExpansion(const Tree& items, const QString& id) {
    return update(items, id, [](const SidebarItem& item) {
        return item.copyWith({.isExpanded = !item.isExpanded});
    });
}

Tree replaceRequest(const Tree& items, const QString& id, const RequestModel& request) {
    return update(items, id, [&](const SidebarItem& item) {
        return item.copyWith({.request = request.copyWith({.name = item.name})});
    });
}

// An entry without a list of children gets none in the copy, while an empty list stays an empty
// list.
SidebarItem copyWithFreshIds(const SidebarItem& item) {
    SidebarItem copy = item.copyWith({.id = identifiers::newId() + QStringLiteral("_copy")});
    if (item.children) {
        Tree kids;
        kids.reserve(item.children->size());
        for (const SidebarItem& child : *item.children) kids.append(copyWithFreshIds(child));
        copy = copy.copyWith({.children = std::move(kids)});
    }
    return copy;
}

bool usesAnyId(const Tree& items, const QStringList& ids) {
    // Searches the tree once per id and stops at the first hit; an empty list of ids gives false.
    for (const QString& id : ids)
        if (find(items, id)) return true;
    return false;
}

qsizetype count(const Tree& items) {
    // This level is counted first, then each list below it: a request beside a folder of three
    // requests gives 2 + 3 = 5.
    qsizetype n = items.size();
    for (const SidebarItem& item : items)
        if (item.children) n += count(*item.children);
    return n;
}

Tree mapRequests(const Tree& items,
                 const std::function<RequestModel(const RequestModel&)>& change) {
    Tree out;
    bool changed = false;
    out.reserve(items.size());
    for (const SidebarItem& item : items) {
        SidebarItem next = item;
        if (item.request) {
            RequestModel request = change(*item.request);
            if (!(request == *item.request)) {
                next.request = std::move(request);
                changed = true;
            }
        }
        if (item.children) {
            Tree children = mapRequests(*item.children, change);
            if (!children.isSharedWith(*item.children)) {
                next.children = std::move(children);
                changed = true;
            }
        }
        out.append(std::move(next));
    }
    return changed ? out : items;
}

namespace {

std::optional<Place> locateIn(const Tree& items, const QString& id,
                              const std::optional<QString>& folderId) {
    for (qsizetype i = 0; i < items.size(); ++i) {
        const SidebarItem& item = items.at(i);
        if (item.id == id) return Place{folderId, i};
        if (item.children) {
            if (std::optional<Place> found = locateIn(*item.children, id, item.id)) return found;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Place> locate(const Tree& items, const QString& id) {
    return locateIn(items, id, std::nullopt);
}

Tree insertAt(const Tree& items, const Place& place, const SidebarItem& item) {
    const auto into = [&](Tree list) {
        list.insert(std::clamp<qsizetype>(place.index, 0, list.size()), item);
        return list;
    };
    if (place.folderId) {
        const SidebarItem* folder = find(items, *place.folderId);
        if (folder && folder->isFolder()) {
            return update(items, *place.folderId, [&](const SidebarItem& f) {
                return f.copyWith(
                    {.children = into(f.children.value_or(Tree())), .isExpanded = true});
            });
        }
        Tree out = items;
        out.append(item);
        return out;
    }
    return into(items);
}

qsizetype countRequests(const SidebarItem& item) {
    qsizetype n = item.isFolder() ? 0 : 1;
    if (item.children)
        for (const SidebarItem& child : *item.children) n += countRequests(child);
    return n;
}

}  // namespace saved_tree
