#pragma once

#include "models/folder_settings.h"
#include "models/history_item.h"
#include "models/proxy_settings.h"
#include "models/request_model.h"
#include "models/request_tab.h"
#include "models/saved_tree.h"
#include "models/sidebar_item.h"
#include "models/tls_settings.h"
#include "providers/send_progress.h"
#include "scripting/folder_chain.h"
#include "scripting/script_records.h"
#include "services/workspace_keys.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class EnvironmentProvider;
class HttpClient;
class HttpService;
class OAuth2Flow;
struct GraphqlSchema;
class CookieProvider;
class PreferencesStore;
class QTimer;
class SecretSealer;
class ScriptRunner;
class SendRegistry;
struct SendTicket;
class WorkspaceStore;

// The one workspace state: open tabs, the saved tree, the history and the running
// exchanges. Every user action is one call here; views connect to the signals that
// cover what they show.
//
//   views ──call──► RequestProvider ──tabAdded / tabClosed / activeTabChanged
//                        │                 tabChanged(id, fields)
//                        │                 savedItemAdded / Removed / Moved(id),
//                        │                 savedItemChanged(id, fields), savedItemsReplaced
//                        │                 historyPrepended(droppedLast), historyCleared,
//                        │                 historyReplaced ──► views
//                        │            └─── changed() after each step (coarse)
//                        ├─ saved_tree:: pure functions on the tree
//                        ├─ SendRegistry: one HttpClient per running send, numbered
//                        ├─ HttpService: builds, sends, decodes
//                        └─ WorkspaceStore: "saved_requests", "request_history",
//                                           "open_tabs" (at most once per kOpenTabsStoreMs)
//
// A tab remembers what it was opened from (`origin`) and is `modified` while its request
// differs from it. Opening a saved entry, a history entry or a sample replaces the active
// tab's request, unless that tab is modified: then it opens in a new tab, so a click never
// throws work away.
//
// Every operation emits its precise signals, synchronously, each followed by `changed`
// once the step it describes is complete: most operations are one step and emit `changed`
// once; saving a request (the tab's link, then the tree) emits it twice, and so does an
// answer arriving (the tab, then the history) after the one its send emitted when it
// began. A refused operation (an unknown tab, a refused move, a cancel with
// nothing running) emits nothing; choosing the tab that is already active emits `changed`
// alone. Lasting changes start a store and return without waiting for it. The
// preferences store and the sealer are borrowed: they must outlive this object.
class RequestProvider final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestProvider)

