#include "providers/request_provider.h"

#include "models/identifiers.h"
#include "models/json_read_error.h"
#include "models/sample_endpoints.h"
#include "services/http_client.h"
#include "services/preferences_store.h"

#include <QPointer>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

const QString kSampleFolderId = QStringLiteral("sample_collection");
const QString kCancelledMessage = QStringLiteral("Request cancelled by user");

RequestModel defaultRequest() { return samples::request(samples::Endpoint::postsItem); }

QByteArray encodeArray(const Json& array) {
    const std::string text = array.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Walks the tree; returns nullopt when nothing below `items` changed, so untouched
// subtrees stay shared with the previous tree.
template <typename Fn>
std::optional<QList<SidebarItem>> rebuild(const QList<SidebarItem>& items, Fn&& perItem) {
    std::optional<QList<SidebarItem>> out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        std::optional<SidebarItem> replaced = perItem(items.at(i));
        if (replaced) {
            if (!out) out = items;
            (*out)[i] = std::move(*replaced);
        }
    }
    return out;
}

std::optional<QList<SidebarItem>> updateWalk(const QList<SidebarItem>& items, const QString& id,
                                             const std::function<SidebarItem(const SidebarItem&)>& update) {
    return rebuild(items, [&](const SidebarItem& item) -> std::optional<SidebarItem> {
        if (item.id == id) return update(item);
        if (item.children) {
            if (auto kids = updateWalk(*item.children, id, update))
                return item.copyWith({.children = std::move(*kids)});
        }
        return std::nullopt;
    });
}

const SidebarItem* findItem(const QList<SidebarItem>& items, const QString& id) {
    for (const SidebarItem& item : items) {
        if (item.id == id) return &item;
        if (item.children) {
            if (const SidebarItem* found = findItem(*item.children, id)) return found;
        }
    }
    return nullptr;
}

// Takes the first entry with `id` out of the tree (at any depth).
QList<SidebarItem> removeRecursive(const QList<SidebarItem>& items, const QString& id,
                                   std::optional<SidebarItem>& taken) {
    QList<SidebarItem> out;
    out.reserve(items.size());
    for (const SidebarItem& item : items) {
        if (!taken && item.id == id) {
            taken = item;
            continue;
        }
        if (!taken && item.children) {
            QList<SidebarItem> kids = removeRecursive(*item.children, id, taken);
            if (taken) {
                out.append(item.copyWith({.children = std::move(kids)}));
                continue;
            }
        }
        out.append(item);
    }
    return out;
}

QList<SidebarItem> insertRecursive(const QList<SidebarItem>& items, const QString& targetId,
                                   const SidebarItem& moved) {
    return updateWalk(items, targetId, [&](const SidebarItem& target) {
               if (!target.isFolder()) return target;
               QList<SidebarItem> kids = target.children.value_or(QList<SidebarItem>());
               kids.append(moved);
               return target.copyWith({.children = std::move(kids), .isExpanded = true});
           }).value_or(items);
}

// A copy of a subtree in which every entry has a fresh identifier of its own.
SidebarItem copyWithFreshIds(const SidebarItem& item) {
    SidebarItem copy = item.copyWith({.id = identifiers::newId() + QStringLiteral("_copy")});
    if (item.children) {
        QList<SidebarItem> kids;
        kids.reserve(item.children->size());
        for (const SidebarItem& child : *item.children) kids.append(copyWithFreshIds(child));
        copy = copy.copyWith({.children = std::move(kids)});
    }
    return copy;
}

bool usesAnyId(const QList<SidebarItem>& items, const QStringList& ids) {
    for (const QString& id : ids)
        if (findItem(items, id)) return true;
    return false;
}

}  // namespace

RequestProvider::RequestProvider(PreferencesStore& prefs, QObject* parent)
    : QObject(parent), _prefs(prefs) {
    addNewTab();
    _loadFromPrefs();
}

RequestProvider::~RequestProvider() {
    // Exchanges still running end here; their completions find this object gone.
    for (const auto& client : std::as_const(_activeClients)) client->close();
}

