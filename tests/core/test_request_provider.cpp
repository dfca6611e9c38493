/*
 * Checks RequestProvider from the outside: through its public calls, its changed signal and the
 * files it leaves in the preferences directory. init() prepares a fresh workspace and make()
 * builds the provider later, so a test can first write stored files and then see how they are
 * loaded. Tests of editing count signals with QSignalSpy, while those of storage read the written
 * bytes or go through restart(). The last group sends to a LoopbackServer whose delays keep an
 * exchange running while its tab is edited, closed or cancelled. Completions arrive through the
 * event loop, so those tests poll with the QTRY macros before they look at results.
 */
#include "models/sample_endpoints.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/loopback_server.h"
#include "support/workspace.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

// Tabs, editing, persistence, seeding, history and the saved tree, on a real preferences
// directory. A restart is a new provider on the same directory.
class TestRequestProvider : public QObject {
    Q_OBJECT

private:
    // Optional so that init() can build a new workspace for each test and cleanup() can destroy
    // it, which keeps stored files from leaking into the next one.
    std::optional<support::Workspace> ws;

    std::unique_ptr<RequestProvider> make() { return ws->make(); }
    // Hands the old provider over to the workspace. After this call the tests go on with the
    // returned provider and leave the old one alone.
    std::unique_ptr<RequestProvider> restart(std::unique_ptr<RequestProvider>& p) {
        return ws->restart(p);
    }
    QByteArray stored(const QString& key) { return ws->stored(key); }
    void writeStored(const QString& key, const QByteArray& text) { ws->writeStored(key, text); }
    // Names of the top level in tree order; what is inside folders is not visited.
    static QStringList topNames(const RequestProvider& p) {
        QStringList out;
        for (const auto& i : p.savedItems()) out << i.name;
        return out;
    }
    // Searches depth first and returns a pointer into the list it was given, or nullptr when the
    // id is absent. The pointer is good just until the tree changes, so look the entry up again
    // after an edit.
    static const SidebarItem* find(const QList<SidebarItem>& items, const QString& id) {
        for (const auto& i : items) {
            if (i.id == id) return &i;
            if (i.children)
                if (auto f = find(*i.children, id)) return f;
        }
        return nullptr;
    }
    // Counts an id through the whole tree, folders included. A result of 1 shows that the id is
    // present and unique, which find() cannot tell, as it stops at the first match.
    static int countIds(const QList<SidebarItem>& items, const QString& id) {
        int n = 0;
        for (const auto& i : items) {
            n += i.id == id;
            if (i.children) n += countIds(*i.children, id);
        }
        return n;
    }

private Q_SLOTS:
    // Start::later leaves the provider to make(), which lets tests of loading put their files in
    // place first.
    void init() { ws.emplace(support::Workspace::Start::later); }
    void cleanup() { ws.reset(); }

    // With nothing stored there is still one tab, already active, holding a sample GET request and
    // linked to no saved entry.
    void startsWithOneDefaultTab() {
        auto p = make();
        QCOMPARE(p->tabs().size(), 1);
        QCOMPARE(p->activeTabId(), p->tabs().first().id);
        QCOMPARE(p->request().url, samples::url(samples::Endpoint::postsItem));
        QCOMPARE(p->request().method, u"GET"_s);
        QCOMPARE(p->request().bodyContentType, u"application/json"_s);
        QVERIFY(!p->activeItemId());
        QVERIFY(!p->isLoading());
    }

    // Follows which tab becomes active after each close, and whether a signal is sent. Calls that
    // change nothing must stay silent.
    void closeTabRules() {
        auto p = make();
        QSignalSpy spy(p.get(), &RequestProvider::changed);
        p->closeTab(p->activeTabId());  // the last tab stays
        p->closeTab(u"nope"_s);
        QCOMPARE(p->tabs().size(), 1);
        // Neither refused call may notify: not the one on the last remaining tab, nor the one with
        // an unknown id.
        QCOMPARE(spy.count(), 0);

        const QString a = p->tabs().at(0).id;
        p->addNewTab();
        const QString b = p->activeTabId();
        p->addNewTab();
        const QString c = p->activeTabId();
        // The steps below tell tabs apart by id, so the three must differ even though they were
        // created in quick succession.
        QVERIFY(a != b && b != c && a != c);

        // The order is a, b, c with b active. Closing b leaves a and c, and c, which stood to its
        // right, is activated.
        p->setActiveTab(b);
        p->closeTab(b);  // right-hand neighbour takes over
        QCOMPARE(p->activeTabId(), c);
        p->addNewTab();
        const QString d = p->activeTabId();
        // Now a, c, d with d active and nothing to its right, so c, the new last tab, takes over.
        p->closeTab(d);  // the last one: the new last becomes active
        QCOMPARE(p->activeTabId(), c);
        p->setActiveTab(a);
        spy.clear();
        p->closeTab(c);  // not active: active stays, still notifies
        QCOMPARE(p->activeTabId(), a);
        QCOMPARE(spy.count(), 1);

        spy.clear();
        p->setActiveTab(u"missing"_s);
        QCOMPARE(p->activeTabId(), a);
        QCOMPARE(spy.count(), 0);
    }

