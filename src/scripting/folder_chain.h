#pragma once

#include "models/folder_settings.h"
#include "models/request_model.h"
#include "models/sidebar_item.h"
#include "scripting/script_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What the folders above a saved request (and the workspace root above them) add to it
// when it is sent: their headers and auth, their scripts around its own, their collection
// variables. Pure functions, so the window and a collection runner apply them alike.
namespace folder_chain {

// The folders holding the entry `id`, outermost first (the entry itself left out); empty
// for an entry at the top level or an unknown id.
[[nodiscard]] QList<SidebarItem> ancestors(const QList<SidebarItem>& tree, const QString& id);

struct Applied {
    // The request with the inherited headers (the request's own rows win, a row it
    // switched off included; names compared without case) and, for "Inherit from Parent", the
    // nearest folder's auth (or the root's; no auth when none has one).
    RequestModel request;
    // Root, then each folder from the outside in, then the request's own; empty scripts
    // left out. Labels say whose each is: "Before Request (folder Users)".
    QList<ScriptSource> beforeScripts;
    QList<ScriptSource> afterScripts;
    // Root's variables overridden by each folder's from the outside in (enabled ones,
    // secrets the run could not open left out).
    QHash<QString, QString> collectionVariables;
    QStringList folderPath;  // the folders' names, outermost first
};

[[nodiscard]] Applied apply(const FolderSettings& root, const QList<SidebarItem>& folders,
                            const RequestModel& request);

// The label of a folder's script ("Before Request (folder Users)"), of the root's
// ("Before Request (workspace)") and of the request's own ("Before Request").
[[nodiscard]] QString label(ScriptEvent event, const QString& folderName);
[[nodiscard]] QString rootLabel(ScriptEvent event);

// Where a script's pm.collectionVariables change goes: a name already defined by a
// folder of the chain (the nearest first) or by the root stays there; a new one goes to
// the outermost folder (the collection), or to the root for a request outside folders.
// Returns the id of the folder to change per name, the empty text for the root.
[[nodiscard]] QHash<QString, QString> owners(const FolderSettings& root,
                                             const QList<SidebarItem>& folders,
                                             const QStringList& names);

// `variables` with the changes of one scope applied: a set value replaces the variable's
// and switches it on, so that it takes effect as the script meant (a secret stays secret,
// sealed when stored), a new one is appended, unset removes it. The window's sends and
// collection runs apply changes alike, so both give the same results.
[[nodiscard]] QList<Variable> applied(QList<Variable> variables, const QHash<QString, QString>& set,
                                      const QStringList& unset);
[[nodiscard]] inline QList<Variable> applied(QList<Variable> variables,
                                             const ScriptVariableChanges& changes) {
    return applied(std::move(variables), changes.set, changes.unset);
}

}  // namespace folder_chain