const RequestTab& RequestProvider::activeTab() const {
    for (const RequestTab& tab : _tabs)
        if (tab.id == _activeTabId) return tab;
    return _tabs.first();
}

QStringList RequestProvider::takeLoadWarnings() { return std::exchange(_loadWarnings, {}); }

void RequestProvider::_notify() { Q_EMIT changed(); }

void RequestProvider::_updateActiveTab(const Transform& transform) { _updateTabById(_activeTabId, transform); }

void RequestProvider::_updateTabById(const QString& id, const Transform& transform) {
    for (qsizetype i = 0; i < _tabs.size(); ++i) {
        if (_tabs.at(i).id == id) {
            _tabs[i] = transform(_tabs.at(i));
            _notify();
            return;
        }
    }
}

// ---- tabs ------------------------------------------------------------------------------

void RequestProvider::addNewTab() {
    const QString id = identifiers::newId();
    _tabs.append(RequestTab{.id = id, .request = defaultRequest()});
    _activeTabId = id;
    _notify();
}

void RequestProvider::setActiveTab(QString id) {
    for (const RequestTab& tab : std::as_const(_tabs)) {
        if (tab.id == id) {
            _activeTabId = id;
            _notify();
            return;
        }
    }
}

void RequestProvider::closeTab(QString id) {
    if (_tabs.size() <= 1) return;
    qsizetype index = -1;
    for (qsizetype i = 0; i < _tabs.size(); ++i) {
        if (_tabs.at(i).id == id) {
            index = i;
            break;
        }
    }
    if (index < 0) return;
    _tabs.removeAt(index);
    if (_activeTabId == id) _activeTabId = _tabs.at(std::min(index, _tabs.size() - 1)).id;
    _notify();
}

void RequestProvider::loadSample(RequestModel request) {
    _updateActiveTab([&](const RequestTab& tab) {
        return RequestTab{.id = tab.id, .request = request, .isLoading = tab.isLoading};
    });
}

// ---- setters ---------------------------------------------------------------------------

#define BWK_SETTER(NAME, FIELD, TYPE)                                                      \
    void RequestProvider::NAME(const TYPE& value) {                                       \
        _updateActiveTab([&](const RequestTab& tab) {                                     \
            return tab.copyWith({.request = tab.request.copyWith({.FIELD = value})});     \
        });                                                                               \
    }

BWK_SETTER(updateUrl, url, QString)
BWK_SETTER(updateMethod, method, QString)
BWK_SETTER(updateHeaders, headers, OrderedMap)
BWK_SETTER(updateParams, params, OrderedMap)
BWK_SETTER(updateBody, body, QString)
BWK_SETTER(updateBodyContentType, bodyContentType, QString)
BWK_SETTER(updateAuthType, authType, QString)
BWK_SETTER(updateAuthUsername, authUsername, QString)
BWK_SETTER(updateAuthPassword, authPassword, QString)

#undef BWK_SETTER

// ---- exchanges -------------------------------------------------------------------------
//
// Each send is numbered. A completion writes into its tab only while it is that tab's
// newest send, and unregisters only its own client: a cancelled send that reports back
// after the user sent again can neither end the new send's loading state, overwrite its
// result, nor drop or close its client.

void RequestProvider::sendRequest() {
    _updateActiveTab([](const RequestTab& tab) {
        return RequestTab{.id = tab.id,
                          .request = tab.request,
                          .isLoading = true,
                          .savedItemId = tab.savedItemId};
    });
    const QString tabId = activeTab().id;
    const RequestModel sent = activeTab().request;

    auto client = std::make_shared<HttpClient>();
    _activeClients.insert(tabId, client);
    const quint64 sequence = ++_sendSequence;
    _latestSend.insert(tabId, sequence);

    QPointer<RequestProvider> self(this);
    _httpService.sendRequest(sent, client, [self, tabId, sent, client, sequence](ResponseModel r) {
        if (!self) {
            client->close();
            return;
        }
        self->_finishSend(tabId, sent, client, sequence, r);
    });
}