    // Ten calls, ten signals: each setter notifies once by itself, without grouping.
    void settersReplaceOneFieldAndNotifyOnce() {
        auto p = make();
        QSignalSpy spy(p.get(), &RequestProvider::changed);
        p->updateUrl(u"example.org/x"_s);
        p->updateMethod(u"PATCH"_s);
        p->updateHeaders(OrderedMap{{u"A"_s, u"1"_s}, {u"B"_s, u"2"_s}});
        // The map is replaced, not merged: "A" from the call before is gone, and the check below
        // expects "B" alone with its new value.
        p->updateHeaders(OrderedMap{{u"B"_s, u"3"_s}});
        p->updateParams(OrderedMap{{u"q"_s, u"x"_s}});
        p->updateBody(u""_s);
        p->updateBodyContentType(u""_s);
        p->updateAuthType(u"Basic Auth"_s);
        p->updateAuthUsername(u"u"_s);
        p->updateAuthPassword(u"p"_s);
        QCOMPARE(spy.count(), 10);
        const RequestModel& r = p->request();
        QCOMPARE(r.url, u"example.org/x"_s);
        QCOMPARE(r.method, u"PATCH"_s);
        QCOMPARE(r.headers, (OrderedMap{{u"B"_s, u"3"_s}}));
        QCOMPARE(r.params, (OrderedMap{{u"q"_s, u"x"_s}}));
        // An empty text counts as a value. The body must be an optional holding "", not an empty
        // optional.
        QCOMPARE(r.body, std::optional(u""_s));
        QCOMPARE(r.bodyContentType, u""_s);
        QCOMPARE(r.authUsername, std::optional(u"u"_s));
        QCOMPARE(r.authPassword, std::optional(u"p"_s));
        // Editing alone writes no history file; entries come from exchanges.
        QVERIFY(!QFile::exists(ws->prefs->textPath(RequestProvider::kHistoryKey)));
    }

    // Saving links the tab to an entry first, so that the unlinking by loadSample can be seen. The
    // sample goes into the same tab instead of opening another.
    void loadSampleUnlinksAndClears() {
        auto p = make();
        p->saveRequest(u"Mine"_s);
        QVERIFY(p->activeItemId());
        const QString tabId = p->activeTabId();
        p->loadSample(samples::request(samples::Endpoint::weather));
        QCOMPARE(p->activeTabId(), tabId);
        QVERIFY(!p->activeItemId());
        QVERIFY(!p->response());
        QVERIFY(!p->error());
        QCOMPARE(p->request().url, samples::url(samples::Endpoint::weather));
        QCOMPARE(p->tabs().size(), 1);
    }

    // With an empty directory the provider creates one expanded folder of samples by itself. The
    // ids and names are checked literally, since they are stored and later starts look for them.
    void firstStartSeedsSampleFolder() {
        auto p = make();
        QCOMPARE(p->savedItems().size(), 1);
        const SidebarItem& folder = p->savedItems().first();
        QCOMPARE(folder.id, u"sample_collection"_s);
        QCOMPARE(folder.name, u"🌟 Public Sample APIs"_s);
        QVERIFY(folder.isFolder());
        QVERIFY(folder.isExpanded);
        QVERIFY(!folder.request);
        const QStringList names{u"GET Post Details (JSONPlaceholder)"_s,
                                u"POST Create Post (JSONPlaceholder)"_s,
                                u"GET Product Info (DummyJSON)"_s,
                                u"GET Cat Fact ("_s + samples::catFactHost() + u")"_s,
                                u"GET Crypto Price (CoinGecko)"_s,
                                u"GET Weather (Open-Meteo)"_s};
        QCOMPARE(folder.children->size(), 6);
        for (int i = 0; i < 6; ++i) {
            const SidebarItem& child = folder.children->at(i);
            // Ids count from 1 while the index counts from 0: the child at index 0 is sample_1 and
            // the last is sample_6.
            QCOMPARE(child.id, u"sample_%1"_s.arg(i + 1));
            QCOMPARE(child.name, names.at(i));
            // The name is kept twice, on the tree entry and inside its request, and the two must
            // agree.
            QCOMPARE(child.request->name, std::optional(names.at(i)));
            QCOMPARE(child.request->method, i == 1 ? u"POST"_s : u"GET"_s);
            QVERIFY(!child.children);
        }
        QCOMPARE(
            folder.children->at(1).request->body,
            std::optional(
                u"{\n  \"title\": \"Brindlewick Test\",\n  \"body\": \"API Client Verification\",\n  \"userId\": 1\n}"_s));
        QCOMPARE(folder.children->at(4).request->url, samples::url(samples::Endpoint::cryptoPrice));
        QVERIFY(p->history().isEmpty());
        // Stored at once as compact JSON; no history until the first exchange.
        const QByteArray text = stored(RequestProvider::kSavedKey);
        QVERIFY(text.startsWith("[{\"id\":\"sample_collection\",\"name\":\""));
        // ordered_json keeps the keys in the order they were read, where the default json type
        // would sort them. So dumping it again gives the same bytes exactly when the stored text
        // has no extra spacing.
        const auto reparsed = nlohmann::ordered_json::parse(text.toStdString());
        QCOMPARE(QByteArray::fromStdString(reparsed.dump()), text);  // compact form
        QVERIFY(!QFile::exists(ws->prefs->textPath(RequestProvider::kHistoryKey)));
    }

