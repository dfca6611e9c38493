/*
 * Works out what a request inherits from the folders above it and from the workspace root, and
 * where a script's variable changes belong. ancestors gives the chain of folders outermost first,
 * and apply and owners expect that order: settings are laid from the root inwards so that nearer
 * ones override, while the searches for auth and for a variable's owner run from the innermost
 * folder outwards. owners picks the scope for each changed name, and applied makes the change in
 * one scope's list.
 */
#include "scripting/folder_chain.h"

#include "models/request_auth.h"

namespace folder_chain {

namespace {

// Depth-first search in which `path` holds the folders entered so far. A folder is appended before
// its children are searched and removed when they do not hold the id, so a failed search leaves
// `path` as it was.
bool findPath(const QList<SidebarItem>& items, const QString& id, QList<SidebarItem>& path) {
    for (const SidebarItem& item : items) {
        if (item.id == id) return true;
        if (!item.children) continue;
        path.append(item);
        if (findPath(*item.children, id, path)) return true;
        path.removeLast();
    }
    return false;
}

bool containsName(const QList<OrderedMap::Entry>& list, const QString& name) {
    return std::any_of(list.cbegin(), list.cend(), [&](const OrderedMap::Entry& e) {
        return e.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// `inherited` with `more` laid over it: a name already there takes the new value in place.
void layHeaders(QList<OrderedMap::Entry>& inherited, const OrderedMap& more) {
    for (const OrderedMap::Entry& e : more) {
        auto it = std::find_if(inherited.begin(), inherited.end(), [&](const OrderedMap::Entry& x) {
            return x.first.compare(e.first, Qt::CaseInsensitive) == 0;
        });
        // A root header X-A: 1 followed by a folder's x-a: 2 gives X-A: 2, in the root's position
        // and spelling.
        if (it != inherited.end())
            it->second = e.second;
        else
            inherited.append(e);
    }
}

void layVariables(QHash<QString, QString>& values, const QList<Variable>& variables) {
    // A skipped variable does not hide an outer one: if the root has host = a and a folder has
    // host = b switched off, host stays a.
    for (const Variable& v : variables)
        if (v.enabled && !v.lockedValue) values.insert(v.name, v.value);
}

// Switched-off variables count too, so a change goes to where the name already stands, and applied
// then switches it on.
bool defines(const QList<Variable>& variables, const QString& name) {
    return std::any_of(variables.cbegin(), variables.cend(),
                       [&](const Variable& v) { return v.name == name; });
}

}  // namespace

QList<SidebarItem> ancestors(const QList<SidebarItem>& tree, const QString& id) {
    QList<SidebarItem> path;
    if (!findPath(tree, id, path)) return {};
    return path;
}

QString label(ScriptEvent event, const QString& folderName) {
    return scriptEventTitle(event) + QStringLiteral(" (folder ") + folderName + QStringLiteral(")");
}

QString rootLabel(ScriptEvent event) {
    return scriptEventTitle(event) + QStringLiteral(" (workspace)");
}

// Every entry of `folders` must carry settings, since they are dereferenced directly.
Applied apply(const FolderSettings& root, const QList<SidebarItem>& folders,
              const RequestModel& request) {
    Applied a;
    auto addScripts = [&](const FolderSettings& s, const QString& before, const QString& after) {
        if (!s.preRequestScript.trimmed().isEmpty())
            a.beforeScripts.append(ScriptSource{before, s.preRequestScript});
        if (!s.testScript.trimmed().isEmpty())
            a.afterScripts.append(ScriptSource{after, s.testScript});
    };
    addScripts(root, rootLabel(ScriptEvent::beforeRequest), rootLabel(ScriptEvent::afterResponse));
    QList<OrderedMap::Entry> inherited;
    layHeaders(inherited, root.sentHeaders());
    layVariables(a.collectionVariables, root.variables);
    for (const SidebarItem& folder : folders) {
        addScripts(*folder.settings, label(ScriptEvent::beforeRequest, folder.name),
                   label(ScriptEvent::afterResponse, folder.name));
        layHeaders(inherited, folder.settings->sentHeaders());
        layVariables(a.collectionVariables, folder.settings->variables);
        a.folderPath.append(folder.name);
    }
    addScripts(FolderSettings{.preRequestScript = request.preRequestScript,
                              .testScript = request.testScript},
               scriptEventTitle(ScriptEvent::beforeRequest),
               scriptEventTitle(ScriptEvent::afterResponse));

    RequestModel r = request;
    if (!inherited.isEmpty()) {
        // The request's own rows win, also a row it switched off: the user switched that
        // header off for this request.
        QList<OrderedMap::Entry> entries;
        for (const OrderedMap::Entry& e : inherited)
            if (!containsName(request.headers.entries(), e.first)) entries.append(e);
        entries.append(request.headers.entries());
        r.headers = OrderedMap::fromEntries(std::move(entries));
    }
    if (r.authType == request_auth::kInherit) {
        const FolderSettings* from = nullptr;
        // The innermost folder with auth wins: if the first and third of three folders have it, i
        // starts at 2 and the loop ends there. The root is asked only after all folders, and a
        // default request supplies the auth when none is found.
        for (qsizetype i = folders.size() - 1; i >= 0 && !from; --i)
            if (folders.at(i).settings->hasAuth()) from = &*folders.at(i).settings;
        if (!from && root.hasAuth()) from = &root;
        r = from ? request_auth::withAuthOf(r, from->auth)
                 : request_auth::withAuthOf(r, RequestModel{});
    }
    a.request = std::move(r);
    return a;
}

QHash<QString, QString> owners(const FolderSettings& root, const QList<SidebarItem>& folders,
                               const QStringList& names) {
    QHash<QString, QString> out;
    for (const QString& name : names) {
        std::optional<QString> owner;
        for (qsizetype i = folders.size() - 1; i >= 0 && !owner; --i)
            if (defines(folders.at(i).settings->variables, name)) owner = folders.at(i).id;
        // The empty text is a real answer here, the root, so only an unset owner means that the
        // name has not been found.
        if (!owner && defines(root.variables, name)) owner = QString();
        if (!owner) owner = folders.isEmpty() ? QString() : folders.first().id;
        out.insert(name, *owner);
    }
    return out;
}

QList<Variable> applied(QList<Variable> list, const QHash<QString, QString>& set,
                        const QStringList& unset) {
    // Removal runs first, so a name in both `unset` and `set` ends up set, as a new variable at
    // the end of the list.
    for (const QString& name : unset)
        list.removeIf([&](const Variable& v) { return v.name == name; });
    for (auto it = set.begin(); it != set.end(); ++it) {
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const Variable& v) { return v.name == it.key(); });
        if (found != list.end()) {
            found->value = it.value();
            // The locked value has to go as well: layVariables skips a variable that still has
            // one, and the new value would have no effect.
            found->lockedValue.reset();
            found->enabled = true;
        } else {
            list.append(Variable{.name = it.key(), .value = it.value()});
        }
    }
    return list;
}

}  // namespace folder_chain
