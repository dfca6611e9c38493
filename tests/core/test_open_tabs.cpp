/*
 * Drives a RequestProvider through edits, opens, saves and restarts, and checks which tabs count
 * as unsaved, what comes back from disk and how quick-open matches are ranked. Each test gets a
 * fresh workspace from init() and makes its provider on that directory, so a second provider sees
 * what the first one stored. The executable has two roles: main() normally runs the tests, but
 * with --edit-until-killed and a directory it becomes the child process that the crash test starts
 * and kills. Parent and child share the directory, and the child reports its progress on standard
 * output.
 */
#include "models/sample_endpoints.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "services/workspace_store.h"
#include "support/workspace.h"
#include "text/fuzzy_match.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// The child of the crash test: edits the URL of its one tab every 20 ms and prints each
// URL once the edit is made; the parent kills it with SIGKILL at some point.
int runEditingChild(const QString& directory) {
    // These two folders have to be the ones the parent's workspace uses, because the parent later
    // builds its own provider there and expects to find the child's tabs.
    PasswordProtector sealer(directory + u"/data"_s);
    PreferencesStore prefs(directory + u"/config"_s);
    RequestProvider provider(prefs, sealer);
    int n = 0;
    QTimer edit;
    QObject::connect(&edit, &QTimer::timeout, [&] {
        // The number is printed after the edit has returned, so the parent never reads a number
        // whose edit was not made. The flush is needed because SIGKILL would discard whatever
        // still sits in the output buffer.
        provider.updateUrl(u"http://127.0.0.1/edit/%1"_s.arg(++n));
        std::printf("%d\n", n);
        std::fflush(stdout);
    });
    edit.start(20);
    // Nothing here quits the loop; the process runs until the parent kills it.
    return QCoreApplication::exec();
}

RequestModel named(const QString& name, const QString& url) {
    RequestModel r;
    r.name = name;
    r.url = url;
    return r;
}

}  // namespace

// The unsaved marker, opening without losing work, the open tabs kept across restarts and
// crashes, and the quick-open ranking. A restart is a new provider on the same directory.
class TestOpenTabs final : public QObject {
    Q_OBJECT

private:
    // Optional so that init() can build a new workspace for each test function and each data row,
    // and cleanup() can drop it; no tabs carry over from one case to the next.
    std::optional<support::Workspace> ws;

    std::unique_ptr<RequestProvider> make() { return ws->make(); }
    std::unique_ptr<RequestProvider> restart(std::unique_ptr<RequestProvider>& p) {
        return ws->restart(p);
    }
    QByteArray stored(const QString& key) { return ws->stored(key); }

private Q_SLOTS:
    // The provider is not made here but by the test itself through make(), which lets a test put
    // files in place before anything is loaded.
    void init() { ws.emplace(support::Workspace::Start::later); }
    void cleanup() { ws.reset(); }