    // Each row is a stored tree, the number of top-level entries expected after loading, and
    // whether the seeded folder needs new ids. One stored entry and an expected 1 means nothing
    // was added; 2 means the samples came in beside it.
    void seedingRule_data() {
        QTest::addColumn<QByteArray>("storedTree");
        QTest::addColumn<int>("expectedTopLevel");
        QTest::addColumn<bool>("freshIds");
        QTest::newRow("deleted: seeded again") << QByteArray("[]") << 1 << false;
        // Recognised by its id, as the new name no longer contains the word.
        QTest::newRow("renamed sample folder kept")
            << QByteArray(
                   R"([{"id":"sample_collection","name":"Mine","type":"SidebarItemType.folder","children":[]}])")
            << 1 << false;
        // Here the id is a stranger and the name decides: a top-level folder whose name contains
        // "Sample" with a capital S holds the seeding back.
        QTest::newRow("user folder with Sample")
            << QByteArray(
                   R"([{"id":"1","name":"My Sample things","type":"SidebarItemType.folder","children":[]}])")
            << 1 << false;
        QTest::newRow("lower-case sample does not count")
            << QByteArray(
                   R"([{"id":"1","name":"my sample things","type":"SidebarItemType.folder","children":[]}])")
            << 2 << false;
        // The old sample folder sits inside another one, where it does not stop the seeding. Its
        // ids are still in use, though, so the new folder cannot take them without creating
        // duplicates.
        QTest::newRow("moved into a folder: fresh ids")
            << QByteArray(
                   R"([{"id":"1","name":"Box","type":"SidebarItemType.folder","children":[{"id":"sample_collection","name":"Old","type":"SidebarItemType.folder","children":[{"id":"sample_3","name":"x","type":"SidebarItemType.request"}]}]}])")
            << 2 << true;
    }
    void seedingRule() {
        QFETCH(QByteArray, storedTree);
        QFETCH(int, expectedTopLevel);
        QFETCH(bool, freshIds);
        // No provider has run yet, so the directory may not exist, and the stored file needs it.
        QVERIFY(QDir().mkpath(ws->prefs->directory()));
        writeStored(RequestProvider::kSavedKey, storedTree);
        auto p = make();
        QCOMPARE(p->savedItems().size(), expectedTopLevel);
        // True for the rows in which seeding takes place. "[]" has to be named separately, because
        // it ends with one entry, just like the rows where the user's folder was kept.
        if (expectedTopLevel > 1 || storedTree == "[]") {
            // The samples are appended after what the user already has.
            const SidebarItem& seeded = p->savedItems().last();
            QCOMPARE(seeded.name, u"🌟 Public Sample APIs"_s);
            QCOMPARE(seeded.id == u"sample_collection"_s, !freshIds);
            // Holds in both cases: with the usual ids the single match is the new folder, with
            // fresh ids it is the old one inside "Box".
            QCOMPARE(countIds(p->savedItems(), u"sample_collection"_s), 1);
            QCOMPARE(countIds(p->savedItems(), u"sample_3"_s), 1);
        }
    }