public:
    static constexpr int kHistoryLimit = 50;
    // Open tabs are stored this long after the first edit that follows a store; a crash
    // loses at most this much typing.
    static constexpr int kOpenTabsStoreMs = 750;
    static inline const QString kSavedKey = workspace_keys::kSaved;
    static inline const QString kHistoryKey = workspace_keys::kHistory;

    // Loads the stored tree and history before returning, so nothing the user does can
    // be replaced by a late load; seeds the sample folder when the rules say so.
    RequestProvider(PreferencesStore& prefs, const SecretSealer& sealer, QObject* parent = nullptr);
    ~RequestProvider() override;

    // Fields, read-only for views.
    [[nodiscard]] const QList<RequestTab>& tabs() const { return _tabs; }
    [[nodiscard]] const QString& activeTabId() const { return _activeTabId; }
    [[nodiscard]] const QList<SidebarItem>& savedItems() const { return _savedItems; }
    [[nodiscard]] const QList<HistoryItem>& history() const { return _history; }
    // The variables that sends resolve their requests with (owned here, loaded with the
    // workspace). Changing them is for the views the home screen hands them to.
    [[nodiscard]] const EnvironmentProvider& environments() const { return *_environments; }
    [[nodiscard]] EnvironmentProvider& environments() { return *_environments; }
    // The cookie jar every exchange shares (owned here; loaded at the first send).
    [[nodiscard]] CookieProvider& cookieJar() { return *_cookieJar; }

    // Getters, all reading the active tab.
    [[nodiscard]] const RequestTab& activeTab() const;
    [[nodiscard]] const RequestModel& request() const { return activeTab().request; }
    [[nodiscard]] const std::optional<ResponseModel>& response() const {
        return activeTab().response;
    }
    [[nodiscard]] bool isLoading() const { return activeTab().isLoading; }
    [[nodiscard]] const std::optional<QString>& error() const { return activeTab().error; }
    [[nodiscard]] const std::optional<QString>& activeItemId() const {
        return activeTab().savedItemId;
    }

    // The tab with `id`, or null.
    [[nodiscard]] const RequestTab* tab(const QString& id) const;
    // Its position in `tabs`, or -1.
    [[nodiscard]] qsizetype tabIndex(const QString& id) const;

    // Messages about stored data that could not be read at start (each names where the
    // unreadable text was kept). Empty when all was well. Cleared by takeLoadWarnings().
    [[nodiscard]] QStringList takeLoadWarnings();
    // Where the copies of unreadable stored files were kept at start (may be empty).
    [[nodiscard]] const QStringList& keptCopies() const { return _keptCopies; }

    // Operations that find things by id take their arguments by value: callers often pass
    // an id or a request that lives inside the very tree or tab these operations replace.

    // Tabs.
    void addNewTab();
    // A tab of its own for a collection run, titled `title`, made active; its id. Runner
    // tabs are not stored: the next session starts without them.
    QString addRunnerTab(const QString& title);
    // A runner tab shows it is busy while its run goes on (its entry's spinner).
    void setRunnerRunning(const QString& tabId, bool running);
    void setActiveTab(QString id);
    // The last tab stays open, unless it is a runner tab: a new request tab takes its place.
    void closeTab(QString id);
    // Replaces the active tab's request (a pasted cURL command) and unlinks it; the tab
    // then counts as changed, as after an edit.
    void loadSample(RequestModel request);
    // A sample chosen from the menu or a chip: in a new tab when the active one is modified.
    void openSample(RequestModel request);

    // Setters of the active tab's request.
    void updateUrl(const QString& url);
    void updateMethod(const QString& method);
    // The whole map and the keys of its rows that are switched off (none by default).
    void updateHeaders(const OrderedMap& headers, const QStringList& disabled = {});
    void updateParams(const OrderedMap& params, const QStringList& disabled = {});
    void updateBody(const QString& body);
    void updateBodyContentType(const QString& contentType);
    void updateAuthType(const QString& authType);
    void updateAuthUsername(const QString& username);
    void updateAuthPassword(const QString& password);
    void updateAuthToken(const QString& token);
    void updateApiKeyName(const QString& name);
    void updateApiKeyValue(const QString& value);
    // "header" or "query".
    void updateApiKeyIn(const QString& place);
    void updateAuthDetails(const AuthDetails& details);
    void updateOAuth2(const OAuth2Settings& settings);
    // "Get New Access Token" for the active tab's OAuth 2.0 settings: a flow at a time; its
    // token is written into that tab's request when it comes. The browser step (for the
    // Authorization Code grant) goes through the opener the window sets.
    void getNewAccessToken();
    void cancelAccessToken();
    // "Clear Token": the access and refresh tokens and the expiry are dropped.
    void clearAccessToken();
    // What the running or last flow says ("Waiting for the sign-in in the browser…", an
    // error, "Token received"); empty when none ran for this tab.
    [[nodiscard]] QString accessTokenStatus(const QString& tabId) const;
    [[nodiscard]] bool isGettingAccessToken() const;
    void setBrowserOpener(std::function<bool(const QString& url)> opener);
    void updatePreRequestScript(const QString& source);
    void updateAssertions(const QList<Assertion>& assertions);
    void updateTestScript(const QString& source);
    // Redirects, HTTP version, TLS verification and connection reuse of this request.
    void updateOptions(const RequestOptions& options);
    // The body's kind (request_body::) and content type together: one pick of the
    // Content Type selector is one change.
    void updateBodyKind(const QString& kind, const QString& contentType);
    void updateFormFields(const OrderedMap& fields, const QStringList& disabled = {});
    void updateMultipartParts(const MultipartParts& parts);
    // A file chosen for the whole body, with the content type its name suggests.
    void chooseBodyFile(const QString& path, const QString& contentType);
    void updateGraphqlQuery(const QString& query);
    void updateGraphqlVariables(const QString& variables);
    void updateGraphqlOperationName(const QString& name);
    void updatePathVariables(const OrderedMap& values);

    // Exchanges.
    void sendRequest();
    void cancelRequest();

    // History. Returns the new entry's id.
    QString addToHistory(const RequestModel& request, int statusCode);
    void clearHistory();
    // The response of the history entry `historyId` while a tab still shows it (the last
    // send of that tab); null otherwise: the history itself keeps no responses.
    [[nodiscard]] const ResponseModel* historyResponse(const QString& historyId) const;

    // Saved tree.
    // Saves the active tab's request as a new entry at the end of the folder `folderId`
    // (the top level when absent, or when no folder has that id), opened so that the
    // entry shows, and links the tab to it.
    void saveRequest(QString name, std::optional<QString> folderId = std::nullopt);
    // A folder's "New Request": a new tab with the default request, linked to a new entry
    // "New Request" at the end of the folder. Nothing happens when no folder has the id.
    void addRequestToFolder(QString folderId);
    void updateSavedRequest();
    // Shows the tab already linked to `itemId`, else opens the request in the active tab,
    // or in a new one when the active tab is modified.
    void loadRequest(RequestModel request, std::optional<QString> itemId = std::nullopt);
    void addFolder(QString name);
    // The folder that holds the entry `id`; absent for the top level or an unknown id.
    [[nodiscard]] std::optional<QString> folderOf(const QString& id) const;
    void renameItem(QString id, QString newName);
    void duplicateItem(QString id);
    void deleteItem(QString id);
    // Refused (no change, no store, no notification) when the entry is not found or the
    // target is the entry itself or lies inside it.
    void moveItem(QString id, std::optional<QString> targetFolderId = std::nullopt);
    void toggleExpansion(QString id);
    // An imported collection appended at the top level: one change, one store. Its
    // entries bring fresh ids of their own; nothing already in the tree is touched.
    void addImportedFolder(SidebarItem folder);

    // Undo and redo of the edits of the saved tree (delete, rename, move, duplicate, new
    // folder, import), for the whole session. Each step acts on the entries by id in the
    // tree as it is now, so a later save or fold is kept when an earlier edit is undone.
    [[nodiscard]] bool canUndoTree() const { return !_treeUndo.isEmpty(); }
    [[nodiscard]] bool canRedoTree() const { return !_treeRedo.isEmpty(); }
    // A number for the edit undoTree() would undo now (0: none), so that an offer to undo
    // one edit ("Deleted …" with Undo) can tell whether it still is the latest.
    [[nodiscard]] quint64 lastTreeEdit() const {
        return _treeUndo.isEmpty() ? 0 : _treeUndo.last().serial;
    }
    void undoTree();
    void redoTree();

    // Stores the open tabs if they changed since their last store, then blocks until every
    // store started so far is on disk. For "Exit" and tests.
    void waitForStores();

    // While some change is not on disk because its store failed: "<folder>: <reason>".
    // The changes stay in memory; each later change, and retryStores(), writes them again.
    [[nodiscard]] const std::optional<QString>& storeProblem() const { return _storeProblem; }
    // The folder the stores write to.
    [[nodiscard]] QString dataFolder() const;
    void retryStores();

    // The limit on each send, in seconds (0: none), stored under `request_timeout`.
    static inline const QString kRequestTimeoutKey = QStringLiteral("request_timeout");
    [[nodiscard]] int requestTimeout() const;
    void setRequestTimeout(int seconds);
    // The most body bytes a send may hold in memory (0: no limit), stored under
    // `response_size_limit`; 1 GB until set.
    static inline const QString kResponseLimitKey = QStringLiteral("response_size_limit");
    [[nodiscard]] qint64 responseLimit() const;
    void setResponseLimit(qint64 bytes);
    // Sends the active tab's request with its response body streamed into the file at
    // `path` (atomically) instead of memory; the response then says where it went.
    void sendRequestToFile(const QString& path);
    // What a request's options fall back on (Settings → "Connection…"), each under a key
    // of its own.
    static inline const QString kHttpVersionKey = QStringLiteral("http_version");
    static inline const QString kFollowRedirectsKey = QStringLiteral("follow_redirects");
    static inline const QString kMaxRedirectsKey = QStringLiteral("max_redirects");
    static inline const QString kKeepMethodKey = QStringLiteral("keep_method_on_redirect");
    [[nodiscard]] const ExchangeDefaults& exchangeDefaults() const;
    void setExchangeDefaults(const ExchangeDefaults& defaults);
    // The language last chosen in "Copy as Code" (its shown name), stored under
    // `snippet_language`; empty until one was chosen.
    static inline const QString kSnippetLanguageKey = QStringLiteral("snippet_language");
    [[nodiscard]] QString snippetLanguage() const;
    void setSnippetLanguage(const QString& name);

    // Settings → "Certificates…": certificates trusted by their public key for one host and
    // port, and PEM files of extra authorities.
    static inline const QString kTrustedCertificatesKey = QStringLiteral("trusted_certificates");
    static inline const QString kCaFilesKey = QStringLiteral("ca_files");
    [[nodiscard]] const TlsSettings& tlsSettings() const;
    // Trusts `certificate` for its host and port, in place of any trusted there before.
    void trustCertificate(const ServerCertificate& certificate);
    void removeTrustedCertificate(const QString& host, int port);
    void setCaFiles(const QStringList& files);
    // Client certificates by host (and port), under `client_certificates`, passphrases
    // sealed; read at the first send or the first call of clientCertificates(), not at
    // start. One for the same host and port is replaced.
    static inline const QString kClientCertificatesKey = QStringLiteral("client_certificates");
    [[nodiscard]] const QList<ClientCertificate>& clientCertificates();
    void setClientCertificate(const ClientCertificate& certificate);
    void removeClientCertificate(const QString& host, int port);
    // Settings → "Proxy…": `proxy` (all but the password) and `proxy_password` (sealed).
    // The password is opened at the first send or the first read of proxySettings(), not at
    // start.
    static inline const QString kProxyKey = QStringLiteral("proxy");
    static inline const QString kProxyPasswordKey = QStringLiteral("proxy_password");
    [[nodiscard]] const ProxySettings& proxySettings();
    void setProxySettings(const ProxySettings& proxy);
    // How far the tab's running send has come; nullopt when none runs.
    [[nodiscard]] std::optional<SendProgress> sendProgress(const QString& tabId) const;
    // True from sendRequest until its answer is written back or it is cancelled, also for
    // a tab closed meanwhile (its exchange runs on and is recorded in the history).
    [[nodiscard]] bool isSending(const QString& tabId) const;

    // The limit on each script, in milliseconds, stored under `script_time_limit`.
    static inline const QString kScriptTimeLimitKey = QStringLiteral("script_time_limit");
    [[nodiscard]] int scriptTimeLimitMs() const { return _scriptTimeLimitMs; }
    void setScriptTimeLimitMs(int ms);
    // The workspace root's headers, auth, scripts and variables (under every request),
    // stored under `workspace_settings` in the folder settings' own form.
    static inline const QString kWorkspaceSettingsKey = QStringLiteral("workspace_settings");
    [[nodiscard]] const FolderSettings& rootSettings() const { return _rootSettings; }
    // A folder's settings (`folderId` empty: the root's). One change, one store; a folder
    // announces it with savedItemChanged(id, settings), the root with rootSettingsChanged.
    // Nothing happens for an id that is no folder.
    void updateFolderSettings(const QString& folderId, const FolderSettings& settings);

    // The script worker's runner: made on the first send that has a script, so a
    // workspace without scripts never starts a worker. Null until then.
    [[nodiscard]] ScriptRunner* scriptRunner() const { return _scripts.get(); }

    // GraphQL schemas asked of servers this session, by the URL as the tab has it. A fetch
    // sends the introspection query to the active tab's URL with its headers, auth and
    // settings (not recorded in the history) and ends with graphqlSchemaFetched.
    void fetchGraphqlSchema();
    [[nodiscard]] std::shared_ptr<const GraphqlSchema> graphqlSchema(const QString& url) const {
        return _graphqlSchemas.value(url);
    }
    [[nodiscard]] bool isFetchingGraphqlSchema(const QString& url) const {
        return _schemaFetches.contains(url);
    }
    // The same, made when first asked for: a collection run with scripts shares the worker.
    [[nodiscard]] ScriptRunner& scriptWorker() { return _runner(); }
    // The HTTP layer with the program's settings (timeout, defaults, TLS), which a
    // collection run copies.
    [[nodiscard]] const HttpService& httpService() const;