    // What marks a tab unsaved and what clears the mark.
    void marker_data() {
        // A comma-separated list of actions carried out in order: "save,url,update" saves the tab,
        // types a URL and updates the saved entry, after which the mark must be gone.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("modified");
        QTest::newRow("fresh tab") << u""_s << false;
        QTest::newRow("url typed") << u"url"_s << true;
        // The mark follows the content and not the mere fact of an edit: returning to the first
        // URL clears it.
        QTest::newRow("url typed back") << u"url,urlBack"_s << false;
        QTest::newRow("body typed") << u"body"_s << true;
        QTest::newRow("header added") << u"header"_s << true;
        QTest::newRow("typed, then saved") << u"url,save"_s << false;
        QTest::newRow("saved, typed") << u"save,url"_s << true;
        QTest::newRow("saved, typed, saved again") << u"save,url,update"_s << false;
        // Sending is not saving, so the edit made before it still counts as unsaved.
        QTest::newRow("sent: still unsaved") << u"url,send"_s << true;
        QTest::newRow("saved entry opened") << u"save,new,open"_s << false;
        QTest::newRow("sample chosen") << u"sample"_s << false;
        // The typed tab is not overwritten: the sample opens beside it and becomes the active tab,
        // and it is the sample's mark that is checked.
        QTest::newRow("typed, sample chosen in a new tab") << u"url,sample"_s << false;
        QTest::newRow("cURL command pasted") << u"paste"_s << true;
        QTest::newRow("saved, cURL command pasted") << u"save,paste"_s << true;
    }
    void marker() {
        QFETCH(QString, steps);
        QFETCH(bool, modified);
        auto p = make();
        // Taken before any step, so that "urlBack" can restore exactly what the fresh tab held.
        const QString first = p->request().url;
        QString savedId;
        // Empty parts are skipped, so the empty string of the "fresh tab" row means no steps at
        // all.
        for (const QString& step : steps.split(u',', Qt::SkipEmptyParts)) {
            if (step == u"url") p->updateUrl(u"http://127.0.0.1:1/typed"_s);
            if (step == u"urlBack") p->updateUrl(first);
            if (step == u"body") p->updateBody(u"{\"a\": 1}"_s);
            if (step == u"header") p->updateHeaders(OrderedMap({{u"X-A"_s, u"1"_s}}));
            if (step == u"save") {
                p->saveRequest(u"Kept"_s);
                // Saving links the active tab to the new entry; its id is kept for the "open"
                // step, which may run when another tab is active.
                savedId = *p->activeItemId();
            }
            if (step == u"update") p->updateSavedRequest();
            if (step == u"send") p->sendRequest();
            if (step == u"new") p->addNewTab();
            if (step == u"open") {
                const RequestTab* linked = nullptr;
                // After "save,new" the active tab is the blank one, so the saved request is found
                // through the tab that is linked to the entry.
                for (const RequestTab& t : p->tabs())
                    if (t.savedItemId == savedId) linked = &t;
                QVERIFY(linked);
                p->loadRequest(linked->request, savedId);
            }
            if (step == u"sample") p->openSample(samples::request(samples::Endpoint::weather));
            // A pasted command is loaded by loadSample(), which must leave the tab unsaved,
            // whereas openSample() in the step before must leave it unmarked.
            if (step == u"paste") p->loadSample(named(u"Pasted"_s, u"http://127.0.0.1:1/pasted"_s));
        }
        QCOMPARE(p->activeTab().modified, modified);
        // The "send" step does not wait for an answer, so a request may still be under way here.
        if (p->isLoading()) p->cancelRequest();
    }

    // Opening an entry, a history entry or a sample replaces a tab's request only while
    // the tab holds no unsaved work; otherwise it opens beside it.
    void openingKeepsUnsavedWork_data() {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("tabs");
        // Three sources times three states give nine rows. The last column is the number of tabs
        // afterwards: 1 when the request was replaced in place, 2 when the target opened beside
        // unsaved work.
        for (const QString& what : {u"saved"_s, u"history"_s, u"sample"_s}) {
            QTest::addRow("%s, tab untouched", qPrintable(what)) << what << QString() << 1;
            QTest::addRow("%s, tab edited", qPrintable(what)) << what << u"typed"_s << 2;
            QTest::addRow("%s, cURL pasted", qPrintable(what)) << what << u"pasted"_s << 2;
        }
    }
    void openingKeepsUnsavedWork() {
        QFETCH(QString, open);
        QFETCH(QString, edit);
        QFETCH(int, tabs);
        auto p = make();
        const QString firstTab = p->activeTabId();
        const bool edited = !edit.isEmpty();
        if (edit == u"typed") p->updateUrl(u"http://127.0.0.1:1/work"_s);
        if (edit == u"pasted") p->loadSample(named(u"Pasted"_s, u"http://127.0.0.1:1/work"_s));
        const RequestModel target = named(u"Target"_s, u"http://127.0.0.1:1/target"_s);
        // The three ways to open differ in what they pass: a saved entry comes with its id, a
        // history entry without one, and a sample through its own method. The result below must be
        // the same for all three.
        if (open == u"saved")
            p->loadRequest(target, u"sample_1"_s);
        else if (open == u"history")
            p->loadRequest(target);
        else
            p->openSample(target);
        QCOMPARE(p->tabs().size(), tabs);
        QCOMPARE(p->request().url, target.url);
        QVERIFY(!p->activeTab().modified);
        // With unsaved work the target sits in a tab with another id, and the first tab still has
        // both its URL and its mark.
        if (edited) {
            QVERIFY(p->activeTabId() != firstTab);
            QCOMPARE(p->tab(firstTab)->request.url, u"http://127.0.0.1:1/work"_s);
            QVERIFY(p->tab(firstTab)->modified);
        }
    }

