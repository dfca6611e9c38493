#include "providers/request_provider.h"

#include "models/graphql_schema.h"
#include "models/identifiers.h"
#include "models/json_read_error.h"
#include "models/request_body.h"
#include "models/sample_endpoints.h"
#include "models/saved_tree.h"
#include "models/secret_sealer.h"
#include "models/url_userinfo.h"
#include "providers/cookie_provider.h"
#include "providers/environment_provider.h"
#include "providers/send_registry.h"
#include "scripting/assertion_check.h"
#include "scripting/folder_chain.h"
#include "scripting/script_context.h"
#include "scripting/script_http.h"
#include "scripting/script_runner.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "services/oauth2/oauth2_flow.h"
#include "services/preferences_store.h"
#include "services/workspace_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString kCancelledMessage = QStringLiteral("Request cancelled by user");

// Longer than any choice offered; a stored value beyond it is not one this program wrote.
constexpr qint64 kLongestTimeoutSeconds = 24 * 3600;

RequestModel defaultRequest() {
    return samples::request(samples::Endpoint::postsItem);
}

}  // namespace

RequestProvider::RequestProvider(PreferencesStore& prefs, const SecretSealer& sealer,
                                 QObject* parent)
    : QObject(parent),
      _httpService(std::make_unique<HttpService>()),
      _store(std::make_unique<WorkspaceStore>(prefs, sealer)),
      _cookieJar(std::make_unique<CookieProvider>(prefs, sealer)),
      _sends(std::make_unique<SendRegistry>()),
      _prefs(prefs),
      _tabsTimer(std::make_unique<QTimer>()),
      _sealer(sealer) {
    // Before anything is read: reading a sealed value may start the key's fetch, and its
    // news must find a listener. It runs on the fetching thread and only posts.
    _sealer.setKeyListener([this](const QString& notice) {
        QMetaObject::invokeMethod(
            this, [this, notice] { _keyArrived(notice); }, Qt::QueuedConnection);
    });
    _environments = std::make_unique<EnvironmentProvider>(prefs, sealer);
    if (const std::optional<qint64> timeout = _prefs.readInt(kRequestTimeoutKey);
        timeout && *timeout > 0 && *timeout <= kLongestTimeoutSeconds) {
        _httpService->setTimeoutSeconds(int(*timeout));
    }
    if (const std::optional<qint64> limit = _prefs.readInt(kResponseLimitKey);
        limit && *limit >= 0) {
        _httpService->setResponseLimit(*limit);
    }
    if (const std::optional<qint64> limit = _prefs.readInt(kScriptTimeLimitKey);
        limit && *limit >= 100 && *limit <= 10 * 60 * 1000) {
        _scriptTimeLimitMs = int(*limit);
    }
    _loadExchangeDefaults();
    WorkspaceStore::Loaded loaded = _store->load();
    _savedItems = std::move(loaded.savedItems);
    _history = std::move(loaded.history);
    _loadWarnings = std::move(loaded.warnings);
    _keptCopies = std::move(loaded.keptCopies);
    _loadWarnings.append(_environments->takeLoadWarnings());
    _keptCopies.append(_environments->keptCopies());
    _loadTlsSettings();
    _loadProxySettings();
    _loadRootSettings();
    _tabsTimer->setSingleShot(true);
    _tabsTimer->setInterval(kOpenTabsStoreMs);
    connect(_tabsTimer.get(), &QTimer::timeout, this, &RequestProvider::_storeOpenTabs);
    // The tabs of the last session come back as they were left; the first start (or a
    // session whose tabs could not be read) opens one default tab.
    for (const WorkspaceStore::StoredTab& stored : std::as_const(loaded.openTabs.tabs)) {
        // A link to an entry deleted meanwhile (by hand, or an unreadable tree) is dropped.
        const bool linked =
            stored.savedItemId && saved_tree::find(_savedItems, *stored.savedItemId) != nullptr;
        RequestTab tab = openedTab(identifiers::newId(), stored.request,
                                   linked ? stored.savedItemId : std::nullopt);
        if (stored.origin) tab.origin = *stored.origin;
        tab.modified = !(tab.request == tab.origin);
        _tabs.append(std::move(tab));
        Q_EMIT tabAdded(_tabs.last().id, _tabs.size() - 1);
    }
    if (_tabs.isEmpty())
        addNewTab();
    else
        _setActiveTabId(
            _tabs.at(std::clamp<qsizetype>(loaded.openTabs.active, 0, _tabs.size() - 1)).id);
    // What was just read needs no store.
    _tabsTimer->stop();
    _tabsDirty = false;
    // The writer thread only posts the news; it is read here, on this object's thread. A
    // failure that came before this object (the theme's store) is read at once.
    _prefs.setProblemListener([this] {
        QMetaObject::invokeMethod(this, &RequestProvider::_readStoreProblem, Qt::QueuedConnection);
    });
    _readStoreProblem();
    _notify();
}

RequestProvider::~RequestProvider() {
    _sealer.setKeyListener({});
    _prefs.setProblemListener({});
    _flushOpenTabs();
}

QString RequestProvider::dataFolder() const {
    return _prefs.directory();
}

void RequestProvider::retryStores() {
    _prefs.retry();
}

void RequestProvider::_keyArrived(const QString& notice) {
    // Secrets read while the key was away are opened; every store that holds a secret is
    // made again, since those written meanwhile went without it.
    const auto open = [this](const RequestModel& r) {
        return r.hasLockedSecrets() ? r.withSecretsOpened(_sealer) : r;
    };
    bool locked = false;
    bool secrets = false;
    const auto look = [&](const RequestModel& r) {
        locked = locked || r.hasLockedSecrets();
        secrets = secrets || r.hasClearSecrets();
    };

    QList<SidebarItem> items = saved_tree::mapRequests(_savedItems, open);
    static_cast<void>(saved_tree::mapRequests(items, [&](const RequestModel& r) {
        look(r);
        return r;
    }));
    const bool treeChanged = !items.isSharedWith(_savedItems);
    if (treeChanged || secrets) _setSavedItems(std::move(items));
    if (treeChanged) Q_EMIT savedItemsReplaced();

    secrets = false;
    bool historyOpened = false;
    for (HistoryItem& entry : _history) {
        if (entry.request.hasLockedSecrets()) {
            entry.request = open(entry.request);
            historyOpened = historyOpened || !entry.request.hasLockedSecrets();
        }
        look(entry.request);
    }
    if (historyOpened || secrets) _store->storeHistory(_history);
    if (historyOpened) Q_EMIT historyReplaced();

    for (const RequestTab& tab : QList<RequestTab>(_tabs)) {
        if (!tab.request.hasLockedSecrets() && !tab.origin.hasLockedSecrets()) continue;
        _updateTabById(tab.id, [&](const RequestTab& t) {
            return t.copyWith({.request = open(t.request), .origin = open(t.origin)});
        });
    }
    secrets = false;
    for (const RequestTab& tab : std::as_const(_tabs)) look(tab.request);
    if (secrets) {
        _tabsDirty = true;
        _flushOpenTabs();
    }

    const bool environmentsLocked = _environments->keyArrived();
    if (!notice.isEmpty()) Q_EMIT secretsNotice(notice);
    if (!_sealer.keyPending()) {
        if (locked)
            Q_EMIT secretsNotice(
                QStringLiteral("Saved passwords could not be unlocked; they are kept unchanged"));
        if (environmentsLocked)
            Q_EMIT secretsNotice(
                QStringLiteral("Secret variables could not be unlocked; they are kept unchanged"));
    }
    _notify();
}

void RequestProvider::_readStoreProblem() {
    std::optional<QString> text;
    if (const std::optional<PreferencesStore::Problem> problem = _prefs.problem())
        text = QFileInfo(problem->path).absolutePath() + QStringLiteral(": ") + problem->reason;
    if (text == _storeProblem) return;
    _storeProblem = std::move(text);
    Q_EMIT storeProblemChanged();
}

const RequestTab& RequestProvider::activeTab() const {
    for (const RequestTab& tab : _tabs)
        if (tab.id == _activeTabId) return tab;
    // Reached while the active id names no open tab, as during tabClosed for the active one. It
    // relies on `_tabs` not being empty, which closeTab maintains by refusing to close the last
    // tab.
    return _tabs.first();
}

