/*
 * Loads the workspace from the preferences store and writes it back as JSON. On load each key is
 * read on its own: text that cannot be used is copied aside and turned into a warning, so trouble
 * with one key does not stop the others. A store goes the other way: it captures a snapshot by
 * value and hands over a function that encodes it later, off the calling thread. The encoders are
 * static and take the sealer as an argument, so they depend on no member state.
 */
#include "services/workspace_store.h"

#include "models/identifiers.h"
#include "models/json_linear_parse.h"
#include "models/json_read_error.h"
#include "models/sample_endpoints.h"
#include "models/saved_tree.h"
#include "models/secret_sealer.h"
#include "services/preferences_store.h"
#include "services/saved_tree_reader.h"

#include <nlohmann/json.hpp>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

// Takes an object as well as an array (the open tabs are an object). The replace handler writes
// U+FFFD for invalid UTF-8, where the default would throw in the middle of a store.
QByteArray encodeArray(const Json& array) {
    const std::string text = array.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Reads a stored array. Throws JsonReadError when the text as a whole is unreadable (not
// JSON, not an array); an element that cannot be read is left out and described in
// `skipped`, and so is an entry deep in the tree, so one bad entry costs only itself.
template <typename Item>
QList<Item> readArray(const QByteArray& text, const SecretSealer& sealer, QStringList& skipped) {
    // Only the saved tree has a fast reader. When it gives nothing, the same text goes through the
    // general path below, which is the one that fills `skipped` and says what is wrong.
    if constexpr (std::is_same_v<Item, SidebarItem>) {
        if (auto fast = readSavedTreeFast(text, sealer)) return std::move(*fast);
    }
    std::optional<Json> parsed = json_linear_parse::parse(text.constBegin(), text.constEnd());
    if (!parsed) throw JsonReadError(QString(), QStringLiteral("not valid JSON"));
    Json doc = std::move(*parsed);
    if (!doc.is_array()) throw JsonReadError(QString(), QStringLiteral("expected an array"));
    QList<Item> out;
    out.reserve(static_cast<qsizetype>(doc.size()));
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const QString path = json_read::index(QString(), i);
        try {
            if constexpr (std::is_same_v<Item, SidebarItem>)
                out.append(SidebarItem::fromJson(doc[i], sealer, path, 1, &skipped));
            else
                out.append(Item::fromJson(doc[i], sealer, path));
        } catch (const JsonReadError& e) {
            // The description is made from the element itself, so it has to come before the
            // element is cleared below.
            skipped.append(json_read::describeUnreadable(doc[i], e.message(), path));
        }
        // The element's tree is no longer needed: free it as we go, so the peak is one
        // parsed document plus the records, not both in full.
        doc[i] = nullptr;
    }
    return out;
}

}  // namespace

WorkspaceStore::WorkspaceStore(PreferencesStore& prefs, const SecretSealer& sealer)
    : _prefs(prefs), _sealer(sealer) {}