void RequestProvider::_finishSend(const QString& tabId, const RequestModel& sent,
                                  const std::shared_ptr<HttpClient>& client, quint64 sequence,
                                  const ResponseModel& response) {
    if (_latestSend.value(tabId) == sequence) {
        _latestSend.remove(tabId);
        _updateTabById(tabId, [&](const RequestTab& tab) {
            return tab.copyWith({.response = response, .isLoading = false});
        });
    }
    addToHistory(sent, response.statusCode);
    auto registered = _activeClients.find(tabId);
    if (registered != _activeClients.end() && registered.value() == client) _activeClients.erase(registered);
    client->close();
}

void RequestProvider::cancelRequest() {
    auto it = _activeClients.find(_activeTabId);
    if (it == _activeClients.end()) return;
    const std::shared_ptr<HttpClient> client = it.value();
    _activeClients.erase(it);
    client->close();
    _updateActiveTab([](const RequestTab& tab) {
        return tab.copyWith({.isLoading = false, .error = kCancelledMessage});
    });
}

// ---- history ---------------------------------------------------------------------------

void RequestProvider::addToHistory(const RequestModel& request, int statusCode) {
    const QString id = identifiers::newId();
    _history.prepend(HistoryItem{.id = id, .request = request, .timestamp = Timestamp::now(),
                                 .responseStatus = statusCode});
    if (_history.size() > kHistoryLimit) _history.removeLast();
    _saveHistoryToPrefs();
    _notify();
}

void RequestProvider::clearHistory() {
    _history.clear();
    _saveHistoryToPrefs();
    _notify();
}

void RequestProvider::_saveHistoryToPrefs() {
    const QList<HistoryItem> snapshot = _history;
    _prefs.writeText(kHistoryKey, [snapshot] {
        Json array = Json::array();
        for (const HistoryItem& item : snapshot) array.push_back(item.toJson());
        return encodeArray(array);
    });
}

// ---- persistence -----------------------------------------------------------------------

void RequestProvider::_saveToPrefs() {
    const QList<SidebarItem> snapshot = _savedItems;
    _prefs.writeText(kSavedKey, [snapshot] {
        Json array = Json::array();
        for (const SidebarItem& item : snapshot) array.push_back(item.toJson());
        return encodeArray(array);
    });
}

namespace {

template <typename Item>
QList<Item> readArray(const QByteArray& text) {
    Json doc;
    try {
        doc = Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::exception& e) {
        throw JsonReadError(QString(), QStringLiteral("not valid JSON"));
    }
    if (!doc.is_array()) throw JsonReadError(QString(), QStringLiteral("expected an array"));
    QList<Item> out;
    out.reserve(static_cast<qsizetype>(doc.size()));
    for (std::size_t i = 0; i < doc.size(); ++i)
        out.append(Item::fromJson(doc[i], json_read::index(QString(), i)));
    return out;
}

}  // namespace

void RequestProvider::_loadFromPrefs() {
    // Unreadable text is copied aside before anything could store over it, and each key
    // is handled on its own.
    auto load = [this](const QString& key, const QString& what, auto& target) -> bool {
        const std::optional<QByteArray> text = _prefs.readText(key);
        if (!text) return true;
        try {
            target = readArray<typename std::decay_t<decltype(target)>::value_type>(*text);
            return true;
        } catch (const JsonReadError& e) {
            const QString copy = _prefs.keepAside(key);
            _loadWarnings.append(what + QStringLiteral(" could not be read (") + e.message() +
                                 QStringLiteral("); ") +
                                 (copy.isEmpty() ? QStringLiteral("the file was left as it is: ") +
                                                       _prefs.textPath(key)
                                                 : QStringLiteral("a copy was kept in ") + copy));
            return false;
        }
    };

    if (load(kSavedKey, QStringLiteral("Saved requests"), _savedItems)) {
        bool hasSampleFolder = false;
        for (const SidebarItem& item : std::as_const(_savedItems)) {
            if (item.id == kSampleFolderId || item.name.contains(QStringLiteral("Sample"))) {
                hasSampleFolder = true;
                break;
            }
        }
        if (!hasSampleFolder) _seedSampleApis();
    }
    load(kHistoryKey, QStringLiteral("History"), _history);
    _notify();
}

