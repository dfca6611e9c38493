/*
 * Builds the list of requests to run from the saved tree and narrows it by id or by name.
 * forFolder() finds the start folder with chainTo() and walks down from it with collect(), which
 * calls itemFor() for each request to merge in what the folders above add. During the walk a chain
 * of folder pointers and a path of names are shared and changed in place. The chain decides which
 * settings apply, while the path is what reports and name filters see. The filters take a finished
 * plan by value and return the reduced copy.
 */
#include "runner/run_plan.h"

#include "scripting/folder_chain.h"

#include <algorithm>

namespace run_plan {

namespace {

// The request with what its folders (and the root above them) add, outermost first.
RunItem itemFor(const SidebarItem& entry, const QList<const SidebarItem*>& chain,
                const QStringList& path, const FolderSettings& root) {
    // The chain holds pointers into the tree; apply() is given a list of folder copies. The caller
    // must have checked that entry.request is set, as it is dereferenced here.
    QList<SidebarItem> folders;
    folders.reserve(chain.size());
    for (const SidebarItem* folder : chain) folders.append(*folder);
    folder_chain::Applied applied = folder_chain::apply(root, folders, *entry.request);
    return RunItem{.id = entry.id,
                   .name = entry.name,
                   .folderPath = path,
                   .request = std::move(applied.request),
                   .beforeScripts = std::move(applied.beforeScripts),
                   .afterScripts = std::move(applied.afterScripts),
                   .collectionVariables = std::move(applied.collectionVariables)};
}

// Walks depth first, pushing a folder before its children and popping it after, so both lists are
// back as they came on return. For A holding r1 and B, B holding r2, and r3 beside A, the paths
// are [A], [A, B] and []. An entry that is neither a folder nor has a request is passed over.
void collect(const QList<SidebarItem>& items, QList<const SidebarItem*>& chain, QStringList& path,
             const FolderSettings& root, QList<RunItem>& out) {
    for (const SidebarItem& entry : items) {
        if (entry.isFolder()) {
            chain.append(&entry);
            path.append(entry.name);
            if (entry.children) collect(*entry.children, chain, path, root, out);
            path.removeLast();
            chain.removeLast();
        } else if (entry.request) {
            out.append(itemFor(entry, chain, path, root));
        }
    }
}

// The folders from the top of `items` down to the one with `id`, that one included.
bool chainTo(const QList<SidebarItem>& items, const QString& id, QList<const SidebarItem*>& chain) {
    for (const SidebarItem& entry : items) {
        if (!entry.isFolder()) continue;
        chain.append(&entry);
        // Returning before the removeLast() below is what leaves the full chain for the caller. On
        // failure each level takes its own folder off again, so the chain ends unchanged.
        if (entry.id == id) return true;
        if (entry.children && chainTo(*entry.children, id, chain)) return true;
        chain.removeLast();
    }
    return false;
}

}  // namespace

std::optional<RunPlan> forFolder(const QList<SidebarItem>& tree, const QString& folderId,
                                 const QString& rootName, const FolderSettings& root) {
    RunPlan plan;
    QList<const SidebarItem*> chain;
    QStringList path;
    if (folderId.isEmpty()) {
        plan.name = rootName;
        collect(tree, chain, path, root, plan.items);
        return plan;
    }
    if (!chainTo(tree, folderId, chain)) return std::nullopt;
    // Never empty here: chainTo() returns true just after appending a match.
    const SidebarItem* folder = chain.last();
    plan.name = folder->name;
    // The run's folder itself is the root of the names shown: its path starts below it.
    if (folder->children) collect(*folder->children, chain, path, root, plan.items);
    return plan;
}

const SidebarItem* findPath(const QList<SidebarItem>& tree, const QString& path) {
    // Empty parts are skipped, so /a//b/ means the same as a/b. A folder whose own name contains a
    // slash cannot be reached.
    const QStringList names = path.split(u'/', Qt::SkipEmptyParts);
    if (names.isEmpty()) return nullptr;
    const QList<SidebarItem>* level = &tree;
    const SidebarItem* found = nullptr;
    for (const QString& name : names) {
        if (!level) return nullptr;
        // Among siblings of the same name the first is taken, and the search does not go back to
        // try another if the rest of the path is missing below it.
        const auto it = std::find_if(level->cbegin(), level->cend(), [&](const SidebarItem& e) {
            return e.isFolder() && e.name == name;
        });
        if (it == level->cend()) return nullptr;
        // Points into the caller's tree, so the result is good for as long as that tree lives
        // unchanged.
        found = &*it;
        level = found->children ? &*found->children : nullptr;
    }
    return found;
}

RunPlan only(RunPlan plan, const QSet<QString>& include) {
    plan.items.removeIf([&](const RunItem& item) { return !include.contains(item.id); });
    return plan;
}

RunPlan onlyFolders(RunPlan plan, const QStringList& folders, QStringList* missing) {
    QSet<QString> matched;
    // True removes the item. Names are compared whole, with the folders below the run's root and
    // with the request's own name.
    plan.items.removeIf([&](const RunItem& item) {
        for (const QString& folder : folders) {
            if (item.folderPath.contains(folder) || item.name == folder) {
                matched.insert(folder);
                return false;
            }
        }
        return true;
    });
    if (missing) {
        for (const QString& folder : folders) {
            if (!matched.contains(folder)) missing->append(folder);
        }
    }
    return plan;
}

}  // namespace run_plan