WorkspaceStore::Loaded WorkspaceStore::load() {
    Loaded loaded;
    _prefs.removeStrayTemporaries();
    // Unreadable text is copied aside before anything could store over it: a text with
    // entries left out is replaced by the next store, so it is kept too.
    auto read = [&](const QString& key, const QString& what, auto& target) -> bool {
        const std::optional<QByteArray> text = _prefs.readText(key);
        // No text counts as success: the target stays empty and the caller goes on, which is how a
        // first run reaches the sample folder.
        if (!text) return true;
        QStringList skipped;
        // Makes the copy as a side effect, so it is called only on the two paths that need one,
        // and at most once for a key.
        auto keptIn = [&]() -> QString {
            const QString copy = _prefs.keepAside(key);
            if (!copy.isEmpty()) loaded.keptCopies.append(copy);
            return copy.isEmpty()
                       ? QStringLiteral("the file was left as it is: ") + _prefs.textPath(key)
                       : QStringLiteral("a copy was kept in ") + copy;
        };
        try {
            // If this throws, the assignment has not happened and `target` is still empty.
            target = readArray<typename std::decay_t<decltype(target)>::value_type>(*text, _sealer,
                                                                                    skipped);
        } catch (const JsonReadError& e) {
            loaded.warnings.append(what + QStringLiteral(" could not be read (") + e.message() +
                                   QStringLiteral("); ") + keptIn());
            return false;
        }
        if (!skipped.isEmpty()) {
            const QString count =
                skipped.size() == 1
                    ? QStringLiteral("1 entry could not be read and was left out")
                    : QStringLiteral("%1 entries could not be read and were left out")
                          .arg(skipped.size());
            // A screenful of names is enough to find them; the copy holds them all.
            QStringList shown = skipped.mid(0, 10);
            // With 13 entries left out, ten are listed and then "and 3 more".
            if (skipped.size() > 10)
                shown.append(QStringLiteral("and %1 more").arg(skipped.size() - 10));
            loaded.warnings.append(what + QStringLiteral(": ") + count + QStringLiteral(" (") +
                                   keptIn() + QStringLiteral("):\n") + shown.join(u'\n'));
        }
        return true;
    };

    // The order of the two tests matters: after a failed read the list is empty and would look
    // like a first run, and seeding it would store over the text that could not be read.
    if (read(kSavedKey, QStringLiteral("Saved requests"), loaded.savedItems) &&
        !hasSampleFolder(loaded.savedItems)) {
        loaded.savedItems.append(sampleFolder(loaded.savedItems));
        storeSavedItems(loaded.savedItems);
    }
    read(kHistoryKey, QStringLiteral("History"), loaded.history);
    // Open tabs are all or nothing: decodeOpenTabs() throws at the first bad tab, so there is no
    // list of skipped entries here and one fault drops the whole set.
    if (const std::optional<QByteArray> text = _prefs.readText(kOpenTabsKey)) {
        try {
            loaded.openTabs = decodeOpenTabs(*text, _sealer);
        } catch (const JsonReadError& e) {
            const QString copy = _prefs.keepAside(kOpenTabsKey);
            if (!copy.isEmpty()) loaded.keptCopies.append(copy);
            loaded.warnings.append(QStringLiteral("Open tabs could not be read (") + e.message() +
                                   QStringLiteral("); ") +
                                   (copy.isEmpty()
                                        ? QStringLiteral("the file was left as it is: ") +
                                              _prefs.textPath(kOpenTabsKey)
                                        : QStringLiteral("a copy was kept in ") + copy));
        }
    }
    // A key fetched in the background may have come while the rest was read: what it
    // opens is opened now. While it is still on its way, the holder opens them when it
    // comes, and nothing is said yet.
    if (!_sealer.keyPending() && hasLockedPasswords(loaded.savedItems, loaded.history)) {
        const auto open = [this](const RequestModel& r) {
            return r.hasLockedSecrets() ? r.withSecretsOpened(_sealer) : r;
        };
        loaded.savedItems = saved_tree::mapRequests(loaded.savedItems, open);
        for (HistoryItem& entry : loaded.history) entry.request = open(entry.request);
    }
    // Asked again because the step above may have opened everything; the warning is for what is
    // still locked after it.
    if (!_sealer.keyPending() && hasLockedPasswords(loaded.savedItems, loaded.history))
        loaded.warnings.append(
            QStringLiteral("Saved passwords could not be unlocked; they are kept unchanged"));
#ifdef __GLIBC__
    // Reading freed many small blocks; hand the pages back rather than keep them for
    // allocations that a finished load will not make.
    malloc_trim(0);
#endif
    return loaded;
}

// Walks folders to any depth. The recursive call passes an empty history, so history is searched
// once, at the outermost call.
bool WorkspaceStore::hasLockedPasswords(const QList<SidebarItem>& items,
                                        const QList<HistoryItem>& history) {
    for (const HistoryItem& entry : history)
        if (entry.request.lockedPassword) return true;
    for (const SidebarItem& item : items) {
        if (item.request && item.request->lockedPassword) return true;
        if (item.children && hasLockedPasswords(*item.children, {})) return true;
    }
    return false;
}

