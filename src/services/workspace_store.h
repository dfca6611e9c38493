#pragma once

#include "models/history_item.h"
#include "models/request_tab.h"
#include "models/sidebar_item.h"
#include "services/workspace_keys.h"

#include <QList>
#include <QString>
#include <QStringList>

class PreferencesStore;
class SecretSealer;

// The workspace's lasting part on disk: the saved tree under "saved_requests" and the
// history under "request_history", each a compact JSON array in the preferences store,
// and the open tabs under "open_tabs" (their requests in the saved tree's form, without
// answers).
//
//   load():  read both keys ─► records (passwords opened by the sealer)
//            unreadable text ─► copied aside first, one warning per key
//            no sample folder ─► the sample folder is seeded and stored
//   store*(): snapshot (O(1), the lists are shared) ─► encoded and sealed on the writer thread
//
// Both the preferences store and the sealer are borrowed and must outlive this object and
// every store it started (the application root owns all three).
class WorkspaceStore final {
public:
    static inline const QString kSavedKey = workspace_keys::kSaved;
    static inline const QString kHistoryKey = workspace_keys::kHistory;
    static inline const QString kSampleFolderId = QStringLiteral("sample_collection");
    static inline const QString kOpenTabsKey = workspace_keys::kOpenTabs;

    // One open tab as stored: its request, its link, and what it was opened from when
    // that differs from the request (the unsaved marker comes back with it).
    struct StoredTab {
        RequestModel request;
        std::optional<QString> savedItemId;
        std::optional<RequestModel> origin;
        bool operator==(const StoredTab&) const = default;
    };
    struct OpenTabs {
        QList<StoredTab> tabs;  // empty: none stored (or unreadable)
        qsizetype active = 0;
    };

    struct Loaded {
        QList<SidebarItem> savedItems;
        QList<HistoryItem> history;
        OpenTabs openTabs;
        // One line per key that could not be read, naming where its text was kept, and
        // one when stored passwords could not be unlocked.
        QStringList warnings;
        // Where the copies of unreadable files were kept (for "Show Folder").
        QStringList keptCopies;
    };

    WorkspaceStore(PreferencesStore& prefs, const SecretSealer& sealer);
    WorkspaceStore(const WorkspaceStore&) = delete;
    WorkspaceStore& operator=(const WorkspaceStore&) = delete;

    // Reads both keys. Each key is handled on its own; an unreadable tree is not seeded.
    [[nodiscard]] Loaded load();

    void storeSavedItems(const QList<SidebarItem>& items);
    void storeHistory(const QList<HistoryItem>& items);
    void storeOpenTabs(const QList<RequestTab>& tabs, qsizetype active);
    // Blocks until every store started so far is on disk.
    void waitForWrites();

    // The stored forms, as the writer thread makes them.
    [[nodiscard]] static QByteArray encodeSavedItems(const QList<SidebarItem>& items,
                                                     const SecretSealer& sealer);
    [[nodiscard]] static QByteArray encodeHistory(const QList<HistoryItem>& items,
                                                  const SecretSealer& sealer);
    [[nodiscard]] static QByteArray encodeOpenTabs(const OpenTabs& tabs,
                                                   const SecretSealer& sealer);
    // Throws JsonReadError when the text is not a stored set of tabs.
    [[nodiscard]] static OpenTabs decodeOpenTabs(const QByteArray& text,
                                                 const SecretSealer& sealer);

    // The first-run sample folder with its six requests. Uses the fixed identifiers
    // ("sample_collection", "sample_1".."sample_6") only when none of them is taken in
    // `existing`: two entries with one id would be renamed, moved and deleted together.
    [[nodiscard]] static SidebarItem sampleFolder(const QList<SidebarItem>& existing);

    // True when any stored password could not be opened (it is kept sealed as it was).
    [[nodiscard]] static bool hasLockedPasswords(const QList<SidebarItem>& items,
                                                 const QList<HistoryItem>& history);

    // True when the tree holds a top-level folder that is the sample folder by id or name.
    [[nodiscard]] static bool hasSampleFolder(const QList<SidebarItem>& items);

private:
    PreferencesStore& _prefs;
    const SecretSealer& _sealer;
};