void RequestProvider::_seedSampleApis() {
    struct Sample {
        const char* name;
        const char* method;
        samples::Endpoint endpoint;
    };
    const Sample table[] = {
        {"GET Post Details (JSONPlaceholder)", "GET", samples::Endpoint::postsItem},
        {"POST Create Post (JSONPlaceholder)", "POST", samples::Endpoint::posts},
        {"GET Product Info (DummyJSON)", "GET", samples::Endpoint::product},
        {nullptr, "GET", samples::Endpoint::catFact},
        {"GET Crypto Price (CoinGecko)", "GET", samples::Endpoint::cryptoPrice},
        {"GET Weather (Open-Meteo)", "GET", samples::Endpoint::weather},
    };
    QStringList fixedIds{kSampleFolderId};
    for (int i = 1; i <= 6; ++i) fixedIds.append(QStringLiteral("sample_%1").arg(i));
    // The fixed ids are used only while free: two entries with one id would be renamed,
    // moved and deleted together.
    const bool freshIds = usesAnyId(_savedItems, fixedIds);

    QList<SidebarItem> children;
    for (int i = 0; i < 6; ++i) {
        const Sample& s = table[i];
        const QString name = s.name ? QString::fromUtf8(s.name)
                                    : QStringLiteral("GET Cat Fact (") + samples::catFactHost() +
                                          u')';
        RequestModel request = samples::request(
            s.endpoint, QString::fromLatin1(s.method),
            s.endpoint == samples::Endpoint::posts ? std::optional(samples::seededPostBody())
                                                   : std::nullopt);
        request.name = name;
        children.append(SidebarItem{.id = freshIds ? identifiers::newId() : fixedIds.at(i + 1),
                                    .name = name,
                                    .type = SidebarItemType::request,
                                    .request = request});
    }
    _savedItems.append(SidebarItem{.id = freshIds ? identifiers::newId() : kSampleFolderId,
                                   .name = QStringLiteral("🌟 Public Sample APIs"),
                                   .type = SidebarItemType::folder,
                                   .children = children,
                                   .isExpanded = true});
    _saveToPrefs();
}

void RequestProvider::waitForStores() { _prefs.waitForWrites(); }

// ---- saved tree ------------------------------------------------------------------------

QList<SidebarItem> RequestProvider::_updateRecursive(const QList<SidebarItem>& items, const QString& id,
                                                     const ItemUpdate& update) {
    return updateWalk(items, id, update).value_or(items);
}

QList<SidebarItem> RequestProvider::_updateItemInList(const QList<SidebarItem>& items, const QString& id,
                                                      const ItemUpdate& update) {
    return _updateRecursive(items, id, update);
}

QList<SidebarItem> RequestProvider::_deleteRecursive(const QList<SidebarItem>& items, const QString& id) {
    QList<SidebarItem> out;
    out.reserve(items.size());
    for (const SidebarItem& item : items) {
        if (item.id == id) continue;
        if (item.children)
            out.append(item.copyWith({.children = _deleteRecursive(*item.children, id)}));
        else
            out.append(item);
    }
    return out;
}

QList<SidebarItem> RequestProvider::_duplicateRecursive(const QList<SidebarItem>& items, const QString& id) {
    QList<SidebarItem> out;
    out.reserve(items.size() + 1);
    for (const SidebarItem& item : items) {
        out.append(item);
        if (item.id == id) {
            const QString copyName = item.name + QStringLiteral(" Copy");
            SidebarItem copy = copyWithFreshIds(item).copyWith({.name = copyName});
            if (item.request) copy = copy.copyWith({.request = item.request->copyWith({.name = copyName})});
            out.append(copy);
        } else if (item.children) {
            out.last() = item.copyWith({.children = _duplicateRecursive(*item.children, id)});
        }
    }
    return out;
}