// Does not descend into folders or look at the item's type. The name test is case-sensitive and
// matches part of a name, so "My Samples" also prevents seeding; it is also what recognises a
// sample folder that was given fresh identifiers.
bool WorkspaceStore::hasSampleFolder(const QList<SidebarItem>& items) {
    for (const SidebarItem& item : items)
        if (item.id == kSampleFolderId || item.name.contains(QStringLiteral("Sample"))) return true;
    return false;
}

SidebarItem WorkspaceStore::sampleFolder(const QList<SidebarItem>& existing) {
    struct Sample {
        const char* name;
        const char* method;
        samples::Endpoint endpoint;
    };
    // The entry with a null name gets its label below, from the host that catFactHost() returns at
    // run time.
    const Sample table[] = {
        {"GET Post Details (JSONPlaceholder)", "GET", samples::Endpoint::postsItem},
        {"POST Create Post (JSONPlaceholder)", "POST", samples::Endpoint::posts},
        {"GET Product Info (DummyJSON)", "GET", samples::Endpoint::product},
        {nullptr, "GET", samples::Endpoint::catFact},
        {"GET Crypto Price (CoinGecko)", "GET", samples::Endpoint::cryptoPrice},
        {"GET Weather (Open-Meteo)", "GET", samples::Endpoint::weather},
    };
    // Index 0 is the folder and 1 to 6 are the requests, so child `i` takes entry i + 1: the first
    // one gets "sample_1". The rows of `table`, the identifiers here and the loop below must
    // change together.
    QStringList fixedIds{kSampleFolderId};
    for (int i = 1; i <= 6; ++i) fixedIds.append(QStringLiteral("sample_%1").arg(i));
    // One clash moves the folder and all six requests to new identifiers together, so the set is
    // never half fixed and half new.
    const bool freshIds = saved_tree::usesAnyId(existing, fixedIds);

    QList<SidebarItem> children;
    for (int i = 0; i < 6; ++i) {
        const Sample& s = table[i];
        const QString name = s.name
                                 ? QString::fromUtf8(s.name)
                                 : QStringLiteral("GET Cat Fact (") + samples::catFactHost() + u')';
        RequestModel request = samples::request(s.endpoint, QString::fromLatin1(s.method),
                                                s.endpoint == samples::Endpoint::posts
                                                    ? std::optional(samples::seededPostBody())
                                                    : std::nullopt);
        request.name = name;
        children.append(SidebarItem{.id = freshIds ? identifiers::newId() : fixedIds.at(i + 1),
                                    .name = name,
                                    .type = SidebarItemType::request,
                                    .request = request});
    }
    return SidebarItem{.id = freshIds ? identifiers::newId() : kSampleFolderId,
                       .name = QStringLiteral("🌟 Public Sample APIs"),
                       .type = SidebarItemType::folder,
                       .children = children,
                       .isExpanded = true};
}

QByteArray WorkspaceStore::encodeSavedItems(const QList<SidebarItem>& items,
                                            const SecretSealer& sealer) {
    Json array = Json::array();
    for (const SidebarItem& item : items) array.push_back(item.toJson(sealer));
    return encodeArray(array);
}

QByteArray WorkspaceStore::encodeHistory(const QList<HistoryItem>& items,
                                         const SecretSealer& sealer) {
    Json array = Json::array();
    for (const HistoryItem& item : items) array.push_back(item.toJson(sealer));
    return encodeArray(array);
}

// An absent link or origin is written as null, and decodeOpenTabs() reads null and a missing
// member alike. `active` counts within the stored tabs, not within the tabs on screen.
QByteArray WorkspaceStore::encodeOpenTabs(const OpenTabs& tabs, const SecretSealer& sealer) {
    Json array = Json::array();
    for (const StoredTab& tab : tabs.tabs) {
        Json entry = Json::object();
        entry["request"] = tab.request.toJson(sealer);
        entry["savedItemId"] =
            tab.savedItemId ? Json(tab.savedItemId->toStdString()) : Json(nullptr);
        entry["origin"] = tab.origin ? tab.origin->toJson(sealer) : Json(nullptr);
        array.push_back(std::move(entry));
    }
    Json doc = Json::object();
    doc["active"] = tabs.active;
    doc["tabs"] = std::move(array);
    return encodeArray(doc);
}

