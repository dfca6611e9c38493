#pragma once

#include "runner/run_records.h"

#include "models/folder_settings.h"
#include "models/sidebar_item.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Plans for a run, from the saved tree: the requests under a folder, depth first in the
// tree's order, each with the chain of folders above it (and the workspace root's
// settings) applied as the window applies them when it sends (scripting/folder_chain).
namespace run_plan {

// The requests under the folder `folderId` of `tree` (empty: the whole tree, named
// `rootName`), the folders above it included in each chain. Nullopt when no folder has
// that id.
[[nodiscard]] std::optional<RunPlan> forFolder(const QList<SidebarItem>& tree,
                                               const QString& folderId,
                                               const QString& rootName = {},
                                               const FolderSettings& root = {});

// The folder a path of names leads to ("Billing API/Invoices"; names compared exactly).
// Null when none does.
[[nodiscard]] const SidebarItem* findPath(const QList<SidebarItem>& tree, const QString& path);

// Only the items whose ids are in `include`, in their order.
[[nodiscard]] RunPlan only(RunPlan plan, const QSet<QString>& include);

// Only the items under a folder named one of `folders` (at any depth, or directly a
// request so named), in their order: newman's --folder. `missing` gets the names that
// matched nothing.
[[nodiscard]] RunPlan onlyFolders(RunPlan plan, const QStringList& folders,
                                  QStringList* missing = nullptr);

}  // namespace run_plan
