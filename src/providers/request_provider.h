#pragma once

#include "models/history_item.h"
#include "models/request_model.h"
#include "models/request_tab.h"
#include "models/sidebar_item.h"
#include "services/http_service.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class PreferencesStore;

// The one workspace state: open tabs, the saved tree, the history and the running
// exchanges. Views read it and redraw on `changed`; every user action is one call here.
//
//   views ──call──► RequestProvider ──changed()──► views read again
//                        │   ├─ HttpService + one HttpClient per send (activeClients)
//                        │   └─ PreferencesStore: "saved_requests", "request_history"
//
// Every operation that changes the state emits `changed` once, synchronously, after the
// change. Lasting changes start a store and return without waiting for it.
// The store is borrowed: it must outlive this object.
class RequestProvider final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestProvider)

public:
    static constexpr int kHistoryLimit = 50;
    static inline const QString kSavedKey = QStringLiteral("saved_requests");
    static inline const QString kHistoryKey = QStringLiteral("request_history");

    // Loads the stored tree and history before returning, so nothing the user does can
    // be replaced by a late load; seeds the sample folder when the rules say so.
    explicit RequestProvider(PreferencesStore& prefs, QObject* parent = nullptr);
    ~RequestProvider() override;

    // Fields, read-only for views.
    [[nodiscard]] const QList<RequestTab>& tabs() const { return _tabs; }
    [[nodiscard]] const QString& activeTabId() const { return _activeTabId; }
    [[nodiscard]] const QList<SidebarItem>& savedItems() const { return _savedItems; }
    [[nodiscard]] const QList<HistoryItem>& history() const { return _history; }
    [[nodiscard]] const QHash<QString, std::shared_ptr<HttpClient>>& activeClients() const {
        return _activeClients;
    }
    [[nodiscard]] const HttpService& httpService() const { return _httpService; }

    // Getters, all reading the active tab.
    [[nodiscard]] const RequestTab& activeTab() const;
    [[nodiscard]] const RequestModel& request() const { return activeTab().request; }
    [[nodiscard]] const std::optional<ResponseModel>& response() const { return activeTab().response; }
    [[nodiscard]] bool isLoading() const { return activeTab().isLoading; }
    [[nodiscard]] const std::optional<QString>& error() const { return activeTab().error; }
    [[nodiscard]] const std::optional<QString>& activeItemId() const { return activeTab().savedItemId; }

    // Messages about stored data that could not be read at start (each names where the
    // unreadable text was kept). Empty when all was well. Cleared by takeLoadWarnings().
    [[nodiscard]] QStringList takeLoadWarnings();

    // Operations that find things by id take their arguments by value: callers often pass
    // an id or a request that lives inside the very tree or tab these operations replace.

    // Tabs.
    void addNewTab();
    void setActiveTab(QString id);
    void closeTab(QString id);
    void loadSample(RequestModel request);

    // Setters of the active tab's request.
    void updateUrl(const QString& url);
    void updateMethod(const QString& method);
    void updateHeaders(const OrderedMap& headers);
    void updateParams(const OrderedMap& params);
    void updateBody(const QString& body);
    void updateBodyContentType(const QString& contentType);
    void updateAuthType(const QString& authType);
    void updateAuthUsername(const QString& username);
    void updateAuthPassword(const QString& password);

    // Exchanges.
    void sendRequest();
    void cancelRequest();

    // History.
    void addToHistory(const RequestModel& request, int statusCode);
    void clearHistory();

    // Saved tree.
    void saveRequest(QString name);
    void updateSavedRequest();
    void loadRequest(RequestModel request, std::optional<QString> itemId = std::nullopt);
    void addFolder(QString name);
    void renameItem(QString id, QString newName);
    void duplicateItem(QString id);
    void deleteItem(QString id);
    // Refused (no change, no store, no notification) when the entry is not found or the
    // target is the entry itself or lies inside it.
    void moveItem(QString id, std::optional<QString> targetFolderId = std::nullopt);
    void toggleExpansion(QString id);

    // Blocks until every store started so far is on disk. For "Exit" and tests.
    void waitForStores();

Q_SIGNALS:
    void changed();

private:
    using Transform = std::function<RequestTab(const RequestTab&)>;
    using ItemUpdate = std::function<SidebarItem(const SidebarItem&)>;

    void _updateActiveTab(const Transform& transform);
    void _updateTabById(const QString& id, const Transform& transform);
    void _notify();
    void _finishSend(const QString& tabId, const RequestModel& sent,
                     const std::shared_ptr<HttpClient>& client, quint64 sequence,
                     const ResponseModel& response);

    void _loadFromPrefs();
    void _saveToPrefs();
    void _seedSampleApis();
    void _saveHistoryToPrefs();

    static QList<SidebarItem> _updateRecursive(const QList<SidebarItem>& items, const QString& id,
                                               const ItemUpdate& update);
    static QList<SidebarItem> _updateItemInList(const QList<SidebarItem>& items, const QString& id,
                                                const ItemUpdate& update);
    static QList<SidebarItem> _deleteRecursive(const QList<SidebarItem>& items, const QString& id);
    static QList<SidebarItem> _duplicateRecursive(const QList<SidebarItem>& items, const QString& id);

    PreferencesStore& _prefs;
    HttpService _httpService;
    QList<RequestTab> _tabs;
    QString _activeTabId;
    QList<SidebarItem> _savedItems;
    QList<HistoryItem> _history;
    QHash<QString, std::shared_ptr<HttpClient>> _activeClients;
    QHash<QString, quint64> _latestSend;  // tab id -> sequence of its newest send
    quint64 _sendSequence = 0;
    QStringList _loadWarnings;
};