// The pointer leads into `_tabs`, so it must not be kept across a change of the list.
const RequestTab* RequestProvider::tab(const QString& id) const {
    const qsizetype index = tabIndex(id);
    return index < 0 ? nullptr : &_tabs.at(index);
}

qsizetype RequestProvider::tabIndex(const QString& id) const {
    for (qsizetype i = 0; i < _tabs.size(); ++i)
        if (_tabs.at(i).id == id) return i;
    return -1;
}

QStringList RequestProvider::takeLoadWarnings() {
    return std::exchange(_loadWarnings, {});
}

void RequestProvider::_notify() {
    Q_EMIT changed();
}

void RequestProvider::_tabsEdited() {
    _tabsDirty = true;
    // Not restarted by later edits: while the user types, the tabs are stored once per
    // interval, so a crash loses less than a second of work.
    if (!_tabsTimer->isActive()) _tabsTimer->start();
}

void RequestProvider::_storeOpenTabs() {
    if (!std::exchange(_tabsDirty, false)) return;
    _store->storeOpenTabs(_tabs, tabIndex(_activeTabId));
}

void RequestProvider::_flushOpenTabs() {
    _tabsTimer->stop();
    _storeOpenTabs();
}

void RequestProvider::_updateActiveTab(const Transform& transform, TabFields known) {
    // A runner tab's request is its title: no setter, send or save reaches it.
    if (activeTab().isRunner) return;
    _updateTabById(_activeTabId, transform, known);
}

void RequestProvider::_updateTabById(const QString& id, const Transform& transform,
                                     TabFields known) {
    const qsizetype index = tabIndex(id);
    if (index < 0) return;
    // The transform returns a whole new tab while the old one stays in the list, so the two can be
    // compared before the replacement.
    RequestTab next = transform(_tabs.at(index));
    // A caller that names its fields is believed and the comparison is skipped, so `known` must
    // cover everything the transform changes except `modified`. An empty `known` compares the
    // tabs.
    TabFields fields = known ? known : differences(_tabs.at(index), next);
    // Field by field in declaration order, each first by its shared data: a keystroke in
    // the URL stops at the URL, one in a large body at its length; an untouched request
    // is its origin's data and compares by pointers.
    const bool modified = !(next.request == next.origin);
    // The mark follows the content: changing a URL from "a" to "ab" sets it, and typing back to
    // "a" clears it.
    if (modified != next.modified) {
        next.modified = modified;
        fields |= TabField::modified;
    }
    // A change of response, error or loading state alone does not schedule a store.
    if (fields & (tab_fields::kRequest | TabField::savedItem | TabField::modified)) _tabsEdited();
    _tabs[index] = std::move(next);
    if (fields) Q_EMIT tabChanged(id, fields);
    _notify();
}

void RequestProvider::_setActiveTabId(const QString& id) {
    if (_activeTabId == id) return;
    _activeTabId = id;
    // The position of the active tab is stored with the tabs, so switching counts as an edit.
    _tabsEdited();
    Q_EMIT activeTabChanged(id);
}

void RequestProvider::_setSavedItems(QList<SidebarItem> items) {
    _savedItems = std::move(items);
    _store->storeSavedItems(_savedItems);
}

// ---- tabs ------------------------------------------------------------------------------

void RequestProvider::addNewTab() {
    _appendTab(openedTab(identifiers::newId(), defaultRequest()));
    _notify();
}

QString RequestProvider::addRunnerTab(const QString& title) {
    RequestModel label = RequestModel().copyWith({.name = title});
    RequestTab tab = openedTab(identifiers::newId(), label);
    tab.isRunner = true;
    const QString id = tab.id;
    _appendTab(std::move(tab));
    _notify();
    return id;
}

void RequestProvider::setRunnerRunning(const QString& tabId, bool running) {
    const RequestTab* runner = tab(tabId);
    if (!runner || !runner->isRunner || runner->isLoading == running) return;
    _updateTabById(
        tabId, [&](const RequestTab& t) { return t.copyWith({.isLoading = running}); },
        TabField::loading);
}

void RequestProvider::_appendTab(RequestTab tab) {
    // The id is copied first because the tab is moved into the list on the next line.
    const QString id = tab.id;
    _tabs.append(std::move(tab));
    // tabAdded precedes activeTabChanged, so views know the tab before they are told to show it.
    Q_EMIT tabAdded(id, _tabs.size() - 1);
    _tabsEdited();
    _setActiveTabId(id);
}

bool RequestProvider::_openedInNewTab(const RequestModel& request,
                                      const std::optional<QString>& itemId) {
    if (!activeTab().modified && !activeTab().isRunner) return false;
    _appendTab(openedTab(identifiers::newId(), request, itemId));
    _notify();
    return true;
}

void RequestProvider::setActiveTab(QString id) {
    if (tabIndex(id) < 0) return;
    _setActiveTabId(id);
    _notify();
}

void RequestProvider::closeTab(QString id) {
    // A runner tab can always be closed: when it is the last one, a new request tab is
    // left in its place.
    if (_tabs.size() == 1 && _tabs.first().id == id && _tabs.first().isRunner) {
        _appendTab(openedTab(identifiers::newId(), defaultRequest()));
        _notify();
    }
    if (_tabs.size() <= 1) return;
    const qsizetype index = tabIndex(id);
    if (index < 0) return;
    _tabs.removeAt(index);
    Q_EMIT tabClosed(id, index);
    _tabsEdited();
    if (_activeTabId == id) _setActiveTabId(_tabs.at(std::min(index, _tabs.size() - 1)).id);
    _notify();
}

void RequestProvider::loadSample(RequestModel request) {
    if (activeTab().isRunner) {
        RequestTab tab = openedTab(identifiers::newId(), request);
        tab.origin = defaultRequest();
        tab.modified = !(tab.request == tab.origin);
        _appendTab(std::move(tab));
        _notify();
        return;
    }
    // Imported text is work the user brought in, not something the program can give back:
    // the tab keeps what it was opened from, so it counts as changed like an edit and a
    // click on a saved entry opens beside it instead of over it.
    _updateActiveTab([&](const RequestTab& tab) {
        RequestTab next = openedTab(tab.id, request);
        next.origin = tab.origin;
        next.isLoading = tab.isLoading;
        return next;
    });
}

void RequestProvider::openSample(RequestModel request) {
    if (_openedInNewTab(request, std::nullopt)) return;
    // A sample can be had again at any time: the tab holds it as opened, unchanged.
    _updateActiveTab([&](const RequestTab& tab) {
        RequestTab next = openedTab(tab.id, request);
        next.isLoading = tab.isLoading;
        return next;
    });
}

// ---- setters ---------------------------------------------------------------------------
//
// A setter names its own field, so a keystroke costs no comparison of the request's other
// fields (a 4 MB body included).

#define BWK_SETTER_OF(NAME, FIELD, TYPE, TAB_FIELD)                                       \
    void RequestProvider::NAME(const TYPE& value) {                                       \
        _updateActiveTab(                                                                 \
            [&](const RequestTab& tab) {                                                  \
                return tab.copyWith({.request = tab.request.copyWith({.FIELD = value})}); \
            },                                                                            \
            TAB_FIELD);                                                                   \
    }
#define BWK_SETTER(NAME, FIELD, TYPE) BWK_SETTER_OF(NAME, FIELD, TYPE, TabField::FIELD)

BWK_SETTER(updateUrl, url, QString)
BWK_SETTER(updateMethod, method, QString)
void RequestProvider::updateHeaders(const OrderedMap& headers, const QStringList& disabled) {
    _updateActiveTab(
        [&](const RequestTab& tab) {
            return tab.copyWith({.request = tab.request.copyWith(
                                     {.headers = headers, .disabledHeaders = disabled})});
        },
        TabField::headers);
}

void RequestProvider::updateParams(const OrderedMap& params, const QStringList& disabled) {
    _updateActiveTab(
        [&](const RequestTab& tab) {
            return tab.copyWith(
                {.request = tab.request.copyWith({.params = params, .disabledParams = disabled})});
        },
        TabField::params);
}