Q_SIGNALS:
    // After every operation that changed anything, whatever it was.
    void changed();

    // Precise signals, each before `changed`. Indexes are positions in `tabs`.
    void tabAdded(const QString& tabId, qsizetype index);
    void tabClosed(const QString& tabId, qsizetype index);
    void activeTabChanged(const QString& tabId);
    // Parts of one tab changed; `fields` is never empty.
    void tabChanged(const QString& tabId, TabFields fields);

    // The saved tree, after the change. `id` names the entry concerned (with everything
    // inside it): an entry added (a save, a new folder, a copy, an import), removed, or
    // moved (its target folder unfolded too); or one changed in place (a rename, a fold,
    // an updated request). Anything else, such as the whole tree put back by an undo, is
    // `savedItemsReplaced`: views then read the tree afresh.
    void savedItemAdded(const QString& id);
    void savedItemRemoved(const QString& id);
    void savedItemMoved(const QString& id);
    void savedItemChanged(const QString& id, SidebarItemFields fields);
    void savedItemsReplaced();

    // The history, after the change: one entry put in front (`history().first()`), and
    // the oldest one dropped when `droppedLast` (the list was at kHistoryLimit).
    void historyPrepended(bool droppedLast);
    // The history emptied (also when it was empty already).
    void historyCleared();
    // The same entries, read anew (their secrets opened once the key arrived).
    void historyReplaced();
    // Body bytes arrived for the tab's running send (at most ten times a second).
    void sendProgressed(const QString& tabId);
    void requestTimeoutChanged(int seconds);
    void responseLimitChanged(qint64 bytes);
    void scriptTimeLimitChanged(int ms);
    void rootSettingsChanged();
    void exchangeDefaultsChanged();
    void tlsSettingsChanged();
    void proxySettingsChanged();
    void accessTokenStatusChanged(const QString& tabId);
    // canUndoTree() or canRedoTree() may have changed.
    void treeUndoChanged();
    // storeProblem() appeared, changed or cleared.
    void storeProblemChanged();
    // A fetch of the schema at `url` ended: `error` is empty when graphqlSchema(url) has it.
    void graphqlSchemaFetched(const QString& url, const QString& error);
    // Something about the secrets to tell the user once (the keyring could not be used;
    // stored passwords could not be unlocked).
    void secretsNotice(const QString& text);

