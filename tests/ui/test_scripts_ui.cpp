/*
 * Drives the script and assertion editors with real keystrokes and clicks, then checks what each
 * result view shows. The editor and the viewer share one RequestProvider: typing changes its
 * current request, sendRequest runs the scripts and the request, and the report comes back on the
 * provider's active tab. init builds the whole set anew before each test and cleanup takes it
 * down, so no request or stored setting passes between tests. The worker path is set once, before
 * the first send.
 */
#include "providers/request_provider.h"
#include "scripting/script_runner.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/loopback_server.h"
#include "widgets/editor/key_value_model.h"
#include "widgets/editor/key_value_table.h"
#include "widgets/editor/request_tabs.h"
#include "widgets/response/response_viewer.h"
#include "widgets/scripts/assertions_editor.h"
#include "widgets/scripts/code_editor.h"
#include "widgets/scripts/script_results_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Writing scripts in the Scripts tab and reading their results in the Tests tab, the band
// and the console, with real widgets, the loopback server and the real script worker.
class TestScriptsUi : public QObject {
    Q_OBJECT

private:
    // Listed in the order init builds them; cleanup states its own order instead of relying on
    // this one.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PasswordProtector> sealer;
    std::unique_ptr<PreferencesStore> prefs;
    std::unique_ptr<RequestProvider> provider;
    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<QWidget> window;
    // Owned by window as its child widgets. Both dangle once cleanup has reset the window, until
    // the next init assigns them.
    RequestTabs* editor = nullptr;
    ResponseViewer* viewer = nullptr;