BWK_SETTER(updateBody, body, QString)
BWK_SETTER(updateBodyContentType, bodyContentType, QString)
BWK_SETTER(updateAuthType, authType, QString)
BWK_SETTER(updateAuthUsername, authUsername, QString)
BWK_SETTER(updateAuthPassword, authPassword, QString)
BWK_SETTER(updateAuthToken, authToken, QString)
BWK_SETTER_OF(updateApiKeyName, apiKeyName, QString, TabField::apiKey)
BWK_SETTER_OF(updateApiKeyValue, apiKeyValue, QString, TabField::apiKey)
BWK_SETTER_OF(updateApiKeyIn, apiKeyIn, QString, TabField::apiKey)
BWK_SETTER(updateAuthDetails, authDetails, AuthDetails)
BWK_SETTER_OF(updateOAuth2, oauth2, OAuth2Settings, TabField::authDetails)

OAuth2Flow& RequestProvider::_oauthFlow() {
    if (!_oauth) _oauth = std::make_unique<OAuth2Flow>(*_httpService);
    return *_oauth;
}

void RequestProvider::_setOAuthStatus(const QString& tabId, const QString& text) {
    _oauthStatus.insert(tabId, text);
    Q_EMIT accessTokenStatusChanged(tabId);
}

QString RequestProvider::accessTokenStatus(const QString& tabId) const {
    return _oauthStatus.value(tabId);
}

bool RequestProvider::isGettingAccessToken() const {
    return _oauth && _oauth->isRunning();
}

void RequestProvider::setBrowserOpener(std::function<bool(const QString&)> opener) {
    _openBrowser = std::move(opener);
}

void RequestProvider::getNewAccessToken() {
    const QString tabId = activeTabId();
    const OAuth2Settings settings = request().oauth2;
    _oauthTabId = tabId;
    _setOAuthStatus(tabId, settings.grantType == OAuth2Settings::kAuthorizationCode
                               ? u"Waiting for the sign-in in the browser…"_s
                               : u"Getting a token…"_s);
    QPointer<RequestProvider> self(this);
    _oauthFlow().start(settings, _openBrowser,
                       [self, tabId](std::optional<OAuth2Settings> got, const QString& error) {
                           if (!self) return;
                           if (!got) return self->_setOAuthStatus(tabId, error);
                           const OAuth2Settings s = *got;
                           self->_updateTabById(tabId, [&](const RequestTab& t) {
                               OAuth2Settings now = t.request.oauth2;
                               now.accessToken = s.accessToken;
                               now.refreshToken = s.refreshToken;
                               now.expiresAt = s.expiresAt;
                               now.locked = s.locked;
                               return t.copyWith({.request = t.request.copyWith({.oauth2 = now})});
                           });
                           self->_setOAuthStatus(tabId, u"Token received"_s);
                       });
}

void RequestProvider::cancelAccessToken() {
    if (_oauth) _oauth->cancel();
}

void RequestProvider::clearAccessToken() {
    OAuth2Settings s = request().oauth2;
    s.accessToken.clear();
    s.refreshToken.clear();
    s.expiresAt = 0;
    s.locked.remove(u"accessToken"_s);
    s.locked.remove(u"refreshToken"_s);
    updateOAuth2(s);
    _setOAuthStatus(activeTabId(), QString());
}

bool RequestProvider::_refreshBeforeSend() {
    const RequestModel& r = request();
    if (r.authType != u"OAuth 2.0" || r.oauth2->refreshToken.isEmpty() ||
        !r.oauth2->isExpired(QDateTime::currentSecsSinceEpoch()) || isGettingAccessToken())
        return false;
    const QString tabId = activeTabId();
    _setOAuthStatus(tabId, u"Refreshing the expired token…"_s);
    _updateActiveTab([](const RequestTab& t) { return t.copyWith({.isLoading = true}); });
    QPointer<RequestProvider> self(this);
    _oauthFlow().refresh(r.oauth2, [self, tabId](std::optional<OAuth2Settings> got,
                                                 const QString& error) {
        if (!self || !self->tab(tabId)) return;
        self->_updateTabById(tabId, [&](const RequestTab& t) {
            RequestTab next = t.copyWith({.isLoading = false});
            if (got) {
                OAuth2Settings now = t.request.oauth2;
                now.accessToken = got->accessToken;
                now.refreshToken = got->refreshToken;
                now.expiresAt = got->expiresAt;
                now.locked = got->locked;
                next = next.copyWith({.request = next.request.copyWith({.oauth2 = now})});
            } else {
                next.error = u"The access token has expired and could not be refreshed: "_s + error;
            }
            return next;
        });
        self->_setOAuthStatus(tabId, got ? u"Token refreshed"_s : error);
        if (!got) return;
        if (self->activeTabId() != tabId) self->setActiveTab(tabId);
        self->sendRequest();
    });
    return true;
}
BWK_SETTER_OF(updatePreRequestScript, preRequestScript, QString, TabField::scripts)
BWK_SETTER_OF(updateTestScript, testScript, QString, TabField::scripts)
BWK_SETTER_OF(updateAssertions, assertions, QList<Assertion>, TabField::scripts)
BWK_SETTER(updateOptions, options, RequestOptions)
void RequestProvider::updateFormFields(const OrderedMap& fields, const QStringList& disabled) {
    _updateActiveTab(
        [&](const RequestTab& tab) {
            return tab.copyWith({.request = tab.request.copyWith(
                                     {.formFields = fields, .disabledFormFields = disabled})});
        },
        TabField::bodyParts);
}
BWK_SETTER_OF(updateMultipartParts, multipartParts, MultipartParts, TabField::bodyParts)
BWK_SETTER_OF(updateGraphqlQuery, graphqlQuery, QString, TabField::bodyParts)
BWK_SETTER_OF(updateGraphqlVariables, graphqlVariables, QString, TabField::bodyParts)
BWK_SETTER_OF(updateGraphqlOperationName, graphqlOperationName, QString, TabField::bodyParts)
BWK_SETTER(updatePathVariables, pathVariables, OrderedMap)

void RequestProvider::chooseBodyFile(const QString& path, const QString& contentType) {
    _updateActiveTab(
        [&](const RequestTab& tab) {
            return tab.copyWith({.request = tab.request.copyWith(
                                     {.bodyContentType = contentType, .bodyFile = path})});
        },
        TabFields(TabField::bodyParts) | TabField::bodyContentType);
}

void RequestProvider::updateBodyKind(const QString& kind, const QString& contentType) {
    _updateActiveTab(
        [&](const RequestTab& tab) {
            return tab.copyWith({.request = tab.request.copyWith(
                                     {.bodyContentType = contentType, .bodyKind = kind})});
        },
        TabFields(TabField::bodyParts) | TabField::bodyContentType);
}

#undef BWK_SETTER
#undef BWK_SETTER_OF

// ---- exchanges -------------------------------------------------------------------------