private:
    using Transform = std::function<RequestTab(const RequestTab&)>;

    // Replace the tab and notify. `known` names the changed parts when the caller knows
    // them (the setters); otherwise they are worked out by comparing.
    void _updateActiveTab(const Transform& transform, TabFields known = {});
    void _updateTabById(const QString& id, const Transform& transform, TabFields known = {});
    void _setActiveTabId(const QString& id);
    // Replaces and stores the tree; the caller emits what changed.
    void _setSavedItems(QList<SidebarItem> items);
    void _notify();
    void _appendTab(RequestTab tab);
    // Opens `request` in a new tab when the active tab is modified; false otherwise.
    bool _openedInNewTab(const RequestModel& request, const std::optional<QString>& itemId);
    void _tabsEdited();
    void _storeOpenTabs();
    void _flushOpenTabs();
    // Sends `toSend` for the tab (resolving its references, the scripts' local variables
    // first) and records `sent` in the history.
    // `afterScripts` run once the answer is in; `scripted` when the send has scripts (its
    // report is kept).
    void _startExchange(const QString& tabId, const RequestModel& sent, const RequestModel& toSend,
                        const QList<ScriptSource>& afterScripts, bool scripted);
    // Where the next send of a tab writes its body (Send and Save to File), taken by it.
    QHash<QString, QString> _saveTargets;
    // The history entry of each tab's shown response, by tab id.
    QHash<QString, QString> _shownHistoryIds;
    ScriptRunner& _runner();
    [[nodiscard]] QJsonObject _scriptContext(const QString& tabId, const RequestModel& request,
                                             const ResponseModel* response) const;
    // Stores what the scripts set in the globals and the active environment; keeps
    // collection and local values for the session and the send.
    void _applyScriptVariables(const QString& tabId, const ScriptOutcome& outcome);
    void _addToReport(const QString& tabId, const ScriptOutcome& outcome, bool running);
    void _runAfterResponse(const QString& tabId, const RequestModel& sent,
                           const ResponseModel& response, const QList<ScriptSource>& scripts);
    // The folders of the tab's saved entry (none for an unsaved tab) and the root, applied.
    [[nodiscard]] folder_chain::Applied _folderChain(const QString& tabId,
                                                     const RequestModel& request) const;
    // pm.collectionVariables changes, stored in the folders (or the root) that own them.
    void _storeCollectionVariables(const QString& tabId, const ScriptVariableChanges& changes);
    void _loadRootSettings();
    // Evaluates the assertions (off this thread), then runs the After Response scripts.
    void _afterAnswer(const QString& tabId, const RequestModel& sent, const ResponseModel& response,
                      const QList<ScriptSource>& afterScripts, const QList<Assertion>& checks);
    // The running evaluation of each tab's assertions; a newer send drops an older one's.
    QHash<QString, quint64> _assertionRuns;
    quint64 _assertionSerial = 0;
    void _loadExchangeDefaults();
    void _loadTlsSettings();
    void _setTlsSettings(const TlsSettings& tls);
    void _loadProxySettings();
    // Opens the stored proxy password once the key allows it; true when it is known.
    bool _openProxyPassword();
    void _finishSend(const QString& tabId, const RequestModel& sent, const SendTicket& ticket,
                     const ResponseModel& response);

    // Destroyed in reverse order: `_sends` closes the clients still registered while
    // `_httpService` is still there.
    std::unique_ptr<HttpService> _httpService;
    QHash<QString, std::shared_ptr<const GraphqlSchema>> _graphqlSchemas;
    QHash<QString, std::shared_ptr<HttpClient>> _schemaFetches;
    QList<RequestTab> _tabs;
    QString _activeTabId;
    QList<SidebarItem> _savedItems;
    QList<HistoryItem> _history;
    std::unique_ptr<WorkspaceStore> _store;
    std::unique_ptr<EnvironmentProvider> _environments;
    std::unique_ptr<CookieProvider> _cookieJar;
    std::unique_ptr<SendRegistry> _sends;
    QStringList _loadWarnings;
    QStringList _keptCopies;
    PreferencesStore& _prefs;
    // Read from the store the first time it is asked for; the store's writes lag behind.
    mutable std::optional<QString> _snippetLanguage;
    std::unique_ptr<QTimer> _tabsTimer;
    bool _tabsDirty = false;
    std::unique_ptr<ScriptRunner> _scripts;
    int _scriptTimeLimitMs = 5000;
    // The running script chain of each tab, for Cancel.
    QHash<QString, quint64> _scriptRuns;
    // pm.variables values, for the send only.
    QHash<QString, QHash<QString, QString>> _localVariables;
    FolderSettings _rootSettings;
    std::optional<QString> _storeProblem;
    const SecretSealer& _sealer;
    // The stored proxy password was opened (or there is none); until then it is never
    // written over, so that a key that comes back brings it back.
    bool _proxyPasswordKnown = false;
    std::unique_ptr<OAuth2Flow> _oauth;
    QString _oauthTabId;
    QHash<QString, QString> _oauthStatus;
    std::function<bool(const QString&)> _openBrowser;
    OAuth2Flow& _oauthFlow();
    void _setOAuthStatus(const QString& tabId, const QString& text);
    // A token that has expired is refreshed first when a refresh token exists; true when
    // the send was put off until then.
    bool _refreshBeforeSend();
    // The stored client certificates were read; `_clientsLocked`: some passphrase could not
    // be opened (another key), so the stored list is never written over.
    bool _clientsLoaded = false;
    bool _clientsLocked = false;
    void _loadClientCertificates();
    void _readStoreProblem();
    void _keyArrived(const QString& notice);

    // One undoable edit: the two ways of replaying it on the tree of the moment.
    struct TreeEdit {
        std::function<void()> undo;
        std::function<void()> redo;
        quint64 serial = 0;
    };
    QList<TreeEdit> _treeUndo;
    QList<TreeEdit> _treeRedo;
    quint64 _treeEditSerial = 0;
    void _recordTreeEdit(std::function<void()> undo, std::function<void()> redo);
    // The tree steps that edits replay, each one store and one notification.
    void _removeEntry(const QString& id);
    void _insertEntry(const saved_tree::Place& place, const SidebarItem& item);
    void _renameEntry(const QString& id, const QString& name);
    void _setLink(const QString& tabId, const std::optional<QString>& itemId);
};