    // Finds a widget below the window by object name. A missing name aborts the whole run instead
    // of returning null, so callers use the result unchecked.
    template <typename T>
    T* part(const QString& name) const {
        T* found = window->findChild<T*>(name);
        if (!found) qFatal("no part %s", qPrintable(name));
        return found;
    }

private Q_SLOTS:
    void initTestCase() {
        // The macro must expand to a string literal, since QStringLiteral builds its data at
        // compile time.
        ScriptRunner::setDefaultWorkerPath(QStringLiteral(BRINDLEWICK_SCRIPT_WORKER));
    }
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        sealer = std::make_unique<PasswordProtector>(dir->path() + u"/data"_s);
        prefs = std::make_unique<PreferencesStore>(dir->path() + u"/config"_s);
        provider = std::make_unique<RequestProvider>(*prefs, *sealer);
        server = std::make_unique<LoopbackServer>();
        // One user on purpose: the typed test that expects two has to fail with "got 1".
        server->route("/users", [](const RecordedRequest&) {
            return Reply::json(200, "{\"users\":[{\"id\":1}]}");
        });
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        editor = new RequestTabs(*provider, window.get());
        viewer = new ResponseViewer(*provider, window.get());
        column->addWidget(editor);
        column->addWidget(viewer);
        window->resize(900, 900);
        window->show();
        // The visibility checks and the typed keys need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() {
        // The widgets go first because they were built over the provider, and the provider goes
        // before the store and the sealer it was given. The directory goes last, so its files
        // outlast every object that works in it.
        window.reset();
        provider.reset();
        server.reset();
        prefs.reset();
        sealer.reset();
        dir.reset();
    }

    void typedTestsRunAndShowTheirResults() {
        provider->updateUrl(server->url("/users"));
        QTest::mouseClick(part<QAbstractButton>(u"ScriptsTab"_s), Qt::LeftButton);
        auto* after = part<CodeEditor>(u"afterResponseScript"_s);
        QVERIFY(after->isVisible());
        after->setFocus();
        // One pass, one failure, one console line and one error. The undefined name stands last so
        // that the three lines before it still run.
        const QString lines[] = {
            u"pm.test('ok', () => pm.response.to.have.status(200));"_s,
            u"pm.test('one user', () => pm.expect(pm.response.json().users).to.have.lengthOf(2));"_s,
            u"console.log('checked');"_s, u"nope();"_s};
        for (const QString& line : lines) {
            // Return goes before every line but the first, giving three line breaks for four
            // lines. Comparing addresses works only because the loop binds by reference.
            if (&line != &lines[0]) QTest::keyClick(after, Qt::Key_Return);
            QTest::keyClicks(after, line);
        }
        QCOMPARE(provider->request().testScript.count(u'\n'), 3);
        provider->sendRequest();
        // There may be no report yet, so its presence is tested before its running flag.
        QTRY_VERIFY_WITH_TIMEOUT(
            provider->activeTab().scriptReport && !provider->activeTab().scriptReport->running,
            20000);
        auto* band = part<QLabel>(u"testsSummary"_s);
        QTRY_COMPARE(band->text(), u"Tests: 1/2 passed"_s);
        QVERIFY(band->isVisible());
        auto* tabs = part<QTabWidget>(u"responseTabs"_s);
        QCOMPARE(tabs->tabText(3), u"Tests"_s);
        tabs->setCurrentIndex(3);
        auto* list = part<QTreeWidget>(u"testResults"_s);
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(0), u"PASS"_s);
        QCOMPARE(list->topLevelItem(1)->text(0), u"FAIL"_s);
        QCOMPARE(list->topLevelItem(1)->text(2),
                 u"expected [ { id: 1 } ] to have a length of 2 but got 1"_s);
        QCOMPARE(list->topLevelItem(2)->text(1), u"After Response, line 4"_s);
        // The error's line is marked in the editor.
        QCOMPARE(after->markedLine(), 4);
        // The console shows the output and the error.
        QTest::mouseClick(part<QAbstractButton>(u"responseConsoleToggle"_s), Qt::LeftButton);
        auto* console = part<ScriptConsoleView>(u"responseConsole"_s);
        QVERIFY(console->isVisible());
        // Only the start is compared, which leaves the engine's wording after the error's name
        // open.
        QVERIFY(console->text().startsWith(
            u"checked\n[error] After Response, line 4: ReferenceError"_s));
        // Typing again clears the stale mark.
        QTest::keyClick(after, Qt::Key_End, Qt::ControlModifier);
        // Moving the caret to the end changes no text; this Return is the edit that clears the
        // mark, and 0 means no line is marked.
        QTest::keyClick(after, Qt::Key_Return);
        QCOMPARE(after->markedLine(), 0);
    }

    // An assertion typed in the Assertions tab is kept with the request and its result
    // shows in the Tests tab beside the scripts' tests.
    void assertionsTabChecksTheResponse() {
        provider->updateUrl(server->url("/users"));
        QTest::mouseClick(part<QAbstractButton>(u"AssertionsTab"_s), Qt::LeftButton);
        auto* editor = window->findChild<AssertionsEditor*>();
        QVERIFY(editor && editor->isVisible());
        QTest::mouseClick(editor->findChild<QAbstractButton*>(u"addRowButton"_s), Qt::LeftButton);
        KeyValueTable& table = editor->table();
        QCOMPARE(editor->model().rowCount(), 1);
        // The new row is in the model but stays out of the request until it has an expected value.
        QVERIFY(provider->request().assertions.isEmpty());  // nothing to check yet
        table.editCell(0, 4);
        // The keys go to whatever has the focus, because the open cell editor takes them, not the
        // table. Only "200" is typed; "status" and "equals" are what the new row starts with.
        QTest::keyClicks(QApplication::focusWidget(), u"200"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(provider->request().assertions,
                 (QList<Assertion>{
                     Assertion{.source = u"status"_s, .op = u"equals"_s, .expected = u"200"_s}}));
        // A script test joins the assertion, so one send must count both: 2/2, with the
        // assertion's row first.
        provider->updateTestScript(u"pm.test('script', () => {});"_s);
        provider->sendRequest();
        QTRY_VERIFY_WITH_TIMEOUT(
            provider->activeTab().scriptReport && !provider->activeTab().scriptReport->running,
            20000);
        QTRY_COMPARE(part<QLabel>(u"testsSummary"_s)->text(), u"Tests: 2/2 passed"_s);
        auto* tabs = part<QTabWidget>(u"responseTabs"_s);
        tabs->setCurrentIndex(3);
        auto* list = part<QTreeWidget>(u"testResults"_s);
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(1), u"Status Code equals 200"_s);
        QCOMPARE(list->topLevelItem(1)->text(1), u"script"_s);
    }

    void cancelStopsABeforeRequestScript() {
        provider->updateUrl(server->url("/users"));
        // The script never ends by itself, so the request behind it can't go out and the server
        // must have seen nothing.
        provider->updatePreRequestScript(u"while (true) {}"_s);
        provider->sendRequest();
        QVERIFY(provider->isLoading());
        // Gives the script time to get going, so the cancel meets a run in progress.
        QTest::qWait(150);
        provider->cancelRequest();
        QVERIFY(!provider->isLoading());
        QCOMPARE(server->requests().size(), 0);
    }
};

QTEST_MAIN(TestScriptsUi)
#include "test_scripts_ui.moc"