void RequestProvider::sendRequest() {
    if (activeTab().isRunner) return;
    if (_refreshBeforeSend()) return;
    // A password typed into the URL ("https://user:password@host/") becomes the tab's
    // Basic credentials, where it is shown as a password and stored sealed; the wire is
    // the same, since the URL's credentials are sent as Basic authorization too.
    if (const std::optional<url_userinfo::Userinfo> info = url_userinfo::find(request().url);
        info && info->password && request().authType == u"No Auth") {
        const RequestModel moved = request().copyWith(
            {.url = url_userinfo::withoutUserinfo(request().url),
             .authType = QStringLiteral("Basic Auth"),
             .authUsername = QUrl::fromPercentEncoding(info->user.toUtf8()),
             .authPassword = QUrl::fromPercentEncoding(info->password->toUtf8())});
        _updateActiveTab([&](const RequestTab& tab) { return tab.copyWith({.request = moved}); });
    }
    const QString tabId = activeTab().id;
    // What the folders above the saved entry and the workspace add: headers, auth, scripts.
    const folder_chain::Applied chain = _folderChain(tabId, activeTab().request);
    const RequestModel sent = chain.request;
    const bool before = !chain.beforeScripts.isEmpty();
    const bool after = !chain.afterScripts.isEmpty();
    _assertionRuns.remove(tabId);
    const bool checks = std::any_of(sent.assertions.cbegin(), sent.assertions.cend(),
                                    [](const Assertion& a) { return a.enabled; });
    if (!before && !after && !checks) {
        _localVariables.remove(tabId);
        _startExchange(tabId, sent, sent, {}, false);
        return;
    }
    if (_scriptRuns.contains(tabId)) _runner().cancel(_scriptRuns.take(tabId));
    _localVariables.remove(tabId);
    _updateActiveTab([&](const RequestTab& tab) {
        RequestTab next{.id = tab.id,
                        .request = tab.request,
                        .isLoading = true,
                        .savedItemId = tab.savedItemId,
                        .origin = tab.origin,
                        .modified = tab.modified};
        next.scriptReport = ScriptReport{.running = true};
        return next;
    });
    if (!before) {
        _startExchange(tabId, sent, sent, chain.afterScripts, true);
        return;
    }
    ScriptJob job{ScriptEvent::beforeRequest, chain.beforeScripts,
                  _scriptContext(tabId, sent, nullptr)};
    const ScriptRequest shown = script_context::scriptRequest(sent);
    QPointer<RequestProvider> self(this);
    _scriptRuns.insert(
        tabId, _runner().run(job, [self, tabId, sent, shown,
                                   after = chain.afterScripts](const ScriptOutcome& o) {
            if (!self || !self->tab(tabId)) return;
            self->_scriptRuns.remove(tabId);
            self->_applyScriptVariables(tabId, o);
            if (o.cancelled) return;  // cancelRequest already put the tab right
            const bool stop = o.failure || o.skipRequest;
            self->_addToReport(tabId, o, !stop);
            if (stop) {
                self->_saveTargets.remove(tabId);
                self->_updateTabById(tabId, [&](const RequestTab& t) {
                    RequestTab next = t.copyWith({.isLoading = false});
                    if (o.skipRequest && !o.failure) {
                        next.error = QStringLiteral("Request skipped by its Before Request script");
                    } else {
                        next.error = *o.failure;
                    }
                    return next;
                });
                return;
            }
            const RequestModel toSend =
                o.request ? script_context::applyRequest(sent, shown, *o.request) : sent;
            self->_startExchange(tabId, sent, toSend, after, true);
        }));
}

void RequestProvider::_startExchange(const QString& tabId, const RequestModel& sent,
                                     const RequestModel& toSend,
                                     const QList<ScriptSource>& afterScripts, bool scripted) {
    // Variables are resolved here and only here: the tab and the history keep the
    // template (`{{token}}`), never the values, secrets included. Collection variables are
    // read now, after the Before Request scripts stored theirs.
    const auto local = _localVariables.constFind(tabId);
    const QHash<QString, QString> collection = _folderChain(tabId, toSend).collectionVariables;
    ResolvedRequest resolved =
        (local == _localVariables.constEnd() && collection.isEmpty())
            ? _environments->resolve(toSend)
            : resolveRequest(toSend, _environments->scope().layered(
                                         collection, local == _localVariables.constEnd()
                                                         ? QHash<QString, QString>()
                                                         : *local));
    if (toSend.options.sendCookies) _cookieJar->ensureLoaded();
    // The assertions' expected values and paths, resolved as the request is.
    QList<Assertion> checks;
    if (scripted) {
        const VariableScope scope = _environments->scope().layered(
            collection, local == _localVariables.constEnd() ? QHash<QString, QString>() : *local);
        for (Assertion a : toSend.assertions) {
            if (!a.enabled) continue;
            a.property = variables::resolve(a.property, scope);
            a.expected = variables::resolve(a.expected, scope);
            checks.append(a);
        }
    }
    if (!_clientsLoaded) _loadClientCertificates();
    if (!_proxyPasswordKnown && _httpService->proxySettings().mode == ProxySettings::kManual)
        _openProxyPassword();
    const QString saveTo = _saveTargets.take(tabId);
    // Registered first, so views that show the wait find its clock when loading begins.
    const SendRegistry::Ticket ticket = _sends->start(tabId);
    // Handed to the network thread before the views learn of the wait, so the exchange
    // runs while they redraw. Its answer is queued behind this call and always finds the
    // tab loading.
    QPointer<RequestProvider> self(this);
    _httpService->sendRequest(
        resolved.request, ticket.client,
        [self, tabId, sent, asSent = resolved.request, ticket, saveTo, afterScripts,
         checks](ResponseModel r) {
            if (!self) {
                ticket.client->close();
                return;
            }
            // The body is on disk, not here: the viewer shows where it went.
            if (!saveTo.isEmpty() && r.statusCode != 0) {
                r.body = u"Saved to "_s.toUtf8() + saveTo.toUtf8() + " (" +
                         QByteArray::number(r.sizeBytes) + " bytes)";
            }
            self->_finishSend(tabId, sent, ticket, r);
            // After the response, pm.request is the request as it was sent (references
            // resolved), as in Postman.
            self->_afterAnswer(tabId, asSent, r, afterScripts, checks);
        },
        [self, tabId, ticket](const TransferProgress& now) {
            if (self && self->_sends->recordProgress(tabId, ticket, now)) {
                Q_EMIT self->sendProgressed(tabId);
            }
        },
        saveTo);

    _updateTabById(tabId, [&](const RequestTab& tab) {
        RequestTab next{.id = tab.id,
                        .request = tab.request,
                        .isLoading = true,
                        .savedItemId = tab.savedItemId,
                        .unresolvedVariables = resolved.unresolved,
                        .origin = tab.origin,
                        .modified = tab.modified};
        next.scriptReport = tab.scriptReport;
        if (!scripted) next.scriptReport.reset();
        return next;
    });
}

void RequestProvider::fetchGraphqlSchema() {
    const QString url = request().url;
    if (_schemaFetches.contains(url)) return;
    RequestModel probe = request().withoutDisabledRows();
    probe.method = QStringLiteral("POST");
    probe.bodyKind = request_body::kGraphql;
    probe.bodyContentType = QStringLiteral("application/json");
    probe.graphqlQuery = GraphqlSchema::kIntrospectionQuery;
    probe.graphqlVariables.reset();
    probe.graphqlOperationName = QStringLiteral("IntrospectionQuery");
    const ResolvedRequest resolved = _environments->resolve(probe);
    auto client = std::make_shared<HttpClient>();
    _schemaFetches.insert(url, client);
    QPointer<RequestProvider> self(this);
    _httpService->sendRequest(resolved.request, client, [self, url](ResponseModel r) {
        if (!self) return;
        self->_schemaFetches.remove(url);
        QString error;
        if (r.statusCode == 0) {
            error = r.bodyText();
        } else if (std::optional<GraphqlSchema> schema =
                       GraphqlSchema::fromAnswer(r.body, &error)) {
            self->_graphqlSchemas.insert(url,
                                         std::make_shared<const GraphqlSchema>(std::move(*schema)));
        } else if (r.statusCode >= 400) {
            error = u"HTTP "_s + QString::number(r.statusCode) + u": "_s + error;
        }
        Q_EMIT self->graphqlSchemaFetched(url, error);
    });
}

void RequestProvider::_runAfterResponse(const QString& tabId, const RequestModel& sent,
                                        const ResponseModel& response,
                                        const QList<ScriptSource>& scripts) {
    ScriptJob job{ScriptEvent::afterResponse, scripts, _scriptContext(tabId, sent, &response)};
    QPointer<RequestProvider> self(this);
    _scriptRuns.insert(tabId, _runner().run(job, [self, tabId](const ScriptOutcome& o) {
        if (!self || !self->tab(tabId)) return;
        self->_scriptRuns.remove(tabId);
        self->_applyScriptVariables(tabId, o);
        self->_addToReport(tabId, o, false);
    }));
}

ScriptRunner& RequestProvider::_runner() {
    if (!_scripts) {
        _scripts = std::make_unique<ScriptRunner>();
        _scripts->setTimeLimitMs(_scriptTimeLimitMs);
        QPointer<RequestProvider> self(this);
        // pm.sendRequest goes through the program's own HTTP layer, with its settings.
        _scripts->setSendHandler([self](const ScriptRequest& r, ScriptRunner::Answer answer) {
            if (!self)
                return answer(ScriptHttpAnswer{.error = QStringLiteral("The program is closing")});
            auto client = std::make_shared<HttpClient>();
            self->_httpService->sendRequest(script_http::request(r), client,
                                            [answer, client](const ResponseModel& response) {
                                                answer(script_http::answer(response));
                                            });
        });
    }
    return *_scripts;
}