void RequestProvider::saveRequest(QString name) {
    const QString id = identifiers::newId();
    const RequestModel request = activeTab().request.copyWith({.name = name});
    _savedItems.append(SidebarItem{.id = id, .name = name, .type = SidebarItemType::request, .request = request});
    _updateActiveTab([&](const RequestTab& tab) {
        return tab.copyWith({.request = tab.request.copyWith({.name = name}), .savedItemId = id});
    });
    _saveToPrefs();
    _notify();
}

void RequestProvider::updateSavedRequest() {
    const std::optional<QString> linked = activeTab().savedItemId;
    if (!linked) return;
    const RequestModel current = activeTab().request;
    _savedItems = _updateRecursive(_savedItems, *linked, [&](const SidebarItem& item) {
        return item.copyWith({.request = current.copyWith({.name = item.name})});
    });
    _saveToPrefs();
    _notify();
}

void RequestProvider::loadRequest(RequestModel request, std::optional<QString> itemId) {
    if (itemId) {
        for (const RequestTab& tab : std::as_const(_tabs)) {
            if (tab.savedItemId == itemId) {
                _activeTabId = tab.id;
                _notify();
                return;
            }
        }
    }
    _updateActiveTab([&](const RequestTab& tab) {
        return tab.copyWith({.request = request, .savedItemId = itemId, .clearResponse = true});
    });
}

void RequestProvider::addFolder(QString name) {
    _savedItems.append(SidebarItem{.id = identifiers::newId(),
                                   .name = name,
                                   .type = SidebarItemType::folder,
                                   .children = QList<SidebarItem>(),
                                   .isExpanded = true});
    _saveToPrefs();
    _notify();
}

void RequestProvider::renameItem(QString id, QString newName) {
    _savedItems = _updateRecursive(_savedItems, id, [&](const SidebarItem& item) {
        SidebarItem renamed = item.copyWith({.name = newName});
        if (!item.isFolder() && item.request)
            renamed = renamed.copyWith({.request = item.request->copyWith({.name = newName})});
        return renamed;
    });
    for (RequestTab& tab : _tabs) {
        if (tab.savedItemId == id) tab = tab.copyWith({.request = tab.request.copyWith({.name = newName})});
    }
    _saveToPrefs();
    _notify();
}

void RequestProvider::duplicateItem(QString id) {
    _savedItems = _duplicateRecursive(_savedItems, id);
    _saveToPrefs();
    _notify();
}

void RequestProvider::deleteItem(QString id) {
    _savedItems = _deleteRecursive(_savedItems, id);
    for (RequestTab& tab : _tabs) {
        if (tab.id == _activeTabId && tab.savedItemId == id) {
            tab = RequestTab{.id = tab.id,
                             .request = tab.request,
                             .response = tab.response,
                             .isLoading = tab.isLoading,
                             .error = tab.error};
            break;
        }
    }
    _saveToPrefs();
    _notify();
}

void RequestProvider::moveItem(QString id, std::optional<QString> targetFolderId) {
    std::optional<SidebarItem> taken;
    QList<SidebarItem> remaining = removeRecursive(_savedItems, id, taken);
    if (!taken) return;
    if (targetFolderId) {
        // The target must still be a folder once the entry is out: not the entry itself,
        // nothing inside it, not a request, not gone. Otherwise the entry would be lost.
        const SidebarItem* target = findItem(remaining, *targetFolderId);
        if (!target || !target->isFolder()) return;
        remaining = insertRecursive(remaining, *targetFolderId, *taken);
    } else {
        remaining.append(*taken);
    }
    _savedItems = std::move(remaining);
    _saveToPrefs();
    _notify();
}

void RequestProvider::toggleExpansion(QString id) {
    _savedItems = _updateItemInList(_savedItems, id, [](const SidebarItem& item) {
        return item.copyWith({.isExpanded = !item.isExpanded});
    });
    _saveToPrefs();
    _notify();
}
