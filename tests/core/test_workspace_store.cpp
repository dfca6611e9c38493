/*
 * Tests write JSON text into a preferences folder, or let a WorkspaceStore write it, then load it
 * through a fresh store and compare the trees, histories, warnings and files that result. Qt Test
 * calls init and cleanup around each test function and each data row, so no row sees another's
 * files. A slot ending in _data fills the rows that the slot of the same name fetches. The stores
 * are locals that borrow the shared sealer and preferences. Since writes may still be queued when
 * a store call returns, tests wait for them before reading a file back.
 */
#include "models/saved_tree.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "services/saved_tree_reader.h"
#include "services/workspace_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

// Loading, keeping unreadable text aside, seeding and encoding, on a temporary folder,
// without a workspace state object.
class TestWorkspaceStore final : public QObject {
    Q_OBJECT

private:
    // Owns the folder that holds both the keys and the settings. It is created first and released
    // last, because the two members below work on paths inside it.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<PasswordProtector> _sealer;
    std::unique_ptr<PreferencesStore> _prefs;

    // Puts text in place as if an earlier run had left it, replacing what the key held. QVERIFY
    // returns from the function it stands in, which is why this helper returns void. The file is
    // closed, and so flushed, when f goes out of scope, before the caller starts a store.
    void _write(const QString& key, const QByteArray& text) {
        QVERIFY(QDir().mkpath(_prefs->directory()));
        QFile f(_prefs->textPath(key));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Waits for queued writes first, otherwise the file could still hold the previous text. A file
    // that cannot be opened gives an empty array, the same result as an empty file.
    QByteArray _read(const QString& key) {
        _prefs->waitForWrites();
        QFile f(_prefs->textPath(key));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        // Keys and settings live in separate subfolders, so a test can open the same settings with
        // another key folder, as the locked password test does.
        _sealer = std::make_unique<PasswordProtector>(_dir->filePath(u"keys"_s));
        _prefs = std::make_unique<PreferencesStore>(_dir->filePath(u"config"_s));
    }
    void cleanup() {
        // Released in the reverse order of init: the preferences go while their folder still
        // exists, and QTemporaryDir deletes the folder when it is destroyed.
        _prefs.reset();
        _sealer.reset();
        _dir.reset();
    }

    void firstRunSeedsAndStoresTheSamples() {
        WorkspaceStore store(*_prefs, *_sealer);
        const WorkspaceStore::Loaded loaded = store.load();
        QVERIFY(loaded.warnings.isEmpty());
        QVERIFY(loaded.history.isEmpty());
        QCOMPARE(loaded.savedItems.size(), 1);
        QCOMPARE(loaded.savedItems.first().id, u"sample_collection"_s);
        // The count takes in nested items: one top-level folder plus six entries below it makes 7.
        QCOMPARE(saved_tree::count(loaded.savedItems), 7);
        // No store call was made here, so load itself must have written the samples. Comparing
        // bytes also requires that encoding the same tree again gives the same text.
        QCOMPARE(_read(WorkspaceStore::kSavedKey),
                 WorkspaceStore::encodeSavedItems(loaded.savedItems, *_sealer));
    }

    // Samples are added unless the tree already has them, recognised by the folder's id or by its
    // name. Two top-level items afterwards means they were added beside the user's own entry.
    void seedingRules_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("topLevelAfter");
        QTest::addColumn<bool>("fixedIds");
        // A stored empty array is treated like a first run: the samples are added, giving one
        // top-level item.
        QTest::newRow("empty array") << QByteArray("[]") << 1 << true;
        QTest::newRow("sample folder by id")
            << QByteArray(
                   R"([{"id":"sample_collection","name":"Mine","type":"SidebarItemType.folder","children":[]}])")
            << 1 << true;
        QTest::newRow("sample folder by name")
            << QByteArray(
                   R"([{"id":"x","name":"My Samples","type":"SidebarItemType.folder","children":[]}])")
            << 1 << true;
        // The user's own request already uses sample_3, one of the ids the samples would take. The
        // samples are still added, making 2 top-level items, but under other ids so that no id
        // occurs twice.
        QTest::newRow("a fixed id taken")
            << QByteArray(R"([{"id":"sample_3","name":"Mine","request":{"url":"u"}}])") << 2
            << false;
    }