QJsonObject RequestProvider::_scriptContext(const QString& tabId, const RequestModel& request,
                                            const ResponseModel* response) const {
    script_context::Variables vars;
    for (const Variable& v : _environments->set().globals) {
        if (v.enabled && !v.lockedValue) vars.globals.insert(v.name, v.value);
    }
    if (const Environment* env = _environments->activeEnvironment()) {
        for (const Variable& v : env->variables) {
            if (v.enabled && !v.lockedValue) vars.environment.insert(v.name, v.value);
        }
    }
    vars.collection = _folderChain(tabId, request).collectionVariables;
    vars.local = _localVariables.value(tabId);
    const RequestTab* t = tab(tabId);
    script_context::Info info{.requestName = request.name.value_or(QString()),
                              .requestId = t && t->savedItemId ? *t->savedItemId : QString()};
    return script_context::make(request, response, vars, info);
}

void RequestProvider::_applyScriptVariables(const QString& tabId, const ScriptOutcome& o) {
    if (!o.globals.isEmpty()) {
        _environments->setVariables(std::nullopt,
                                    folder_chain::applied(_environments->set().globals, o.globals));
    }
    if (!o.environment.isEmpty()) {
        if (const Environment* env = _environments->activeEnvironment()) {
            const QString id = env->id;
            _environments->setVariables(id, folder_chain::applied(env->variables, o.environment));
        }
    }
    if (!o.collectionVariables.isEmpty()) _storeCollectionVariables(tabId, o.collectionVariables);
    if (!o.localVariables.isEmpty())
        script_context::apply(_localVariables[tabId], o.localVariables);
}

void RequestProvider::_addToReport(const QString& tabId, const ScriptOutcome& o, bool running) {
    _updateTabById(tabId, [&](const RequestTab& t) {
        RequestTab next = t;
        ScriptReport report = t.scriptReport.value_or(ScriptReport{});
        report.tests.append(o.tests);
        report.console.append(o.console);
        report.errors.append(o.errors);
        if (!o.environment.isEmpty() && !_environments->activeEnvironment()) {
            report.console.append(ScriptConsoleEntry{
                QStringLiteral("warn"),
                QStringLiteral(
                    "No environment is active: the values set with pm.environment were not kept")});
        }
        report.running = running;
        next.scriptReport = report;
        return next;
    });
}

void RequestProvider::_finishSend(const QString& tabId, const RequestModel& sent,
                                  const SendTicket& ticket, const ResponseModel& response) {
    if (sent.options.sendCookies && response.details &&
        std::any_of(response.details->hops.cbegin(), response.details->hops.cend(),
                    [](const ResponseHop& hop) {
                        return std::any_of(
                            hop.headers.cbegin(), hop.headers.cend(), [](const auto& h) {
                                return h.first.compare("set-cookie", Qt::CaseInsensitive) == 0;
                            });
                    }))
        _cookieJar->exchangeSetCookies();
    const bool shown = _sends->takeIfNewest(tabId, ticket);
    if (shown) {
        _updateTabById(tabId, [&](const RequestTab& tab) {
            return tab.copyWith({.response = response, .isLoading = false});
        });
    }
    const QString historyId = addToHistory(sent, response.statusCode);
    if (shown) _shownHistoryIds.insert(tabId, historyId);
    _sends->release(tabId, ticket);
}

void RequestProvider::cancelRequest() {
    _assertionRuns.remove(_activeTabId);
    if (_scriptRuns.contains(_activeTabId)) {
        _runner().cancel(_scriptRuns.take(_activeTabId));
        _updateActiveTab([](const RequestTab& tab) {
            RequestTab next = tab.copyWith({.isLoading = false, .error = kCancelledMessage});
            if (next.scriptReport) next.scriptReport->running = false;
            return next;
        });
        _sends->cancel(_activeTabId);
        return;
    }
    if (!_sends->cancel(_activeTabId)) return;
    _updateActiveTab([](const RequestTab& tab) {
        return tab.copyWith({.isLoading = false, .error = kCancelledMessage});
    });
}

void RequestProvider::setScriptTimeLimitMs(int ms) {
    ms = qBound(100, ms, 10 * 60 * 1000);
    if (ms == _scriptTimeLimitMs) return;
    _scriptTimeLimitMs = ms;
    if (_scripts) _scripts->setTimeLimitMs(ms);
    _prefs.writeInt(kScriptTimeLimitKey, ms);
    Q_EMIT scriptTimeLimitChanged(ms);
}

const HttpService& RequestProvider::httpService() const {
    return *_httpService;
}

int RequestProvider::requestTimeout() const {
    return _httpService->timeoutSeconds();
}

std::optional<SendProgress> RequestProvider::sendProgress(const QString& tabId) const {
    return _sends->progress(tabId);
}

bool RequestProvider::isSending(const QString& tabId) const {
    return _sends->isRunning(tabId);
}

qint64 RequestProvider::responseLimit() const {
    return _httpService->responseLimit();
}

void RequestProvider::setResponseLimit(qint64 bytes) {
    bytes = qMax<qint64>(0, bytes);
    if (bytes == responseLimit()) return;
    _httpService->setResponseLimit(bytes);
    _prefs.writeInt(kResponseLimitKey, bytes);
    Q_EMIT responseLimitChanged(bytes);
}

void RequestProvider::sendRequestToFile(const QString& path) {
    if (path.isEmpty()) return;
    _saveTargets.insert(activeTab().id, path);
    sendRequest();
}

void RequestProvider::setRequestTimeout(int seconds) {
    seconds = int(qBound<qint64>(0, qint64(seconds), kLongestTimeoutSeconds));
    if (seconds == requestTimeout()) return;
    _httpService->setTimeoutSeconds(seconds);
    _prefs.writeInt(kRequestTimeoutKey, seconds);
    Q_EMIT requestTimeoutChanged(seconds);
}

QString RequestProvider::snippetLanguage() const {
    // Read when the dialog first opens, not at start: nothing is paid for it until used.
    if (!_snippetLanguage)
        _snippetLanguage =
            QString::fromUtf8(_prefs.readText(kSnippetLanguageKey).value_or(QByteArray()));
    return *_snippetLanguage;
}

void RequestProvider::setSnippetLanguage(const QString& name) {
    _snippetLanguage = name;
    _prefs.writeText(kSnippetLanguageKey, [bytes = name.toUtf8()] { return bytes; });
}

const ExchangeDefaults& RequestProvider::exchangeDefaults() const {
    return _httpService->exchangeDefaults();
}

// A value this program did not write (a hand edit, a later version) leaves its default.
void RequestProvider::_loadExchangeDefaults() {
    ExchangeDefaults d;
    if (const auto version = _prefs.readText(kHttpVersionKey)) {
        const QString text = QString::fromUtf8(*version).trimmed();
        if (http_versions::isKnown(text)) d.httpVersion = text;
    }
    if (const auto follow = _prefs.readInt(kFollowRedirectsKey);
        follow && (*follow == 0 || *follow == 1))
        d.followRedirects = *follow == 1;
    if (const auto hops = _prefs.readInt(kMaxRedirectsKey);
        hops && *hops >= 0 && *hops <= ExchangeDefaults::kMaxRedirectsLimit)
        d.maxRedirects = int(*hops);
    if (const auto keep = _prefs.readInt(kKeepMethodKey); keep && (*keep == 0 || *keep == 1))
        d.keepMethodOnRedirect = *keep == 1;
    _httpService->setExchangeDefaults(d);
}

void RequestProvider::setExchangeDefaults(const ExchangeDefaults& wanted) {
    ExchangeDefaults d = wanted;
    if (!http_versions::isKnown(d.httpVersion)) d.httpVersion = ExchangeDefaults{}.httpVersion;
    d.maxRedirects = std::clamp(d.maxRedirects, 0, ExchangeDefaults::kMaxRedirectsLimit);
    const ExchangeDefaults old = exchangeDefaults();
    if (d == old) return;
    _httpService->setExchangeDefaults(d);
    // Only what changed is written: each setting is a file of its own.
    if (d.httpVersion != old.httpVersion)
        _prefs.writeText(kHttpVersionKey, [v = d.httpVersion] { return v.toUtf8(); });
    if (d.followRedirects != old.followRedirects)
        _prefs.writeInt(kFollowRedirectsKey, d.followRedirects ? 1 : 0);
    if (d.maxRedirects != old.maxRedirects) _prefs.writeInt(kMaxRedirectsKey, d.maxRedirects);
    if (d.keepMethodOnRedirect != old.keepMethodOnRedirect)
        _prefs.writeInt(kKeepMethodKey, d.keepMethodOnRedirect ? 1 : 0);
    Q_EMIT exchangeDefaultsChanged();
}