    // The tabs come back in their order, the active one active, the unsaved marker kept,
    // the password sealed on disk, and no answer stored.
    void tabsComeBackAfterARestart() {
        auto p = make();
        QCOMPARE(p->tabs().size(), 1);  // the first start
        p->updateUrl(u"http://127.0.0.1:1/one"_s);
        p->addNewTab();
        // The tab just added holds no work, so the entry replaces its request and the count stays
        // at two. With the blank tab added below, three tabs are stored.
        p->loadRequest(named(u"Two"_s, u"http://127.0.0.1:1/two"_s), u"sample_2"_s);
        p->updateAuthType(u"Basic Auth"_s);
        p->updateAuthPassword(u"hunter2-secret"_s);
        p->addNewTab();
        // The middle tab is made active so that neither "the first" nor "the last" could pass for
        // the stored choice.
        p->setActiveTab(p->tabs().at(1).id);
        p = restart(p);

        // The raw text on disk is searched before the restored tabs are looked at, since the
        // provider gives the password back in clear and could not show whether it had been sealed.
        const QByteArray text = stored(WorkspaceStore::kOpenTabsKey);
        QVERIFY(!text.isEmpty());
        QVERIFY2(!text.contains("hunter2-secret"), text.constData());
        QVERIFY(!text.contains("\"response\""));

        QCOMPARE(p->tabs().size(), 3);
        QCOMPARE(p->tabs().at(0).request.url, u"http://127.0.0.1:1/one"_s);
        QVERIFY(p->tabs().at(0).modified);
        QCOMPARE(p->tabs().at(1).request.url, u"http://127.0.0.1:1/two"_s);
        QCOMPARE(p->tabs().at(1).savedItemId, std::optional(u"sample_2"_s));
        QCOMPARE(p->tabs().at(1).request.authPassword, std::optional(u"hunter2-secret"_s));
        // This tab is linked to an entry, but its auth type and password were changed after
        // loading, so it has to come back as unsaved.
        QVERIFY(p->tabs().at(1).modified);
        QVERIFY(!p->tabs().at(2).modified);
        QCOMPARE(p->activeTabId(), p->tabs().at(1).id);
    }