    void seedingRules() {
        QFETCH(QByteArray, stored);
        QFETCH(int, topLevelAfter);
        QFETCH(bool, fixedIds);
        _write(WorkspaceStore::kSavedKey, stored);
        WorkspaceStore store(*_prefs, *_sealer);
        const auto loaded = store.load();
        QCOMPARE(loaded.savedItems.size(), topLevelAfter);
        // Just the row with the taken id reaches these checks. The seeded folder comes last, after
        // the user's entry, and must not be called sample_collection; looking up sample_3 must
        // still lead to the user's \"Mine\".
        if (topLevelAfter == 2) {
            const SidebarItem& seeded = loaded.savedItems.last();
            QCOMPARE(seeded.id == u"sample_collection"_s, fixedIds);
            QCOMPARE(saved_tree::find(loaded.savedItems, u"sample_3"_s)->name, u"Mine"_s);
        }
    }

    void unreadableTextIsKeptAsideAndNotSeeded_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // The two rows fail at different stages: {oops does not parse at all, while {} is valid
        // JSON of the wrong shape. Each has its own message.
        QTest::newRow("tree not JSON") << WorkspaceStore::kSavedKey << QByteArray("{oops")
                                       << u"Saved requests could not be read (not valid JSON)"_s;
        QTest::newRow("history not an array") << WorkspaceStore::kHistoryKey << QByteArray("{}")
                                              << u"History could not be read (expected an array)"_s;
    }

    void unreadableTextIsKeptAsideAndNotSeeded() {
        QFETCH(QString, key);
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        _write(key, text);
        // Three starts with the same unreadable file keep one copy of it.
        for (int start = 0; start < 2; ++start) {
            WorkspaceStore earlier(*_prefs, *_sealer);
            // The warning is given on each start, even when a copy from an earlier start is
            // already there.
            QCOMPARE(earlier.load().warnings.size(), 1);
            // Lets this start's writes reach the disk before the next one looks at the folder; the
            // loop and the store below make three starts.
            earlier.waitForWrites();
        }
        WorkspaceStore store(*_prefs, *_sealer);
        const auto loaded = store.load();
        QCOMPARE(loaded.warnings.size(), 1);
        // Just the beginning of the warning is fixed here, so the wording after it may change
        // without breaking the test.
        QVERIFY2(loaded.warnings.first().startsWith(message), qPrintable(loaded.warnings.first()));
        QCOMPARE(_read(key), text);  // untouched
        // Copies are found by the key followed by .unreadable- and any ending. The _read call
        // above has already waited for writes, so the listing is up to date.
        const QStringList copies =
            QDir(_prefs->directory()).entryList({key + u".unreadable-*"_s}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(_prefs->directory() + u'/' + copies.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), text);
        // Seeding stores what it adds, so adding samples here would replace the very text that
        // could not be read. The tree has to stay empty instead.
        if (key == WorkspaceStore::kSavedKey) QVERIFY(loaded.savedItems.isEmpty());
    }

    // The fast reader takes the forms the program writes and declines the rest; whatever
    // it takes reads exactly as the thorough reader reads it.
    void fastReaderAgreesOrDeclines_data() {
        QTest::addColumn<QByteArray>("text");
        // Whether the fast reader must take the text. Both directions are tested: declining a form
        // marked true fails the row just as taking one marked false does.
        QTest::addColumn<bool>("fast");
        const auto row = [](const char* name, const char* text, bool fast) {
            QTest::newRow(name) << QByteArray(text) << fast;
        };
        row("empty", "[]", true);
        row("as written",
            R"([{"id":"f","name":"F","type":"SidebarItemType.folder","request":null,"children":[)"
            R"({"id":"r","name":"R","type":"SidebarItemType.request","request":{"name":"R","url":"u",)"
            R"("method":"POST","headers":{"A":"1","B":"2"},"params":{"q":"x"},"body":"{}",)"
            R"("bodyContentType":"text/plain","authType":"Basic Auth","authUsername":"me",)"
            R"("authPassword":"plain"},"children":null,"isExpanded":false}],"isExpanded":true}])",
            true);
        // A null field must read like one that is left out, here for both url and method.
        row("nulls and absent keys",
            R"([{"id":"a","name":"A","request":{"url":null,"method":null}}])", true);
        // Declined, not skipped: a key unknown here may be a field the records read.
        row("unknown item key", R"([{"id":"a","name":"A","x":[1,{"y":2}],"z":3}])", false);
        row("unknown request key", R"([{"id":"a","name":"A","request":{"w":{}}}])", false);
        row("request field read only by the records",
            R"([{"id":"a","name":"A","request":{"headers":{"A":"1"},"options":{"verifyTls":false}}}])",
            false);
        // Declined although the value is plain text: urlPassword is a field the fast reader leaves
        // to the thorough one.
        row("URL password kept apart",
            R"([{"id":"a","name":"A","request":{"url":"u@h","urlPassword":"p"}}])", false);
        row("folder settings",
            R"([{"id":"f","name":"F","type":"SidebarItemType.folder","children":[],)"
            R"("isExpanded":true,"headers":{"X-A":"1","X-B":"2"},"disabledHeaders":["X-B"],)"
            R"("auth":{"authType":"Bearer Token","authToken":"plain","apiKeyIn":"header"},)"
            R"("preRequestScript":"pm.test('a', () => {});","testScript":"x = [1, 2]",)"
            R"("variables":[{"name":"v","value":"1","secret":false,"enabled":true},)"
            R"({"name":"w","value":"2","secret":false,"enabled":false}]}])",
            true);
        // Repeated keys are declined for items and folder settings, whereas a repeated header name
        // inside headers is accepted, as a later row shows.
        row("folder settings key repeated",
            R"([{"id":"f","name":"F","testScript":"a","testScript":"b"}])", false);
        row("folder header not text", R"([{"id":"f","name":"F","headers":{"X":1}}])", false);
        row("folder variable without name",
            R"([{"id":"f","name":"F","variables":[{"value":"1"}]}])", false);
        row("type not text reads as a request", R"([{"id":"a","name":"A","type":5}])", true);
        // The folder text sits one level down, under k. A reader that merely searched for that
        // string would take the item for a folder, so both readers must agree on it.
        row("type an object", R"([{"id":"a","name":"A","type":{"k":"SidebarItemType.folder"}}])",
            true);
        // The later value wins but the position stays: A, B, A with 1, 2, 3 reads as A = 3
        // followed by B = 2, which is how ordered_json treats a repeated key.
        row("repeated header keeps first place",
            R"([{"id":"a","name":"A","request":{"headers":{"A":"1","B":"2","A":"3"}}}])", true);
        // The switched-off headers are listed as B, A while the headers themselves come as A, B,
        // so the readers must agree whatever the order of the two lists.
        row("rows switched off",
            R"([{"id":"a","name":"A","request":{"headers":{"A":"1","B":"2"},"params":{"q":"x"},)"
            R"("disabledParams":["q"],"disabledHeaders":["B","A"]}}])",
            true);
        row("body kinds and path variables",
            R"([{"id":"a","name":"A","request":{"url":"/u/:id","bodyKind":"form",)"
            R"("formFields":{"a":"1","b":"2"},"disabledFormFields":["b"],"bodyFile":"/f",)"
            R"("graphqlQuery":"{ a }","graphqlVariables":"{}","graphqlOperationName":"Op",)"
            R"("pathVariables":{"id":"7"}}}])",
            true);
        // Older files' form bodies read as forms; a null kind is an absent one.
        row("older form body",
            R"([{"id":"a","name":"A","request":{"body":"a=1&b=%C3%BC",)"
            R"("bodyContentType":"application/x-www-form-urlencoded"}}])",
            true);
        // Must be recognised as an older form just like the row above, so the fast reader may not
        // take the mere presence of bodyKind as a sign of the newer form.
        row("older form body, null kind",
            R"([{"id":"a","name":"A","request":{"bodyKind":null,"body":"a=1",)"
            R"("bodyContentType":"application/x-www-form-urlencoded"}}])",
            true);
        row("form body with its kind",
            R"([{"id":"a","name":"A","request":{"bodyKind":"","body":"a=1",)"
            R"("bodyContentType":"application/x-www-form-urlencoded"}}])",
            true);
        row("path variable not text",
            R"([{"id":"a","name":"A","request":{"pathVariables":{"id":7}}}])", false);
        row("switched-off key not text",
            R"([{"id":"a","name":"A","request":{"disabledHeaders":[1]}}])", false);
        row("repeated item key", R"([{"id":"a","id":"b","name":"A"}])", false);
        row("id missing", R"([{"name":"A"}])", false);
        row("id a number", R"([{"id":1,"name":"A"}])", false);
        row("header not text", R"([{"id":"a","name":"A","request":{"headers":{"A":1}}}])", false);
        row("isExpanded a number", R"([{"id":"a","name":"A","isExpanded":1}])", false);
        row("children not an array", R"([{"id":"a","name":"A","children":{}}])", false);
        row("not an array", R"({"id":"a"})", false);
        row("not JSON", R"([{"id":"a",)", false);
        // The array is complete before the stray x, so the reader has to check that nothing but
        // the array is in the text.
        row("trailing text", R"([] x)", false);
        row("element not an object", R"([1])", false);
    }

    void fastReaderAgreesOrDeclines() {
        QFETCH(QByteArray, text);
        QFETCH(bool, fast);
        const auto read = readSavedTreeFast(text, *_sealer);
        QCOMPARE(read.has_value(), fast);
        // Declined texts stop here. Some of them are not valid JSON, and parsing them below would
        // throw.
        if (!read) return;
        QList<SidebarItem> thorough;
        // ordered_json keeps keys in the order of the text, so a difference in header or parameter
        // order shows up in the comparison. Parsing also throws if the fast reader took something
        // that is not JSON, which fails the row.
        const auto doc = nlohmann::ordered_json::parse(text.constBegin(), text.constEnd());
        for (std::size_t i = 0; i < doc.size(); ++i)
            thorough.append(SidebarItem::fromJson(doc[i], *_sealer));
        QCOMPARE(*read, thorough);
    }

    // A tree nested deeper than the limit is unreadable data like any other: kept aside and
    // reported, never read into a stack overflow. At the limit it still loads.
    void deepNesting_data() {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("readable");
        // This row and the next pin the limit from both sides: kMaxDepth levels must load, one
        // more must not.
        QTest::newRow("at the limit") << SidebarItem::kMaxDepth << true;
        QTest::newRow("one past") << SidebarItem::kMaxDepth + 1 << false;
        QTest::newRow("20,000 levels") << 20'000 << false;
    }

    void deepNesting() {
        QFETCH(int, levels);
        QFETCH(bool, readable);
        QByteArray text = "[";
        // Opens one item per level, then the next loop closes them all. With levels = 2 the text
        // has the shape [{[{[]}]}]: two items, the second being the only child of the first.
        for (int i = 0; i < levels; ++i) text += R"({"id":"","name":"","children":[)";
        for (int i = 0; i < levels; ++i) text += "]}";
        text += "]";
        _write(WorkspaceStore::kSavedKey, text);
        WorkspaceStore store(*_prefs, *_sealer);
        const auto loaded = store.load();
        QCOMPARE(loaded.warnings.isEmpty(), readable);
        if (readable) {
            // Each level is one item, so a tree of N levels counts N, and the 7 sample items are
            // added beside it.
            QCOMPARE(saved_tree::count(loaded.savedItems), levels + 7);  // and the samples
        } else {
            // The warning is cut to 200 characters in the failure output, since it may be long for
            // a deeply nested tree.
            QVERIFY2(loaded.warnings.first().contains(u"nested deeper than 1000 levels"_s),
                     qPrintable(loaded.warnings.first().left(200)));
        }
    }

    // Passwords sealed under a key this run does not have (the settings restored without
    // the key) stay as they were through every store, and come back with the key.
    void lockedPasswordsAreKeptAndReported() {
        const RequestModel login{.url = u"u"_s,
                                 .authType = u"Basic Auth"_s,
                                 .authUsername = u"me"_s,
                                 .authPassword = u"Zebra-42"_s};
        {
            // The inner scope ends this store before the next one opens the same preferences, like
            // a finished run. Loading first means the stored tree contains the samples as well as
            // the new entry.
            WorkspaceStore store(*_prefs, *_sealer);
            QList<SidebarItem> tree = store.load().savedItems;
            tree.append(SidebarItem{.id = u"r"_s, .name = u"Login"_s, .request = login});
            store.storeSavedItems(tree);
            store.storeHistory({{.id = u"h"_s, .request = login, .timestamp = Timestamp::now()}});
            store.waitForWrites();
        }
        // Kept as the reference for the byte comparison after the run without the key.
        const QByteArray sealedTree = _read(WorkspaceStore::kSavedKey);

        // A different folder means a different key, so nothing sealed by _sealer can be opened
        // with this one.
        PasswordProtector keyless(_dir->filePath(u"no-key-here"_s));
        WorkspaceStore without(*_prefs, keyless);
        auto loaded = without.load();
        // Both the tree and the history hold a locked password, yet exactly one warning is
        // expected for the two.
        QCOMPARE(loaded.warnings,
                 QStringList{u"Saved passwords could not be unlocked; they are kept unchanged"_s});
        const SidebarItem* entry = saved_tree::find(loaded.savedItems, u"r"_s);
        // The password reads as absent, not as its sealed text, so nothing can mistake that text
        // for the real password. The sealed form travels in lockedPassword, which is what lets a
        // later store write it back.
        QCOMPARE(entry->request->authPassword, std::nullopt);
        QVERIFY(entry->request->lockedPassword);
        QCOMPARE(loaded.history.first().request.authPassword, std::nullopt);
        // Stored again (any change does this): byte for byte what was there.
        without.storeSavedItems(loaded.savedItems);
        // The history also passes through a store without the key; the last check of this test
        // shows that its password survived.
        without.storeHistory(loaded.history);
        without.waitForWrites();
        QCOMPARE(_read(WorkspaceStore::kSavedKey), sealedTree);

        // The key is back: so are the passwords.
        WorkspaceStore with(*_prefs, *_sealer);
        // Assigning to loaded replaces the tree that entry points into, so entry must not be used
        // from here on. The lookup below searches the new tree again.
        loaded = with.load();
        QVERIFY(loaded.warnings.isEmpty());
        QCOMPARE(saved_tree::find(loaded.savedItems, u"r"_s)->request->authPassword, u"Zebra-42"_s);
        QCOMPARE(loaded.history.first().request.authPassword, u"Zebra-42"_s);
    }

    // One bad entry costs only itself: the rest loads, the entry is named, the file is kept.
    void unreadableEntriesAreLeftOutAndNamed_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("left");  // what loaded, by id
        QTest::addColumn<QString>("message");
        // The bad header is in the first child of the first folder. That child alone is dropped:
        // its folder f, its sibling b and the next top-level item c remain. The message gives the
        // position in the stored text and the entry's name.
        QTest::newRow("tree, deep entry")
            << WorkspaceStore::kSavedKey
            << QByteArray(
                   R"([{"id":"f","name":"F","children":[{"id":"a","name":"Login","request":{"headers":{"X":1}}},)"
                   R"({"id":"b","name":"B"}]},{"id":"c","name":"C"}])")
            << QStringList{u"f"_s, u"b"_s, u"c"_s}
            << u"Saved requests: 1 entry could not be read and was left out (a copy was kept in "
               u"%1):\n"
               "[0].children[0] “Login”: request.headers.X: expected a string"_s;
        // The entry has no name to show, so the message identifies it by its position alone.
        QTest::newRow("tree, top entry without a name")
            << WorkspaceStore::kSavedKey << QByteArray(R"([{"id":1},{"id":"c","name":"C"}])")
            << QStringList{u"c"_s}
            << u"Saved requests: 1 entry could not be read and was left out (a copy was kept in "
               u"%1):\n"
               "[0]: id: expected a string"_s;
        // Two failures change the wording to the plural and get one line each, in file order. The
        // name inside the second entry's request is not used in the message.
        QTest::newRow("history, two of three")
            << WorkspaceStore::kHistoryKey
            << QByteArray(
                   R"([{"id":"1","request":{},"timestamp":"2024-03-05T10:00:00.000"},)"
                   R"({"id":"2","request":{"name":"Old","url":5},"timestamp":"2024-03-05T10:00:00.000"},)"
                   R"({"id":"3","request":{},"timestamp":"yesterday"}])")
            << QStringList{u"1"_s}
            << u"History: 2 entries could not be read and were left out (a copy was kept in %1):\n"
               "[1]: request.url: expected a string\n[2]: timestamp: expected an ISO 8601 date and time"_s;
    }

    void unreadableEntriesAreLeftOutAndNamed() {
        QFETCH(QString, key);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, left);
        QFETCH(QString, message);
        _write(key, text);
        {
            WorkspaceStore store(*_prefs, *_sealer);
            const auto loaded = store.load();
            QStringList ids;
            if (key == WorkspaceStore::kSavedKey) {
                // A std::function, because the lambda has to call itself for the children. It
                // lists a parent before its children, so the first row gives f, b, c. The sample
                // folder is skipped with all it contains, leaving just the ids that came from the
                // test's text.
                std::function<void(const QList<SidebarItem>&)> walk =
                    [&](const QList<SidebarItem>& items) {
                        for (const SidebarItem& i : items) {
                            if (i.id != u"sample_collection"_s) ids << i.id;
                            if (i.children && i.id != u"sample_collection"_s) walk(*i.children);
                        }
                    };
                walk(loaded.savedItems);
            } else {
                for (const HistoryItem& h : loaded.history) ids << h.id;
            }
            QCOMPARE(ids, left);
            // Listed without waiting for writes, so the copy has to be on disk by the time load
            // returns.
            const QStringList copies =
                QDir(_prefs->directory()).entryList({key + u".unreadable-*"_s}, QDir::Files);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(loaded.keptCopies, QStringList{_prefs->directory() + u'/' + copies.first()});
            // The %1 in the expected text is filled with the copy's full path, so the warning must
            // name the same file that keptCopies reports. Comparing the whole list also rules out
            // further warnings.
            QCOMPARE(loaded.warnings, QStringList{message.arg(loaded.keptCopies.first())});
        }
    }

    void storesRoundTripWithPasswordsSealed() {
        WorkspaceStore store(*_prefs, *_sealer);
        QList<SidebarItem> tree = store.load().savedItems;
        tree.append(SidebarItem{.id = u"r"_s,
                                .name = u"Login"_s,
                                .request = RequestModel{.url = u"u"_s,
                                                        .authType = u"Basic Auth"_s,
                                                        .authUsername = u"me"_s,
                                                        .authPassword = u"Zebra-42"_s}});
        // Fields added to requests since the first stored form come back too.
        RequestModel& login = *tree.last().request;
        // Set through a reference into the tree, before the history below copies the request, so
        // both stored forms carry these fields.
        login.headers.set(u"X-Off"_s, u"1"_s);
        login.params.set(u"q"_s, u"2"_s);
        login.disabledHeaders = {u"X-Off"_s};
        login.disabledParams = {u"q"_s};
        login.preRequestScript = u"pm.variables.set('a', 1);"_s;
        const QList<HistoryItem> history{{.id = u"h"_s,
                                          .request = tree.last().request.value(),
                                          .timestamp = Timestamp::now(),
                                          .responseStatus = 201}};
        store.storeSavedItems(tree);
        store.storeHistory(history);
        store.waitForWrites();
        // The password must not appear as plain text in either file, as both hold a copy of the
        // same login.
        QVERIFY(!_read(WorkspaceStore::kSavedKey).contains("Zebra-42"));
        QVERIFY(!_read(WorkspaceStore::kHistoryKey).contains("Zebra-42"));

        // A later run: another sealer on the same key.
        PasswordProtector later(_dir->filePath(u"keys"_s));
        WorkspaceStore again(*_prefs, later);
        const auto loaded = again.load();
        // Compares the whole tree, samples included, so a field lost in encoding or reading fails
        // here, as does a password that the second sealer cannot open.
        QCOMPARE(loaded.savedItems, tree);
        QCOMPARE(loaded.history.size(), 1);
        QCOMPARE(loaded.history.first().request, history.first().request);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include has to come
// after the class: Q_OBJECT stands in a .cpp file here, and the generated code needs the full
// class definition.
QTEST_GUILESS_MAIN(TestWorkspaceStore)
#include "test_workspace_store.moc"