const TlsSettings& RequestProvider::tlsSettings() const {
    return _httpService->tlsSettings();
}

// An unreadable list is kept aside and read as empty: verification then fails closed.
void RequestProvider::_loadTlsSettings() {
    TlsSettings tls;
    if (const auto text = _prefs.readText(kTrustedCertificatesKey)) {
        try {
            tls.trusted = TlsSettings::trustedFromJson(*text);
        } catch (const JsonReadError& e) {
            const QString kept = _prefs.keepAside(kTrustedCertificatesKey);
            _loadWarnings.append(u"The trusted certificates could not be read ("_s + e.message() +
                                 u"); they were kept in "_s + kept + u"."_s);
            _keptCopies.append(kept);
        }
    }
    if (const auto text = _prefs.readText(kCaFilesKey)) {
        const QJsonDocument doc = QJsonDocument::fromJson(*text);
        for (const QJsonValue& v : doc.array())
            if (v.isString() && !v.toString().isEmpty()) tls.caFiles.append(v.toString());
    }
    _httpService->setTlsSettings(tls);
}

void RequestProvider::_setTlsSettings(const TlsSettings& tls) {
    const TlsSettings old = tlsSettings();
    if (tls == old) return;
    _httpService->setTlsSettings(tls);
    if (tls.trusted != old.trusted)
        _prefs.writeText(kTrustedCertificatesKey,
                         [t = tls.trusted] { return TlsSettings::trustedToJson(t); });
    if (tls.clients != old.clients && !_clientsLocked) {
        _prefs.writeText(kClientCertificatesKey, [clients = tls.clients, &sealer = _sealer] {
            return TlsSettings::clientsToJson(clients, sealer);
        });
    }
    if (tls.caFiles != old.caFiles) {
        _prefs.writeText(kCaFilesKey, [files = tls.caFiles] {
            return QJsonDocument(QJsonArray::fromStringList(files)).toJson();
        });
    }
    Q_EMIT tlsSettingsChanged();
}

void RequestProvider::trustCertificate(const ServerCertificate& c) {
    TlsSettings tls = tlsSettings();
    tls.trusted.removeIf([&](const TrustedCertificate& t) {
        return t.port == c.port && t.host.compare(c.host, Qt::CaseInsensitive) == 0;
    });
    tls.trusted.append(TrustedCertificate{.host = c.host,
                                          .port = c.port,
                                          .publicKeySha256 = c.publicKeySha256,
                                          .subject = c.subject,
                                          .issuer = c.issuer,
                                          .notAfter = c.notAfter,
                                          .fingerprint = c.fingerprint()});
    _setTlsSettings(tls);
}

void RequestProvider::removeTrustedCertificate(const QString& host, int port) {
    TlsSettings tls = tlsSettings();
    tls.trusted.removeIf([&](const TrustedCertificate& t) {
        return t.port == port && t.host.compare(host, Qt::CaseInsensitive) == 0;
    });
    _setTlsSettings(tls);
}

void RequestProvider::setCaFiles(const QStringList& files) {
    TlsSettings tls = tlsSettings();
    tls.caFiles = files;
    tls.caFiles.removeDuplicates();
    tls.caFiles.removeAll(QString());
    _setTlsSettings(tls);
}

void RequestProvider::_loadClientCertificates() {
    // A key still on its way: tried again at the next use.
    if (_sealer.keyPending()) return;
    _clientsLoaded = true;
    const auto text = _prefs.readText(kClientCertificatesKey);
    if (!text) return;
    TlsSettings tls = tlsSettings();
    try {
        tls.clients = TlsSettings::clientsFromJson(*text, _sealer, &_clientsLocked);
    } catch (const JsonReadError& e) {
        const QString kept = _prefs.keepAside(kClientCertificatesKey);
        _loadWarnings.append(u"The client certificates could not be read ("_s + e.message() +
                             u"); they were kept in "_s + kept + u"."_s);
        _keptCopies.append(kept);
        return;
    }
    _httpService->setTlsSettings(tls);
}

const QList<ClientCertificate>& RequestProvider::clientCertificates() {
    if (!_clientsLoaded) _loadClientCertificates();
    return tlsSettings().clients;
}

void RequestProvider::setClientCertificate(const ClientCertificate& wanted) {
    if (!_clientsLoaded) _loadClientCertificates();
    ClientCertificate c = wanted;
    c.host = c.host.trimmed().toLower();
    if (c.host.startsWith(u'[') && c.host.endsWith(u']')) c.host = c.host.mid(1, c.host.size() - 2);
    c.port = std::clamp(c.port, 0, 65535);
    if (c.host.isEmpty() || c.certFile.isEmpty()) return;
    TlsSettings tls = tlsSettings();
    const auto same = std::find_if(tls.clients.begin(), tls.clients.end(), [&](const auto& o) {
        return o.host == c.host && o.port == c.port;
    });
    if (same != tls.clients.end())
        *same = c;
    else
        tls.clients.append(c);
    _setTlsSettings(tls);
}

void RequestProvider::removeClientCertificate(const QString& host, int port) {
    if (!_clientsLoaded) _loadClientCertificates();
    TlsSettings tls = tlsSettings();
    tls.clients.removeIf([&](const ClientCertificate& c) {
        return c.port == port && c.host.compare(host, Qt::CaseInsensitive) == 0;
    });
    _setTlsSettings(tls);
}

void RequestProvider::_loadProxySettings() {
    const auto text = _prefs.readText(kProxyKey);
    if (!text) return;
    try {
        _httpService->setProxySettings(ProxySettings::fromJson(*text));
    } catch (const JsonReadError& e) {
        const QString kept = _prefs.keepAside(kProxyKey);
        _loadWarnings.append(u"The proxy settings could not be read ("_s + e.message() +
                             u"); they were kept in "_s + kept + u"."_s);
        _keptCopies.append(kept);
    }
}

bool RequestProvider::_openProxyPassword() {
    if (_proxyPasswordKnown) return true;
    if (_sealer.keyPending()) return false;
    const auto stored = _prefs.readText(kProxyPasswordKey);
    if (!stored || stored->isEmpty()) {
        _proxyPasswordKnown = true;
        return true;
    }
    const std::optional<QString> opened = _sealer.open(QString::fromUtf8(*stored));
    if (!opened) return false;
    ProxySettings p = _httpService->proxySettings();
    p.password = *opened;
    _httpService->setProxySettings(p);
    _proxyPasswordKnown = true;
    return true;
}

const ProxySettings& RequestProvider::proxySettings() {
    _openProxyPassword();
    return _httpService->proxySettings();
}

void RequestProvider::setProxySettings(const ProxySettings& wanted) {
    ProxySettings p = wanted;
    p.port = std::clamp(p.port, 0, 65535);
    const bool known = _openProxyPassword();
    const ProxySettings old = _httpService->proxySettings();
    if (p == old) return;
    _httpService->setProxySettings(p);
    ProxySettings plain = p;
    plain.password.clear();
    ProxySettings oldPlain = old;
    oldPlain.password.clear();
    if (!(plain == oldPlain)) _prefs.writeText(kProxyKey, [json = plain.toJson()] { return json; });
    // A password that could not be opened stays stored until the user types a new one.
    if (p.password != old.password && (known || !p.password.isEmpty()) && !_sealer.keyPending()) {
        _prefs.writeText(kProxyPasswordKey, [password = p.password, &sealer = _sealer] {
            return password.isEmpty() ? QByteArray() : sealer.seal(password).toUtf8();
        });
        _proxyPasswordKnown = true;
    }
    Q_EMIT proxySettingsChanged();
}

// ---- history ---------------------------------------------------------------------------

QString RequestProvider::addToHistory(const RequestModel& request, int statusCode) {
    const QString id = identifiers::newId();
    _history.prepend(HistoryItem{
        .id = id, .request = request, .timestamp = Timestamp::now(), .responseStatus = statusCode});
    const bool dropped = _history.size() > kHistoryLimit;
    if (dropped) _history.removeLast();
    _store->storeHistory(_history);
    Q_EMIT historyPrepended(dropped);
    _notify();
    return id;
}