    // Unreadable stored tabs: one default tab, the text kept aside, one warning; the
    // next store replaces the file.
    void unreadableTabsAreKeptAsideAndReported() {
        {
            // No provider has run yet, so the directory may not exist. The inner block closes the
            // file, and so flushes it, before make() reads it.
            QVERIFY(QDir().mkpath(ws->prefs->directory()));
            QFile f(ws->prefs->textPath(WorkspaceStore::kOpenTabsKey));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"tabs\": [ not json");
        }
        auto p = make();
        QCOMPARE(p->tabs().size(), 1);
        const QStringList warnings = p->takeLoadWarnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(u"Open tabs could not be read"_s),
                 qPrintable(warnings.first()));
        QCOMPARE(p->keptCopies().size(), 1);
        QFile kept(p->keptCopies().first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The kept copy must match byte for byte, so that a user could still recover the tabs by
        // hand.
        QCOMPARE(kept.readAll(), QByteArray("{\"tabs\": [ not json"));
    }

    // While the user types, the tabs are stored about once per interval, not per key and
    // not only when typing stops.
    void editsAreStoredWhileTyping() {
        auto p = make();
        QElapsedTimer clock;
        clock.start();
        int n = 0;
        // The loop lasts a little more than two store intervals, with a key about every 10 ms. A
        // timer restarted by each key would never fire in that time; one that runs out regardless
        // of typing has fired before the loop ends.
        while (clock.elapsed() < 2 * RequestProvider::kOpenTabsStoreMs + 200) {
            p->updateUrl(u"http://127.0.0.1:1/%1"_s.arg(++n));
            QTest::qWait(10);
        }
        // The provider is still alive at this point, so the text was stored during typing and not
        // on closing.
        const QByteArray text = stored(WorkspaceStore::kOpenTabsKey);
        // The closing quote in the pattern below matters: it matches a URL that ends in 1, and not
        // one such as /10 or /123.
        QVERIFY(text.contains("http://127.0.0.1:1/"));
        // A store of one of the later keystrokes, not of the first.
        QVERIFY2(!text.contains("http://127.0.0.1:1/1\""), text.constData());
    }

    // The program killed outright loses at most a second of typing.
    void aKillLosesAtMostASecond() {
        // The child is this same test program, started with the two arguments that main()
        // recognises.
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({u"--edit-until-killed"_s, ws->dir.path()});
        child.start();
        QVERIFY(child.waitForStarted());
        // At one edit every 20 ms this leaves time for roughly a hundred edits, less the child's
        // start-up.
        QTest::qWait(2500);
        ::kill(pid_t(child.processId()), SIGKILL);
        // SIGKILL cannot be caught, so no destructor runs in the child. What is found afterwards
        // was stored while it was editing.
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // Trimming removes the last line break; otherwise the split would end in an empty item and
        // the last number would read as 0.
        const QList<QByteArray> printed = child.readAllStandardOutput().trimmed().split('\n');
        QVERIFY(printed.size() > 20);
        const int last = printed.constLast().toInt();

        auto p = make();
        QCOMPARE(p->tabs().size(), 1);
        const QString url = p->request().url;
        QVERIFY2(url.startsWith(u"http://127.0.0.1/edit/"_s), qPrintable(url));
        // The number at the end of the URL is the last edit that reached the disk. If the child
        // printed 120 and the file holds 80, then 40 edits were lost, which is 0.8 seconds and
        // passes.
        const int kept = url.section(u'/', -1).toInt();
        // Edits every 20 ms: a second is 50 of them.
        QVERIFY2(last - kept <= 50, qPrintable(u"last %1, kept %2"_s.arg(last).arg(kept)));
    }

    void fuzzyRanking_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("ranked");  // the matches, best first
        const QStringList paths = {u"Samples / GET Weather (Open-Meteo)"_s,
                                   u"Work / Users / Get user"_s, u"Work / Users / Delete user"_s,
                                   u"Work / Orders"_s};
        QTest::newRow("empty keeps all, in order") << u""_s << paths << paths;
        // The letters may be spread over words but must appear in order: w in Work, g in Get, u in
        // user. "Work / Users / Delete user" has no g and drops out.
        QTest::newRow("subsequence across words")
            << u"wgu"_s << paths << QStringList{u"Work / Users / Get user"_s};
        QTest::newRow("case ignored")
            << u"WEATHER"_s << paths << QStringList{u"Samples / GET Weather (Open-Meteo)"_s};
        QTest::newRow("no match") << u"xyz"_s << paths << QStringList{};
        // All three contain u, s, e, r in order. "Users" has them together at a word start,
        // "abuser" together but inside a word, and "u s e r" apart, which ranks last.
        QTest::newRow("contiguous and word starts first")
            << u"user"_s << QStringList{u"u s e r"_s, u"Users"_s, u"abuser"_s}
            << QStringList{u"Users"_s, u"abuser"_s, u"u s e r"_s};
        // The longer text is given first, so keeping the input order for equal scores would not be
        // enough to pass.
        QTest::newRow("shorter wins a tie")
            << u"ord"_s << QStringList{u"Orders archive"_s, u"Orders"_s}
            << QStringList{u"Orders"_s, u"Orders archive"_s};
    }
    void fuzzyRanking() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, ranked);
        QList<std::pair<int, QString>> hits;
        for (const QString& text : texts)
            if (const auto s = fuzzy::score(pattern, text)) hits.append({*s, text});
        // The sort has to be stable: with an empty pattern the row expects the texts back in their
        // given order, so equal scores must not change places.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList got;
        for (const auto& hit : hits) got << hit.second;
        QCOMPARE(got, ranked);
    }
};

int main(int argc, char** argv) {
    // Created before the role is chosen, because the child's timer and the tests' waits both need
    // an application object. This branch is why main() is written out instead of using a QTest
    // macro.
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--edit-until-killed") == 0)
        return runEditingChild(QString::fromLocal8Bit(argv[2]));
    TestOpenTabs test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_open_tabs.moc"