// Strict about what a tab cannot do without, lenient about the rest: a missing request throws,
// while a saved item id that is not a string is taken as no link. An origin that is present and
// not null must be readable, or the whole text is refused.
WorkspaceStore::OpenTabs WorkspaceStore::decodeOpenTabs(const QByteArray& text,
                                                        const SecretSealer& sealer) {
    const std::optional<Json> parsed = json_linear_parse::parse(text.constBegin(), text.constEnd());
    if (!parsed) throw JsonReadError(QString(), QStringLiteral("not valid JSON"));
    const Json& doc = *parsed;
    if (!doc.is_object()) throw JsonReadError(QString(), QStringLiteral("expected an object"));
    const auto tabs = doc.find("tabs");
    if (tabs == doc.end() || !tabs->is_array())
        throw JsonReadError(QStringLiteral("tabs"), QStringLiteral("expected an array"));
    OpenTabs out;
    // Without an integer here the first tab, index 0, stays active.
    if (const auto active = doc.find("active"); active != doc.end() && active->is_number_integer())
        out.active = active->get<qsizetype>();
    for (std::size_t i = 0; i < tabs->size(); ++i) {
        const Json& entry = (*tabs)[i];
        const QString path = json_read::index(QStringLiteral("tabs"), i);
        json_read::requireObject(entry, path);
        StoredTab tab;
        const auto request = entry.find("request");
        if (request == entry.end())
            throw JsonReadError(path + QStringLiteral(".request"), QStringLiteral("missing"));
        tab.request = RequestModel::fromJson(*request, sealer, path + QStringLiteral(".request"));
        if (const auto id = entry.find("savedItemId"); id != entry.end() && id->is_string())
            tab.savedItemId = QString::fromStdString(id->get<std::string>());
        if (const auto origin = entry.find("origin"); origin != entry.end() && !origin->is_null())
            tab.origin = RequestModel::fromJson(*origin, sealer, path + QStringLiteral(".origin"));
        out.tabs.append(std::move(tab));
    }
    return out;
}

void WorkspaceStore::storeOpenTabs(const QList<RequestTab>& tabs, qsizetype active) {
    // Made here from shared values (no request is copied); encoded and sealed on the
    // writer thread.
    OpenTabs snapshot;
    snapshot.active = 0;
    snapshot.tabs.reserve(tabs.size());
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        const RequestTab& tab = tabs.at(i);
        // A runner tab's results end with the session; the tab before it stands in as the
        // active one.
        if (i == active) snapshot.active = std::max<qsizetype>(0, snapshot.tabs.size() - 1);
        if (tab.isRunner) continue;
        // Indices count stored tabs, since runner tabs are dropped. For request, runner, request:
        // active 2 is stored as 1, and active 1, the runner, as 0. A runner in first place also
        // gives 0, because the lower bound catches the -1.
        if (i == active) snapshot.active = snapshot.tabs.size();
        snapshot.tabs.append(
            StoredTab{.request = tab.request,
                      .savedItemId = tab.savedItemId,
                      .origin = tab.modified ? std::optional(tab.origin) : std::nullopt});
    }
    // A plain pointer is captured rather than `this`, so the queued function needs the sealer but
    // not this object.
    const SecretSealer* sealer = &_sealer;
    _prefs.writeText(kOpenTabsKey,
                     [snapshot, sealer] { return encodeOpenTabs(snapshot, *sealer); });
}

// The list is captured by value: QList shares its data until one side changes, so edits made after
// this call do not reach the write already queued.
void WorkspaceStore::storeSavedItems(const QList<SidebarItem>& items) {
    const SecretSealer* sealer = &_sealer;
    _prefs.writeText(kSavedKey, [items, sealer] { return encodeSavedItems(items, *sealer); });
}

void WorkspaceStore::storeHistory(const QList<HistoryItem>& items) {
    const SecretSealer* sealer = &_sealer;
    _prefs.writeText(kHistoryKey, [items, sealer] { return encodeHistory(items, *sealer); });
}

void WorkspaceStore::waitForWrites() {
    _prefs.waitForWrites();
}