const ResponseModel* RequestProvider::historyResponse(const QString& historyId) const {
    for (auto it = _shownHistoryIds.cbegin(); it != _shownHistoryIds.cend(); ++it) {
        if (it.value() != historyId) continue;
        const RequestTab* shown = tab(it.key());
        return shown && shown->response ? &*shown->response : nullptr;
    }
    return nullptr;
}

void RequestProvider::clearHistory() {
    _history.clear();
    _store->storeHistory(_history);
    Q_EMIT historyCleared();
    _notify();
}

void RequestProvider::waitForStores() {
    _flushOpenTabs();
    _store->waitForWrites();
}

// ---- saved tree ------------------------------------------------------------------------

void RequestProvider::saveRequest(QString name, std::optional<QString> folderId) {
    if (activeTab().isRunner) return;
    const QString id = identifiers::newId();
    const RequestModel request = activeTab().request.copyWith({.name = name});
    SidebarItem entry{.id = id, .name = name, .type = SidebarItemType::request, .request = request};
    const SidebarItem* folder = folderId ? saved_tree::find(_savedItems, *folderId) : nullptr;
    if (folder && !folder->isFolder()) folder = nullptr;
    const bool opened = folder && !folder->isExpanded;
    QList<SidebarItem> items;
    if (folder) {
        items = saved_tree::update(_savedItems, folder->id, [&](const SidebarItem& f) {
            QList<SidebarItem> children = f.children.value_or(QList<SidebarItem>());
            children.append(entry);
            return f.copyWith({.children = std::move(children), .isExpanded = true});
        });
    } else {
        items = _savedItems;
        items.append(std::move(entry));
    }
    const QString openedId = opened ? folder->id : QString();
    _updateActiveTab([&](const RequestTab& tab) {
        return tab.copyWith({.request = request, .savedItemId = id, .origin = request});
    });
    _setSavedItems(std::move(items));
    if (opened) Q_EMIT savedItemChanged(openedId, SidebarItemField::expanded);
    Q_EMIT savedItemAdded(id);
    _notify();
}

void RequestProvider::addRequestToFolder(QString folderId) {
    const SidebarItem* folder = saved_tree::find(_savedItems, folderId);
    if (!folder || !folder->isFolder()) return;
    _appendTab(openedTab(identifiers::newId(), defaultRequest()));
    saveRequest(QStringLiteral("New Request"), folderId);
}

std::optional<QString> RequestProvider::folderOf(const QString& id) const {
    // Depth first through the folders, the path kept: the tree is small and this runs
    // once per Save dialog.
    std::function<std::optional<QString>(const QList<SidebarItem>&, const std::optional<QString>&,
                                         bool&)>
        walk = [&](const QList<SidebarItem>& items, const std::optional<QString>& parent,
                   bool& found) -> std::optional<QString> {
        for (const SidebarItem& item : items) {
            if (item.id == id) {
                found = true;
                return parent;
            }
            if (item.children) {
                const std::optional<QString> inner = walk(*item.children, item.id, found);
                if (found) return inner;
            }
        }
        return std::nullopt;
    };
    bool found = false;
    return walk(_savedItems, std::nullopt, found);
}

void RequestProvider::updateSavedRequest() {
    const std::optional<QString> linked = activeTab().savedItemId;
    if (!linked) return;
    _setSavedItems(saved_tree::replaceRequest(_savedItems, *linked, activeTab().request));
    Q_EMIT savedItemChanged(*linked, SidebarItemField::request);
    _updateActiveTab([](const RequestTab& tab) { return tab.copyWith({.origin = tab.request}); });
}

void RequestProvider::loadRequest(RequestModel request, std::optional<QString> itemId) {
    if (itemId) {
        // An item that is already open is brought to the front with its edits kept; the request
        // passed in is not used.
        for (const RequestTab& tab : std::as_const(_tabs)) {
            if (tab.savedItemId == itemId) {
                _setActiveTabId(tab.id);
                _notify();
                return;
            }
        }
    }
    if (_openedInNewTab(request, itemId)) return;
    // The old response belongs to the request being replaced, so it is cleared with it.
    _updateActiveTab([&](const RequestTab& tab) {
        return tab.copyWith(
            {.request = request, .savedItemId = itemId, .origin = request, .clearResponse = true});
    });
}

void RequestProvider::addFolder(QString name) {
    const SidebarItem folder{.id = identifiers::newId(),
                             .name = name,
                             .type = SidebarItemType::folder,
                             .children = QList<SidebarItem>(),
                             .isExpanded = true};
    addImportedFolder(folder);
}

void RequestProvider::addImportedFolder(SidebarItem folder) {
    const saved_tree::Place place{std::nullopt, _savedItems.size()};
    QList<SidebarItem> items = _savedItems;
    items.append(folder);
    _setSavedItems(std::move(items));
    _recordTreeEdit([this, id = folder.id] { _removeEntry(id); },
                    [this, place, folder] { _insertEntry(place, folder); });
    Q_EMIT savedItemAdded(folder.id);
    _notify();
}

void RequestProvider::_renameEntry(const QString& id, const QString& newName) {
    QList<SidebarItem> items = saved_tree::rename(_savedItems, id, newName);
    for (RequestTab& tab : _tabs) {
        if (tab.savedItemId != id) continue;
        const RequestTab before = tab;
        tab = tab.copyWith({.request = tab.request.copyWith({.name = newName}),
                            .origin = tab.origin.copyWith({.name = newName})});
        _tabsEdited();
        if (const TabFields fields = differences(before, tab)) Q_EMIT tabChanged(tab.id, fields);
    }
    _setSavedItems(std::move(items));
}

void RequestProvider::renameItem(QString id, QString newName) {
    const SidebarItem* item = saved_tree::find(_savedItems, id);
    const std::optional<QString> oldName = item ? std::optional(item->name) : std::nullopt;
    _renameEntry(id, newName);
    Q_EMIT savedItemChanged(id, SidebarItemField::name);
    if (oldName && *oldName != newName)
        _recordTreeEdit([this, id, name = *oldName] { _renameEntry(id, name); },
                        [this, id, newName] { _renameEntry(id, newName); });
    _notify();
}

void RequestProvider::duplicateItem(QString id) {
    QList<SidebarItem> items = saved_tree::duplicate(_savedItems, id);
    // The copy stands right after its source.
    std::optional<saved_tree::Place> place = saved_tree::locate(items, id);
    std::optional<SidebarItem> copy;
    if (place) {
        ++place->index;
        const QList<SidebarItem>* list = &items;
        if (place->folderId) list = &*saved_tree::find(items, *place->folderId)->children;
        if (place->index < list->size()) copy = list->at(place->index);
    }
    _setSavedItems(std::move(items));
    if (copy) Q_EMIT savedItemAdded(copy->id);
    if (place && copy)
        _recordTreeEdit([this, copyId = copy->id] { _removeEntry(copyId); },
                        [this, place = *place, copy = *copy] { _insertEntry(place, copy); });
    _notify();
}

void RequestProvider::_setLink(const QString& tabId, const std::optional<QString>& itemId) {
    const qsizetype index = tabIndex(tabId);
    if (index < 0) return;
    RequestTab& tab = _tabs[index];
    if (tab.savedItemId == itemId) return;
    tab = RequestTab{.id = tab.id,
                     .request = tab.request,
                     .response = tab.response,
                     .isLoading = tab.isLoading,
                     .error = tab.error,
                     .savedItemId = itemId,
                     .unresolvedVariables = tab.unresolvedVariables,
                     .origin = tab.origin,
                     .modified = tab.modified};
    _tabsEdited();
    Q_EMIT tabChanged(tab.id, TabField::savedItem);
}

void RequestProvider::_removeEntry(const QString& id) {
    _setSavedItems(saved_tree::remove(_savedItems, id));
}

void RequestProvider::_insertEntry(const saved_tree::Place& place, const SidebarItem& item) {
    // Never two entries with one id: a step replayed onto a tree that has it already
    // (edited meanwhile) does nothing.
    if (saved_tree::find(_savedItems, item.id)) return;
    _setSavedItems(saved_tree::insertAt(_savedItems, place, item));
}