    // Two kinds of damage: text that is not a usable list at all, and a list with one bad element,
    // such as an isExpanded given as the string "true".
    void unreadableStoredDataIsKeptAsideAndReported_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("tree not JSON") << RequestProvider::kSavedKey << QByteArray("{oops");
        QTest::newRow("tree not an array") << RequestProvider::kSavedKey << QByteArray("{}");
        QTest::newRow("tree bad element")
            << RequestProvider::kSavedKey
            << QByteArray(R"([{"id":"1","name":"a","isExpanded":"true"}])");
        QTest::newRow("history bad element")
            << RequestProvider::kHistoryKey << QByteArray(R"([{"id":"1","request":{}}])");
    }
    void unreadableStoredDataIsKeptAsideAndReported() {
        QFETCH(QString, key);
        QFETCH(QByteArray, text);
        QVERIFY(QDir().mkpath(ws->prefs->directory()));
        writeStored(key, text);
        auto p = make();
        const QStringList warnings = p->takeLoadWarnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(u"could not be read"_s));
        // Taking the warnings empties them, so a second call has nothing to show again.
        QVERIFY(p->takeLoadWarnings().isEmpty());
        const QStringList copies =
            QDir(ws->prefs->directory()).entryList({key + u".unreadable-*"_s}, QDir::Files);
        // Exactly one copy, named after the damaged key; the warning must mention that name so
        // that the user can find it.
        QCOMPARE(copies.size(), 1);
        QFile copy(ws->prefs->directory() + u'/' + copies.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), text);
        QVERIFY(warnings.first().contains(copies.first()));
        if (key == RequestProvider::kSavedKey) {
            // An unreadable tree is not seeded; one whose bad entry was left out is.
            QCOMPARE(p->savedItems().size(), text.startsWith("[") ? 1 : 0);
        } else {
            QCOMPARE(p->savedItems().size(), 1);  // the tree is handled on its own
        }
        // The next stores replace the file: the copy is what keeps the user's data.
        p->addToHistory(p->request(), 200);
        // Together with the history entry above this stores both keys, so the check works for
        // whichever one the row damaged.
        p->addFolder(u"F"_s);
        // Stores finish in the background; the file may still hold the old text until this
        // returns.
        p->waitForStores();
        QVERIFY(stored(key) != text);
        // Opened anew under the same name, because the first handle has already been read to its
        // end.
        QFile again(copy.fileName());
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), text);
    }

    // Adds one entry more than the 50 that are kept. The newest comes first, so after urls 0 to 50
    // the front is 50 with status 200 + 50 = 250, the back is 1, and 0 has been dropped.
    void historyBoundAndOrder() {
        auto p = make();
        QSignalSpy spy(p.get(), &RequestProvider::changed);
        for (int i = 0; i < 51; ++i)
            p->addToHistory(p->request().copyWith({.url = QString::number(i)}), 200 + i);
        QCOMPARE(spy.count(), 51);
        QCOMPARE(p->history().size(), 50);
        QCOMPARE(p->history().first().request.url, u"50"_s);
        QCOMPARE(p->history().last().request.url, u"1"_s);
        QCOMPARE(p->history().first().responseStatus, std::optional(250));
        // The bound and the order must also hold in what was written, so the same checks are made
        // on a new provider.
        auto q = restart(p);
        QCOMPARE(q->history().size(), 50);
        QCOMPARE(q->history().first().request.url, u"50"_s);
        // Clearing stores an empty list and notifies, also when there is nothing to clear.
        QSignalSpy cleared(q.get(), &RequestProvider::changed);
        QSignalSpy historyCleared(q.get(), &RequestProvider::historyCleared);
        // The second round clears a list that is already empty. The counters equal the round
        // number, so both signals come once for each call.
        for (int round = 1; round <= 2; ++round) {
            q->clearHistory();
            QVERIFY(q->history().isEmpty());
            q->waitForStores();
            QCOMPARE(stored(RequestProvider::kHistoryKey), QByteArray("[]"));
            QCOMPARE(cleared.count(), round);
            QCOMPARE(historyCleared.count(), round);
        }
        QVERIFY(restart(q)->history().isEmpty());
    }

    void historyOverBoundLoadedWhole() {
        // 52 entries written elsewhere: loaded whole; each new one drops only the oldest.
        QByteArray text = "[";
        // Ids run from 0 to 51 in file order, which is newest first, so 51 is the oldest entry.
        for (int i = 0; i < 52; ++i) {
            if (i) text += ',';
            text += "{\"id\":\"" + QByteArray::number(i) +
                    "\",\"request\":{},\"timestamp\":\"2024-03-05T10:00:00.000\","
                    "\"responseStatus\":200}";
        }
        text += ']';
        QVERIFY(QDir().mkpath(ws->prefs->directory()));
        writeStored(RequestProvider::kHistoryKey, text);
        auto p = make();
        QCOMPARE(p->history().size(), 52);
        p->addToHistory(p->request(), 201);
        // One in and one out: the list stays at 52 and is not cut to the usual bound. Id 51 fell
        // off the end, which leaves 50 as the last.
        QCOMPARE(p->history().size(), 52);
        QCOMPARE(p->history().last().id, u"50"_s);
    }

    // Follows the link between a tab and its saved entry: saving creates it, opening the entry
    // uses it to find the tab, and writing back goes through it.
    void saveUpdateAndLoad() {
        auto p = make();
        QSignalSpy spy(p.get(), &RequestProvider::changed);
        p->updateUrl(u"a.example"_s);
        p->saveRequest(u"  First  "_s);
        // Saving links the active tab to the new entry, which is how the test learns the id.
        const QString firstId = *p->activeItemId();
        p->addNewTab();
        p->saveRequest(u"Second"_s);
        const QString secondId = *p->activeItemId();
        QVERIFY(firstId != secondId);
        // The spaces around "First" are expected back unchanged: names are kept as given, not
        // trimmed.
        QCOMPARE(topNames(*p),
                 (QStringList{u"🌟 Public Sample APIs"_s, u"  First  "_s, u"Second"_s}));
        QCOMPARE(p->savedItems().at(1).request->name, std::optional(u"  First  "_s));
        QCOMPARE(p->savedItems().at(1).request->url, u"a.example"_s);

        // Unlinked tab: nothing at all.
        p->addNewTab();
        spy.clear();
        p->updateSavedRequest();
        QCOMPARE(spy.count(), 0);

        // Opening an entry that a background tab shows switches to it, edits intact.
        const QString third = p->activeTabId();
        p->setActiveTab(p->tabs().at(0).id);
        p->updateBody(u"unsaved"_s);
        // The third tab is active again, so the entry to be opened is shown only by a tab in the
        // background.
        p->setActiveTab(third);
        p->loadRequest(*p->savedItems().at(1).request, firstId);
        QCOMPARE(p->activeTabId(), p->tabs().at(0).id);
        // The stored request has no such body. Finding it shows that the call switched tabs and
        // did not load the entry over the user's edits.
        QCOMPARE(p->request().body, std::optional(u"unsaved"_s));

        // Write-back keeps the entry's name even when the tab's request has another. (Saved
        // first: into a tab with unsaved edits the history entry would open in a new tab.)
        p->updateSavedRequest();
        // Writing back clears the modified mark, which the next step relies on to load into this
        // same tab.
        QVERIFY(!p->activeTab().modified);
        // Loaded without an entry id, so the tab takes the new request but keeps its link to the
        // first entry.
        p->loadRequest(RequestModel{.name = u"Other"_s, .url = u"h.example"_s});  // history-style
        QCOMPARE(p->activeItemId(), std::optional(firstId));
        p->updateSavedRequest();
        const SidebarItem* entry = find(p->savedItems(), firstId);
        // The name comes from the entry and the rest from the tab: "Other" is dropped while the
        // new url is written.
        QCOMPARE(entry->name, u"  First  "_s);
        QCOMPARE(entry->request->name, std::optional(u"  First  "_s));
        QCOMPARE(entry->request->url, u"h.example"_s);
    }

    // Runs as one sequence in which each step builds on the tree left by the one before, so the
    // positions below depend on the order of the calls.
    void renameDuplicateDelete() {
        auto p = make();
        p->saveRequest(u"R"_s);
        const QString rId = *p->activeItemId();
        p->updateBody(u"edited"_s);
        p->addNewTab();  // R's tab is now in the background
        p->moveItem(rId, u"sample_collection"_s);
        // Renaming reaches the request in the linked background tab as well, but changes just its
        // name: the unsaved body there must survive.
        p->renameItem(rId, u" New"_s);
        QCOMPARE(p->tabs().at(0).request.name, std::optional(u" New"_s));
        QCOMPARE(p->tabs().at(0).request.body, std::optional(u"edited"_s));
        QCOMPARE(find(p->savedItems(), rId)->request->name, std::optional(u" New"_s));

        // Duplicate at depth: right after the source, " Copy", fresh "_copy" id.
        p->duplicateItem(rId);
        const QList<SidebarItem>& kids = *p->savedItems().first().children;
        // The folder had six samples at 0 to 5, so the moved entry is at 6 and its copy directly
        // after it at 7.
        QCOMPARE(kids.at(6).id, rId);
        QCOMPARE(kids.at(7).name, u" New Copy"_s);
        QCOMPARE(kids.at(7).request->name, std::optional(u" New Copy"_s));
        QVERIFY(kids.at(7).id.endsWith(u"_copy"_s));
        // Copying the copy adds the suffix again and not a number, and the result lands at 8.
        p->duplicateItem(kids.at(7).id);
        QCOMPARE(p->savedItems().first().children->at(8).name, u" New Copy Copy"_s);

        // Duplicating a folder copies its content with ids of its own.
        p->duplicateItem(u"sample_collection"_s);
        QCOMPARE(p->savedItems().size(), 2);
        const SidebarItem& copy = p->savedItems().at(1);
        QCOMPARE(copy.name, u"🌟 Public Sample APIs Copy"_s);
        // Six samples, the moved request and its two copies make nine.
        QCOMPARE(copy.children->size(), 9);
        QCOMPARE(copy.isExpanded, true);
        // Looks for each child's id in the whole tree, so an id shared with the original folder
        // would be counted twice.
        for (const auto& child : *copy.children) QCOMPARE(countIds(p->savedItems(), child.id), 1);
        QCOMPARE(copy.children->at(0).name, u"GET Post Details (JSONPlaceholder)"_s);

        // Deleting unlinks only the active tab.
        p->setActiveTab(p->tabs().at(0).id);
        // This makes a third tab, index 2, which is then linked to sample_2 before R's tab is made
        // active again.
        p->addNewTab();
        p->loadRequest(*find(p->savedItems(), u"sample_2"_s)->request, u"sample_2"_s);
        p->setActiveTab(p->tabs().at(0).id);
        p->deleteItem(u"sample_collection"_s);  // the folder with R and sample_2
        QVERIFY(!find(p->savedItems(), rId));
        // R went away with its folder, but the link is compared with the id that was passed to
        // deleteItem. The folder's id does not match, so the link stays.
        QCOMPARE(p->activeItemId(), std::optional(rId));  // linked to R, not to the folder
        // R is no longer in the tree, yet deleting by its id still unlinks the active tab.
        p->deleteItem(rId);
        QVERIFY(!p->activeItemId());
        // A background tab keeps its link even though its entry has been deleted with the folder.
        QCOMPARE(p->tabs().at(2).savedItemId, std::optional(u"sample_2"_s));
    }

    // Moves into folders, moves that must be refused, and moves to the top level, followed by a
    // restart that checks what was stored.
    void moveRulesAndFoldsSurviveRestart() {
        auto p = make();
        p->addFolder(u"A"_s);
        const QString a = p->savedItems().last().id;
        p->addFolder(u"B"_s);
        const QString b = p->savedItems().last().id;
        p->toggleExpansion(b);  // collapsed
        p->moveItem(a, b);      // A into collapsed B: B opens, A is its last child
        QCOMPARE(p->savedItems().last().children->last().id, a);
        QVERIFY(p->savedItems().last().isExpanded);

        QSignalSpy spy(p.get(), &RequestProvider::changed);
        // A copy and not a reference, so it keeps the old state to compare with after the refused
        // moves.
        const QList<SidebarItem> before = p->savedItems();
        p->moveItem(b, a);                          // into its own descendant
        p->moveItem(b, b);                          // into itself
        p->moveItem(u"sample_1"_s, u"sample_2"_s);  // onto a request
        p->moveItem(u"missing"_s, b);
        p->moveItem(u"sample_1"_s, u"missing"_s);
        // Five refused moves, no signal. The first matters most: a folder placed inside its own
        // descendant would be cut off from the tree.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(p->savedItems(), before);

        p->moveItem(u"sample_1"_s);  // to the top level: last entry
        QCOMPARE(p->savedItems().last().id, u"sample_1"_s);
        p->moveItem(u"sample_1"_s);
        QCOMPARE(p->savedItems().last().id, u"sample_1"_s);
        // Moving the entry that is already last leaves the order as it was but still counts as a
        // move, so there are two signals.
        QCOMPARE(spy.count(), 2);

        p->toggleExpansion(u"sample_collection"_s);
        auto q = restart(p);
        QVERIFY(!q->savedItems().first().isExpanded);
        // B was collapsed by hand and opened by the move. The restart shows that the opening was
        // stored, not just displayed.
        QVERIFY(find(q->savedItems(), b)->isExpanded);
        QCOMPARE(find(q->savedItems(), b)->children->last().id, a);
    }

    // Unlike a refused move, these four calls send a signal each even when the id matches nothing,
    // and the tree keeps its single entry.
    void unknownIdsStillStoreAndNotify() {
        auto p = make();
        QSignalSpy spy(p.get(), &RequestProvider::changed);
        p->renameItem(u"x"_s, u"y"_s);
        p->duplicateItem(u"x"_s);
        p->deleteItem(u"x"_s);
        p->toggleExpansion(u"x"_s);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(p->savedItems().size(), 1);
    }

    // Covers both places a request is written to, the saved tree and the history.
    void passwordsNeverStoredInClear() {
        auto p = make();
        p->updateAuthType(u"Basic Auth"_s);
        p->updateAuthUsername(u"user"_s);
        p->updateAuthPassword(u"s3cret-Pa55"_s);
        p->saveRequest(u"Auth"_s);
        p->addToHistory(p->request(), 200);
        // The raw bytes of the files are searched, not the loaded model, which would hold the
        // password in clear anyway.
        const QByteArray tree = stored(RequestProvider::kSavedKey);
        const QByteArray hist = stored(RequestProvider::kHistoryKey);
        QVERIFY(!tree.contains("s3cret-Pa55"));
        QVERIFY(!hist.contains("s3cret-Pa55"));
        auto q = restart(p);
        // The stored form must be reversible: a new provider on the same directory gets the
        // original password back from both files.
        QCOMPARE(q->savedItems().last().request->authPassword, std::optional(u"s3cret-Pa55"_s));
        QCOMPARE(q->history().first().request.authPassword, std::optional(u"s3cret-Pa55"_s));
    }

    // ---- exchanges against a real loopback server ----

    // An edit changes its one field; the rest of the tab (its answer, its running
    // exchange, its link to a saved entry) stays as it was. A sample replaces the request,
    // unlinks the tab and drops its answer, but a running exchange keeps running there.
    void editsKeepTheRestOfTheTab_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("loading");
        // Ten operations, each in both states, give twenty rows, named like "url while sending".
        for (const char* op : {"url", "method", "headers", "params", "body", "content type",
                               "auth type", "user", "password", "sample"})
            for (const bool loading : {false, true})
                QTest::newRow(qPrintable(QString::fromLatin1(op) +
                                         (loading ? u" while sending"_s : u" after an answer"_s)))
                    << QString::fromLatin1(op) << loading;
    }
    void editsKeepTheRestOfTheTab() {
        QFETCH(QString, operation);
        QFETCH(bool, loading);
        LoopbackServer server;
        server.route("/ok", [](const RecordedRequest&) { return Reply::json(200, "[1]"); });
        server.route("/slow", [](const RecordedRequest&) {
            Reply r = Reply::json(201, "[2]");
            // The delay keeps the exchange running while the operation is carried out; without it
            // the answer could arrive first. Status 201 sets this route apart from /ok.
            r.delayMs = 300;
            return r;
        });
        auto p = make();
        p->updateUrl(server.url(loading ? "/slow" : "/ok"));
        p->saveRequest(u"Mine"_s);
        const std::optional<QString> link = p->activeItemId();
        QVERIFY(link);
        p->sendRequest();
        // The answer is awaited in just one case. In the other the event loop gets no turn here,
        // so the exchange is still running at the next line.
        if (!loading) QTRY_VERIFY(p->response());
        QCOMPARE(p->isLoading(), loading);

        // Maps the row's name to the call it stands for. at() throws on a name that is missing
        // here, so a new row in the table needs an entry in this map too.
        const std::map<QString, std::function<void(RequestProvider&)>> operations = {
            {u"url"_s, [](RequestProvider& q) { q.updateUrl(u"example.org"_s); }},
            {u"method"_s, [](RequestProvider& q) { q.updateMethod(u"PUT"_s); }},
            {u"headers"_s,
             [](RequestProvider& q) {
                 q.updateHeaders({{u"h"_s, u"v"_s}});
             }},
            {u"params"_s,
             [](RequestProvider& q) {
                 q.updateParams({{u"p"_s, u"v"_s}});
             }},
            {u"body"_s, [](RequestProvider& q) { q.updateBody(u"b"_s); }},
            {u"content type"_s,
             [](RequestProvider& q) { q.updateBodyContentType(u"text/plain"_s); }},
            {u"auth type"_s, [](RequestProvider& q) { q.updateAuthType(u"Basic Auth"_s); }},
            {u"user"_s, [](RequestProvider& q) { q.updateAuthUsername(u"u"_s); }},
            {u"password"_s, [](RequestProvider& q) { q.updateAuthPassword(u"pw"_s); }},
            {u"sample"_s,
             [](RequestProvider& q) {
                 q.loadSample(samples::request(samples::Endpoint::weather));
             }},
        };
        operations.at(operation)(*p);

        const bool sample = operation == u"sample"_s;
        QCOMPARE(p->tabs().size(), 1);
        QCOMPARE(p->isLoading(), loading);
        // The sample is the exception among the operations: it drops the link, while an edit must
        // leave it exactly as it was.
        QCOMPARE(p->activeItemId(), sample ? std::nullopt : link);
        QVERIFY(!p->error());
        if (!loading) {
            QCOMPARE(p->response().has_value(), !sample);
            if (!sample) QCOMPARE(p->response()->body, QByteArray("[1]"));
        } else {
            // The running exchange still lands in this tab.
            QTRY_VERIFY(!p->isLoading());
            // 201 comes from /slow, so this is the answer to the request sent before the
            // operation. It also arrives when a sample has replaced that request.
            QCOMPARE(p->response()->statusCode, 201);
        }
    }

    // The answer belongs to the tab that sent the request, not to the one that is active when it
    // arrives.
    void answerLandsInTheTabThatSent() {
        LoopbackServer server;
        server.route("/slow", [](const RecordedRequest&) {
            Reply r = Reply::json(200, R"({"ok":true})");
            r.delayMs = 300;
            return r;
        });
        server.route("/boom", [](const RecordedRequest&) { return Reply::text(500, "bad"); });
        auto p = make();
        const QString a = p->activeTabId();
        p->updateUrl(server.url("/slow"));
        QSignalSpy spy(p.get(), &RequestProvider::changed);
        p->sendRequest();
        QCOMPARE(spy.count(), 1);  // loading shown before the first wait
        QVERIFY(p->isLoading());
        QVERIFY(p->isSending(a));
        // An edit during the exchange. The history check below expects the address that was sent,
        // so the running exchange must work on its own copy of the request.
        p->updateUrl(server.url("/edited-meanwhile"));
        p->addNewTab();
        const QString b = p->activeTabId();
        QVERIFY(!p->isLoading());
        QTRY_VERIFY(!p->tabs().at(0).isLoading);
        QCOMPARE(p->activeTabId(), b);
        // The new tab is active but sent nothing, so it has to stay without a response.
        QVERIFY(!p->response());
        QCOMPARE(p->tabs().at(0).response->statusCode, 200);
        QCOMPARE(p->tabs().at(0).response->body, QByteArray(R"({"ok":true})"));
        QCOMPARE(p->history().first().request.url, server.url("/slow"));
        QVERIFY(!p->isSending(a));
        QVERIFY(!p->isSending(b));

        p->updateUrl(server.url("/boom"));
        p->sendRequest();
        QTRY_VERIFY(!p->isLoading());
        QCOMPARE(p->response()->statusCode, 500);
        // A 500 is still an answer from the server. It goes into the response and the history,
        // while error stays empty.
        QVERIFY(!p->error());
        QCOMPARE(p->history().first().responseStatus, std::optional(500));
    }

    // Closing a tab does not cancel its exchange: it runs to its end and is recorded in the
    // history.
    void closingTheTabLetsTheExchangeFinish() {
        LoopbackServer server;
        server.route("/slow", [](const RecordedRequest&) {
            Reply r = Reply::json(200, "{}");
            r.delayMs = 200;
            return r;
        });
        auto p = make();
        p->updateUrl(server.url("/slow"));
        p->sendRequest();
        const QString a = p->activeTabId();
        p->addNewTab();
        p->closeTab(a);
        // The tab is gone, but the provider still knows its id as sending until the exchange has
        // finished.
        QVERIFY(p->isSending(a));
        QVERIFY(!p->isSending(p->activeTabId()));
        QTRY_COMPARE(p->history().size(), 1);
        QVERIFY(!p->isSending(a));
        QCOMPARE(p->tabs().size(), 1);
        // The answer has no tab to go to and must not appear in the one that is left.
        QVERIFY(!p->tabs().first().response);
    }

    // Cancelling answers the user at once, while the closed exchange reports back later. The test
    // separates the two moments and checks that the late report does no harm.
    void cancelThenLateCompletionThenResend() {
        LoopbackServer server;
        server.route("/hang", [](const RecordedRequest&) {
            Reply r = Reply::json(200, "{}");
            r.neverFinish = true;
            return r;
        });
        server.route("/slow", [](const RecordedRequest&) {
            Reply r = Reply::json(201, "{}");
            r.delayMs = 400;
            return r;
        });
        auto p = make();
        p->updateUrl(server.url("/hang"));
        p->sendRequest();
        // Makes sure the request has reached the server, so that the cancel meets an exchange in
        // progress.
        QVERIFY(server.waitForRequests(1));
        QSignalSpy spy(p.get(), &RequestProvider::changed);
        p->cancelRequest();
        // The signal, the cleared loading state and the message are all there as soon as the call
        // returns, before the event loop runs again.
        QCOMPARE(spy.count(), 1);
        QVERIFY(!p->isLoading());
        QCOMPARE(p->error(), std::optional(u"Request cancelled by user"_s));
        QVERIFY(!p->isSending(p->activeTabId()));
        // The closed exchange reports back: status 0 recorded, the message stays.
        QTRY_COMPARE(p->history().size(), 1);
        QCOMPARE(p->history().first().responseStatus, std::optional(0));
        QCOMPARE(p->error(), std::optional(u"Request cancelled by user"_s));
        // The late completion fills in a response with status 0 but does not overwrite the message
        // about the cancel.
        QCOMPARE(p->response()->statusCode, 0);

        // Cancel again, resend at once: the late completion must not touch the new send.
        p->sendRequest();
        QVERIFY(server.waitForRequests(2));
        p->cancelRequest();
        p->updateUrl(server.url("/slow"));
        // Now two exchanges belong to one tab: the cancelled one, yet to report, and this one,
        // held back 400 ms so that the other finishes first.
        p->sendRequest();
        QVERIFY(!p->error());
        QVERIFY(p->isSending(p->activeTabId()));
        QTRY_COMPARE(p->history().size(), 2);  // the cancelled one
        QVERIFY(p->isLoading());
        QVERIFY(p->isSending(p->activeTabId()));
        // The cancelled exchange has been recorded in the history, but its status 0 must not show
        // up as the answer to the new send, nor end its loading state.
        QVERIFY(!p->response());
        QTRY_COMPARE(p->history().size(), 3);
        QVERIFY(!p->isLoading());
        QCOMPARE(p->response()->statusCode, 201);
        QVERIFY(!p->error());
        QVERIFY(!p->isSending(p->activeTabId()));

        spy.clear();
        p->cancelRequest();  // nothing running
        // With nothing running, cancelling changes nothing, so it sends no signal.
        QCOMPARE(spy.count(), 0);
    }

    // The second tab answers after 50 ms and the first after 500 ms, so they finish in the reverse
    // of the order in which they were sent.
    void twoTabsAtOnceRecordedByCompletion() {
        LoopbackServer server;
        server.route("/a", [](const RecordedRequest&) {
            Reply r = Reply::json(200, "\"a\"");
            r.delayMs = 500;
            return r;
        });
        server.route("/b", [](const RecordedRequest&) {
            Reply r = Reply::json(202, "\"b\"");
            r.delayMs = 50;
            return r;
        });
        auto p = make();
        p->updateUrl(server.url("/a"));
        p->sendRequest();
        p->addNewTab();
        p->updateUrl(server.url("/b"));
        p->sendRequest();
        QVERIFY(p->isSending(p->tabs().at(0).id));
        QVERIFY(p->isSending(p->tabs().at(1).id));
        QTRY_COMPARE(p->history().size(), 2);
        // The history puts the latest completion in front: /a was sent first but finished last, so
        // it is at 0. Ordering by sending time would swap the two.
        QCOMPARE(p->history().at(0).request.url, server.url("/a"));
        QCOMPARE(p->history().at(1).request.url, server.url("/b"));
        QCOMPARE(p->tabs().at(0).response->body, QByteArray("\"a\""));
        QCOMPARE(p->tabs().at(1).response->body, QByteArray("\"b\""));
    }

    // cancelRequest() acts on the active tab, here the second. The first uses the same address and
    // must still get its 200.
    void cancellingOneTabLeavesTheOtherRunning() {
        LoopbackServer server;
        server.route("/slow", [](const RecordedRequest&) {
            Reply r = Reply::json(200, "{}");
            r.delayMs = 300;
            return r;
        });
        auto p = make();
        p->updateUrl(server.url("/slow"));
        p->sendRequest();
        p->addNewTab();
        p->updateUrl(server.url("/slow"));
        p->sendRequest();
        p->cancelRequest();
        QVERIFY(p->isSending(p->tabs().at(0).id));
        QVERIFY(!p->isSending(p->tabs().at(1).id));
        QTRY_VERIFY(!p->tabs().at(0).isLoading);
        QCOMPARE(p->tabs().at(0).response->statusCode, 200);
        QCOMPARE(p->tabs().at(1).error, std::optional(u"Request cancelled by user"_s));
    }
};

QTEST_GUILESS_MAIN(TestRequestProvider)
#include "test_request_provider.moc"