void RequestProvider::deleteItem(QString id) {
    const std::optional<saved_tree::Place> place = saved_tree::locate(_savedItems, id);
    const SidebarItem* found = saved_tree::find(_savedItems, id);
    const std::optional<SidebarItem> removed = found ? std::optional(*found) : std::nullopt;
    QList<SidebarItem> items = saved_tree::remove(_savedItems, id);
    std::optional<QString> unlinked;
    if (activeTab().savedItemId == id) {
        unlinked = _activeTabId;
        _setLink(_activeTabId, std::nullopt);
    }
    _setSavedItems(std::move(items));
    Q_EMIT savedItemRemoved(id);
    if (place && removed) {
        _recordTreeEdit(
            [this, place = *place, item = *removed, unlinked] {
                _insertEntry(place, item);
                // The tab that lost its link gets it back, if it has not found another.
                if (unlinked && tab(*unlinked) && !tab(*unlinked)->savedItemId)
                    _setLink(*unlinked, item.id);
            },
            [this, id, unlinked] {
                _removeEntry(id);
                if (unlinked && tab(*unlinked) && tab(*unlinked)->savedItemId == id)
                    _setLink(*unlinked, std::nullopt);
            });
    }
    _notify();
}

void RequestProvider::moveItem(QString id, std::optional<QString> targetFolderId) {
    const std::optional<saved_tree::Place> from = saved_tree::locate(_savedItems, id);
    std::optional<QList<SidebarItem>> moved = saved_tree::move(_savedItems, id, targetFolderId);
    if (!moved || !from) return;
    _setSavedItems(std::move(*moved));
    Q_EMIT savedItemMoved(id);
    _recordTreeEdit(
        [this, id, from = *from] {
            const SidebarItem* item = saved_tree::find(_savedItems, id);
            if (!item) return;
            const SidebarItem entry = *item;  // as it is now, edits inside it kept
            _setSavedItems(saved_tree::insertAt(saved_tree::remove(_savedItems, id), from, entry));
        },
        [this, id, targetFolderId] {
            if (auto again = saved_tree::move(_savedItems, id, targetFolderId))
                _setSavedItems(std::move(*again));
        });
    _notify();
}

void RequestProvider::_recordTreeEdit(std::function<void()> undo, std::function<void()> redo) {
    _treeUndo.append(TreeEdit{std::move(undo), std::move(redo), ++_treeEditSerial});
    _treeRedo.clear();
    Q_EMIT treeUndoChanged();
}

void RequestProvider::undoTree() {
    if (_treeUndo.isEmpty()) return;
    TreeEdit edit = _treeUndo.takeLast();
    edit.undo();
    // A step may touch several entries and tabs; the views read the tree afresh.
    Q_EMIT savedItemsReplaced();
    _treeRedo.append(std::move(edit));
    Q_EMIT treeUndoChanged();
    _notify();
}

void RequestProvider::redoTree() {
    if (_treeRedo.isEmpty()) return;
    TreeEdit edit = _treeRedo.takeLast();
    edit.redo();
    // A step may touch several entries and tabs; the views read the tree afresh.
    Q_EMIT savedItemsReplaced();
    _treeUndo.append(std::move(edit));
    Q_EMIT treeUndoChanged();
    _notify();
}

void RequestProvider::toggleExpansion(QString id) {
    _setSavedItems(saved_tree::toggleExpansion(_savedItems, id));
    Q_EMIT savedItemChanged(id, SidebarItemField::expanded);
    _notify();
}

// ---- folder and workspace settings -----------------------------------------------------

folder_chain::Applied RequestProvider::_folderChain(const QString& tabId,
                                                    const RequestModel& request) const {
    const RequestTab* t = tab(tabId);
    const QList<SidebarItem> folders = t && t->savedItemId
                                           ? folder_chain::ancestors(_savedItems, *t->savedItemId)
                                           : QList<SidebarItem>();
    return folder_chain::apply(_rootSettings, folders, request);
}

void RequestProvider::_storeCollectionVariables(const QString& tabId,
                                                const ScriptVariableChanges& changes) {
    const RequestTab* t = tab(tabId);
    const QList<SidebarItem> folders = t && t->savedItemId
                                           ? folder_chain::ancestors(_savedItems, *t->savedItemId)
                                           : QList<SidebarItem>();
    QStringList names = changes.set.keys() + changes.unset;
    const QHash<QString, QString> owners = folder_chain::owners(_rootSettings, folders, names);
    // One change per owner: its variables with the names it owns set or unset.
    QHash<QString, std::pair<QHash<QString, QString>, QStringList>> perOwner;
    for (auto it = changes.set.begin(); it != changes.set.end(); ++it)
        perOwner[owners.value(it.key())].first.insert(it.key(), it.value());
    for (const QString& name : changes.unset) perOwner[owners.value(name)].second.append(name);
    for (auto it = perOwner.begin(); it != perOwner.end(); ++it) {
        const QString& owner = it.key();
        FolderSettings settings = _rootSettings;
        if (!owner.isEmpty()) {
            const SidebarItem* folder = saved_tree::find(_savedItems, owner);
            if (!folder) continue;
            settings = *folder->settings;
        }
        settings.variables =
            folder_chain::applied(settings.variables, it.value().first, it.value().second);
        updateFolderSettings(owner, settings);
    }
}

void RequestProvider::_loadRootSettings() {
    const std::optional<QByteArray> text = _prefs.readText(kWorkspaceSettingsKey);
    if (!text) return;
    try {
        const nlohmann::ordered_json json =
            nlohmann::ordered_json::parse(text->constBegin(), text->constEnd());
        json_read::requireObject(json, QString());
        _rootSettings = FolderSettings::readFrom(json, _sealer);
    } catch (const std::exception& e) {
        const QString kept = _prefs.keepAside(kWorkspaceSettingsKey);
        const auto* read = dynamic_cast<const JsonReadError*>(&e);
        _loadWarnings.append(u"The workspace settings could not be read ("_s +
                             (read ? read->message() : u"not JSON"_s) + u"); they were kept in "_s +
                             kept + u"."_s);
        _keptCopies.append(kept);
    }
}

void RequestProvider::updateFolderSettings(const QString& folderId,
                                           const FolderSettings& settings) {
    if (folderId.isEmpty()) {
        if (settings == _rootSettings) return;
        _rootSettings = settings;
        _prefs.writeText(kWorkspaceSettingsKey, [settings, &sealer = _sealer] {
            nlohmann::ordered_json json = nlohmann::ordered_json::object();
            settings.writeInto(json, sealer);
            return QByteArray::fromStdString(json.dump());
        });
        Q_EMIT rootSettingsChanged();
        _notify();
        return;
    }
    const SidebarItem* folder = saved_tree::find(_savedItems, folderId);
    if (!folder || !folder->isFolder() || *folder->settings == settings) return;
    _setSavedItems(saved_tree::update(_savedItems, folderId, [&](const SidebarItem& item) {
        return item.copyWith({.settings = settings});
    }));
    Q_EMIT savedItemChanged(folderId, SidebarItemField::settings);
    _notify();
}

// ---- assertions --------------------------------------------------------------------------

void RequestProvider::_afterAnswer(const QString& tabId, const RequestModel& sent,
                                   const ResponseModel& response,
                                   const QList<ScriptSource>& afterScripts,
                                   const QList<Assertion>& checks) {
    const RequestTab* t = tab(tabId);
    if (!t || !t->scriptReport || _scriptRuns.contains(tabId)) return;
    if (checks.isEmpty()) {
        if (!afterScripts.isEmpty()) _runAfterResponse(tabId, sent, response, afterScripts);
        return;
    }
    // Off this thread: a body may be large to parse and a pattern slow to match. The results
    // come before the After Response scripts' tests, which start once they are in.
    const quint64 run = ++_assertionSerial;
    _assertionRuns.insert(tabId, run);
    QPointer<RequestProvider> self(this);
    QThreadPool::globalInstance()->start([self, tabId, sent, response, afterScripts, checks, run] {
        ScriptOutcome outcome;
        outcome.tests = assertion_check::evaluate(checks, response);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, tabId, sent, response, afterScripts, run, outcome] {
                if (!self || !self->tab(tabId) || self->_assertionRuns.value(tabId) != run) return;
                self->_assertionRuns.remove(tabId);
                self->_addToReport(tabId, outcome, !afterScripts.isEmpty());
                if (!afterScripts.isEmpty() && !self->_scriptRuns.contains(tabId))
                    self->_runAfterResponse(tabId, sent, response, afterScripts);
            },
            Qt::QueuedConnection);
    });
}
