// Runs in the window: "Run Folder…" in the side panel's menus, the run dialog, and the
// runner tab, driven with real clicks and keys over the real home screen, against the
// loopback server and the real script worker.
#include "test_sidebar_fixture.h"

#include "providers/environment_provider.h"
#include "providers/run_provider.h"
#include "providers/theme_provider.h"
#include "runner/collection_run.h"
#include "runner/run_plan.h"
#include "runner/run_reports.h"
#include "screens/home_screen.h"
#include "scripting/script_runner.h"
#include "support/loopback_server.h"
#include "support/queued_work.h"
#include "widgets/editor/request_tab_bar.h"
#include "widgets/response/json_body_view.h"
#include "widgets/runner/exchange_detail.h"
#include "widgets/runner/run_dialog.h"
#include "widgets/runner/run_results_model.h"
#include "widgets/runner/runner_view.h"
#include "widgets/scripts/script_results_view.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Takes the fixture's request item and fills in what a run needs. The copy replaces only the URL
// and body, so the name and method given to the fixture stay; the test script is then set on the
// copied request. Left out, script and body are empty: such a request sends no body and reports no
// tests.
SidebarItem savedRequest(const QString& id, const QString& name, const QString& method,
                         const QString& url, const QString& testScript = {},
                         const QString& body = {}) {
    SidebarItem item = fixture::request(id, name, method);
    item.request = item.request->copyWith({.url = url, .body = body});
    item.request->testScript = testScript;
    return item;
}

// A request with this script passes its one test on a 200 and fails it on anything else, so the
// /broken route's 500 gives a known failure.
const QString kStatus200 = u"pm.test('status 200', () => pm.response.to.have.status(200));"_s;

// Billing (expanded): List GET, Invoices (Broken GET 500), Echo POST {{who}}; and one
// request outside it.
QList<SidebarItem> billingTree(const LoopbackServer& server) {
    // The ids ("list", "broken", "echo") are what a plan's items carry, and the order here is the
    // order of the run. The server has to exist already because its URLs are written into the
    // requests; its routes may be added later, as long as that is before anything is sent.
    return {
        fixture::folder(
            u"billing"_s, u"Billing"_s, true,
            {savedRequest(u"list"_s, u"List"_s, u"GET"_s, server.url("/list"),
                          kStatus200 +
                              u"\npm.test('two items', () => "
                              "pm.expect(pm.response.json().items).to.have.lengthOf(2));"_s),
             fixture::folder(u"invoices"_s, u"Invoices"_s, true,
                             {savedRequest(u"broken"_s, u"Broken"_s, u"GET"_s,
                                           server.url("/broken"), kStatus200)}),
             savedRequest(u"echo"_s, u"Echo"_s, u"POST"_s, server.url("/echo"), {},
                          u"{\"who\":\"{{who}}\"}"_s)}),
        savedRequest(u"alone"_s, u"Alone"_s, u"GET"_s, server.url("/list")),
        fixture::folder(u"sample_collection"_s, u"Samples"_s, true),
    };
}

// Needed by the tests that really send; those that only look at menus and dialogs use the tree
// without it.
void routeBilling(LoopbackServer& server) {
    server.route("/list",
                 [](const RecordedRequest&) { return Reply::json(200, R"({"items":[1,2]})"); });
    server.route("/broken",
                 [](const RecordedRequest&) { return Reply::json(500, R"({"error":"down"})"); });
    // Sends the received body back, so a request's body can be checked after its variables were
    // filled in: {"who":"{{who}}"} arrives as {"who":"ann"} for a data row with ann.
    server.route("/echo", [](const RecordedRequest& r) { return Reply::json(200, r.body); });
    // The delay makes a run last long enough to be stopped, or closed, while it is still going.
    server.route("/slow", [](const RecordedRequest&) {
        Reply reply = Reply::text(200, "late");
        reply.delayMs = 150;
        return reply;
    });
}

// The home screen over a workspace whose tree is given, in a window of its own.
struct Home : fixture::Workspace {
    // Declared before the screen, which is built with a reference to it.
    std::unique_ptr<ThemeProvider> theme;
    std::unique_ptr<HomeScreen> home;

    // The window must be active before a test goes on, since typed keys and focus changes depend
    // on it. A window that never becomes active ends the whole test program, because the later
    // checks would only fail in misleading ways.
    explicit Home(const QList<SidebarItem>& tree) : fixture::Workspace(tree) {
        theme = std::make_unique<ThemeProvider>(*prefs);
        home = std::make_unique<HomeScreen>(*provider, *theme);
        home->resize(1280, 800);
        home->show();
        if (!QTest::qWaitForWindowActive(home.get())) qFatal("the window was not shown");
    }
    // The screen holds references to the theme and to the base class's provider, so it is
    // destroyed first, then the theme. The provider goes last, with the base class, after this
    // body has run.
    ~Home() {
        home.reset();
        theme.reset();
    }

    // Finds a widget anywhere below the home screen by its object name. The result is null when
    // there is none, which tests also use to see that a dialog has gone.
    template <typename T>
    T* part(const QString& name) const {
        return home->findChild<T*>(name);
    }
    SavedTreeView* tree() const { return part<SavedTreeView>(u"savedTree"_s); }
    // Gives the point in the viewport's coordinates, as the mouse events need it. Drop zone rows
    // are passed over, so the match is a real entry; the first one with that text wins, so names
    // in a test's tree should be unique.
    QPoint labelPoint(const QString& name) const {
        auto* model = qobject_cast<SavedTreeModel*>(tree()->model());
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            if (!index.data(SavedTreeModel::IsDropZoneRole).toBool() && index.data() == name)
                return tree()->visualRect(index).center() + QPoint(40, 0);
        }
        qFatal("no row %s", qPrintable(name));
    }
    // Right-clicks the entry (or, for an empty name, the space below the entries).
    QMenu* menuOf(const QString& name) const {
        const QPoint at =
            name.isEmpty() ? QPoint(60, tree()->viewport()->height() - 10) : labelPoint(name);
        // The tree's viewport gets the click, not the tree, because the point is in viewport
        // coordinates and item views take their mouse events there.
        QTest::mouseClick(tree()->viewport(), Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        // The menu may open a moment after the click, so it is polled for. A timeout gives null
        // rather than a failed check here, because QVERIFY would return from this helper only; the
        // calling test checks the pointer itself.
        if (!QTest::qWaitFor([&] { return (menu = fixture::openMenu()) != nullptr; }))
            return nullptr;
        return menu;
    }
    // "Run Folder…" from the entry's menu, and the dialog it opens.
    RunDialog* openRunDialog(const QString& name) const {
        QMenu* menu = menuOf(name);
        if (!menu) return nullptr;
        fixture::choose(menu, u"Run Folder…"_s);
        RunDialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            dialog = part<RunDialog>(u"runDialog"_s);
            return dialog && dialog->isVisible();
        });
        // On a timeout the pointer may be set though the dialog is still hidden, so the wait's
        // result decides, not the pointer.
        return shown ? dialog : nullptr;
    }
    // Looks up the page of whichever tab is active now. Tests poll it after pressing Run: a result
    // that is not null means that the runner tab was opened and made active.
    [[nodiscard]] RunnerView* activeRunner() const {
        return home->runnerView(provider->activeTabId());
    }
};

QTreeWidget* requestList(const RunDialog* dialog) {
    return dialog->findChild<QTreeWidget*>(u"runRequests"_s);
}

// The list's rows as shown: two blanks per level, "[x]" for checked, "[-]" partly.
QStringList checkRows(const QTreeWidget* list) {
    QStringList out;
    // The iterator takes a non-const tree, hence the cast; nothing is changed. It walks depth
    // first, parents before children, so the strings come in the order shown. A request two
    // folders down has two parents and gets four blanks.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(list)); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        const Qt::CheckState state = (*it)->checkState(0);
        out << QString(depth * 2, u' ') +
                   (state == Qt::Checked            ? u"[x] "_s
                    : state == Qt::PartiallyChecked ? u"[-] "_s
                                                    : u"[ ] "_s) +
                   (*it)->text(0);
    }
    return out;
}

// Matches the full text of the first column, which for a request is the method, two blanks and the
// name, as in "GET  Broken". A missing row aborts, so callers may use the result without a check.
QTreeWidgetItem* rowNamed(QTreeWidget* list, const QString& text) {
    for (QTreeWidgetItemIterator it(list); *it; ++it)
        if ((*it)->text(0) == text) return *it;
    qFatal("no row %s", qPrintable(text));
}

// A click on a row's check box, as a user makes it.
void clickCheck(QTreeWidget* list, const QString& text) {
    QTreeWidgetItem* item = rowNamed(list, text);
    // Scrolled to first, because the row's rectangle is relative to the viewport and a row outside
    // it could not be clicked.
    list->scrollToItem(item);
    const QRect rect = list->visualItemRect(item);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = rect;
    // The style places a check box only for items that have one, so the option must say so before
    // the rectangle is asked for.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    // Should the style give no usable rectangle, the click lands 10 pixels in from the row's left
    // edge. The height is taken from the row in either case.
    const QPoint at(box.isValid() ? box.center().x() : rect.left() + 10, rect.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The table's rows as "iteration method name status tests".
QStringList tableRows(const RunnerView* view) {
    QStringList out;
    const RunResultsModel* m = view->model();
    for (int row = 0; row < m->rowCount(); ++row) {
        QStringList cells;
        // Time and size are left out because they can change from run to run, so whole rows can be
        // compared with fixed text.
        for (int c : {RunResultsModel::iteration, RunResultsModel::method, RunResultsModel::name,
                      RunResultsModel::status, RunResultsModel::tests})
            cells << m->index(row, c).data().toString();
        out << cells.join(u" | "_s);
    }
    return out;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
    file.write(bytes);
    // The file is closed, and so flushed, when it leaves scope; by the time the caller uses the
    // returned path the bytes can be read by others, another process included.
    return file.fileName();
}

// Every shown control under `root` whose accessible name is empty.
QStringList unnamedControls(const QWidget* root) {
    // Hidden widgets are skipped, so a page of a tab widget is covered only while it is in front;
    // a caller has to bring up each page in turn. The class and object name are returned so that a
    // failed comparison against an empty list tells which control it was.
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // A header is read by its sections' names.
        if (!w->isVisible() || qobject_cast<QHeaderView*>(w)) continue;
        // Only kinds of controls that a user operates or reads from are checked; labels and plain
        // containers are not. A spin box is covered through the line edit inside it.
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QComboBox*>(w) &&
            !qobject_cast<QProgressBar*>(w) && !qobject_cast<QPlainTextEdit*>(w))
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            out.append(QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName());
    }
    return out;
}

// The outcome of each exchange, as both runners must agree on it.
QStringList outcomes(const RunResult& result) {
    QStringList out;
    for (const RunExchange& e : result.exchanges) {
        QStringList tests;
        for (const ScriptTestResult& t : e.tests)
            tests << t.name + (t.passed ? u" ok"_s : u" FAILED: "_s + t.message);
        // Names and outcome go in together, as do tests and body: arg() with several strings
        // replaces them in one pass, so a % sign in one is not taken as a place for the next.
        // Response times are left out, since two runs differ in them.
        out << u"%1 %2 %3 %4 [%5] %6"_s.arg(e.iteration)
                   .arg(e.name, runOutcomeName(e.outcome))
                   .arg(e.response.statusCode)
                   .arg(tests.join(u"; "_s), QString::fromUtf8(e.sent.body));
    }
    return out;
}

// The same from a JSON report, as the window exports it and the command line writes it.
QStringList outcomes(const QByteArray& jsonReport) {
    QStringList out;
    // Qt gives an empty array for bytes that are not valid JSON, and zero or an empty string for a
    // missing value. Two broken reports would therefore compare equal, which is why the caller
    // also checks the number of entries.
    const QJsonArray exchanges =
        QJsonDocument::fromJson(jsonReport).object().value(u"exchanges"_s).toArray();
    for (const QJsonValue& value : exchanges) {
        const QJsonObject e = value.toObject();
        QStringList tests;
        for (const QJsonValue& t : e.value(u"tests"_s).toArray()) {
            const QJsonObject test = t.toObject();
            tests << test.value(u"name"_s).toString() + u' ' + test.value(u"status"_s).toString() +
                         u' ' + test.value(u"message"_s).toString();
        }
        out << u"%1 %2 %3 %4 [%5] %6"_s.arg(e.value(u"iteration"_s).toInt())
                   .arg(e.value(u"name"_s).toString(), e.value(u"outcome"_s).toString())
                   .arg(e.value(u"response"_s).toObject().value(u"code"_s).toInt())
                   .arg(tests.join(u"; "_s),
                        e.value(u"request"_s).toObject().value(u"body"_s).toString());
    }
    return out;
}

}  // namespace

// Each test builds its own server and its own home screen, so they share no state but the worker's
// path and can run alone or in any order. The server is declared before the screen in each, which
// makes it the last of the two to go.
class TestRunnerUi final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Run once by Qt Test before the other slots. The path comes from the build as a macro and
    // must be set before the first run, because test scripts are executed by that worker program.
    void initTestCase() {
        ScriptRunner::setDefaultWorkerPath(QStringLiteral(BRINDLEWICK_SCRIPT_WORKER));
    }

    // A folder's menu ends with "Run Folder…", the tree's own menu (below the entries)
    // has it too, a request's has none; the dialog lists the requests under their folders,
    // all checked, and unchecking leaves them out of the run.
    void menusOpenTheRunDialogWithEveryRequestChecked() {
        // No routes are needed: nothing is sent here, the server only supplies URLs for the tree.
        LoopbackServer server;
        Home h(billingTree(server));
        QMenu* menu = h.menuOf(u"Alone"_s);
        QVERIFY(menu);
        QVERIFY(!fixture::entries(menu).contains(u"Run Folder…"_s));
        QTest::keyClick(menu, Qt::Key_Escape);
        // The next menu is found by asking for the open one, so this one must be gone first or the
        // check would read the old entries.
        QTRY_VERIFY(!fixture::openMenu());

        menu = h.menuOf(u"Billing"_s);
        QCOMPARE(fixture::entries(menu).mid(0, 3),
                 (QStringList{u"Rename"_s, u"Duplicate"_s, u"Delete"_s}));
        QCOMPARE(fixture::entries(menu).last(), u"Run Folder…"_s);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!fixture::openMenu());

        // From the keyboard: the menu key on the drop zone below the entries opens the
        // workspace's menu.
        auto* model = qobject_cast<SavedTreeModel*>(h.tree()->model());
        h.tree()->setFocus();
        // The last row is the drop zone. Making it current matters, as the event below carries no
        // useful position and the target has to come from the current row.
        h.tree()->setCurrentIndex(model->index(model->rowCount() - 1));
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        // Delivered at once, and the event stays ours, so it can live on the stack.
        QApplication::sendEvent(h.tree(), &key);
        QTRY_VERIFY(fixture::openMenu());
        QCOMPARE(fixture::entries(fixture::openMenu()).last(), u"Run Folder…"_s);
        QTest::keyClick(fixture::openMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!fixture::openMenu());

        RunDialog* dialog = h.openRunDialog({});
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"Run \u201cAPIs\u201d"_s);
        // Samples holds no request and so has no row. Alone stands outside the folders and shows
        // up only because the whole workspace is being run.
        QCOMPARE(
            checkRows(requestList(dialog)),
            (QStringList{u"[x] Billing"_s, u"  [x] GET  List"_s, u"  [x] Invoices"_s,
                         u"    [x] GET  Broken"_s, u"  [x] POST  Echo"_s, u"[x] GET  Alone"_s}));
        dialog->reject();
        // Waits until the dialog no longer exists, since the next one is looked up under the same
        // name.
        QTRY_VERIFY(!h.part<RunDialog>(u"runDialog"_s));

        dialog = h.openRunDialog(u"Billing"_s);
        QVERIFY(dialog);
        QTreeWidget* list = requestList(dialog);
        auto* run = dialog->findChild<QPushButton*>(u"runStart"_s);
        auto* count = dialog->findChild<QLabel*>(u"runRequestCount"_s);
        // Opened on the folder, the dialog counts List, Broken and Echo; Alone is outside.
        QCOMPARE(count->text(), u"3 requests"_s);
        QCOMPARE(unnamedControls(dialog), QStringList());
        clickCheck(list, u"GET  Broken"_s);
        // Billing itself is not a row now, so its contents start at the top level. Broken is the
        // only request in Invoices, so unchecking it unchecks the folder too.
        QCOMPARE(checkRows(list), (QStringList{u"[x] GET  List"_s, u"[ ] Invoices"_s,
                                               u"  [ ] GET  Broken"_s, u"[x] POST  Echo"_s}));
        QCOMPARE(count->text(), u"2 requests"_s);
        // The plan is compared by id to show that unchecking reaches what will be run, not only
        // the marks in the list, and that the order of the tree is kept.
        QStringList ids;
        for (const RunItem& item : dialog->plan().items) ids << item.id;
        QCOMPARE(ids, (QStringList{u"list"_s, u"echo"_s}));
        // Nothing checked: nothing to run.
        clickCheck(list, u"GET  List"_s);
        clickCheck(list, u"POST  Echo"_s);
        QCOMPARE(count->text(), u"0 requests"_s);
        QVERIFY(!run->isEnabled());
        // The other direction: checking a folder checks the requests in it. List stays unchecked
        // above it, so the count is 1, in its singular wording.
        clickCheck(list, u"Invoices"_s);
        QCOMPARE(checkRows(list).mid(1, 2),
                 (QStringList{u"[x] Invoices"_s, u"  [x] GET  Broken"_s}));
        QCOMPARE(count->text(), u"1 request"_s);
        QVERIFY(run->isEnabled());
        dialog->reject();
    }

    void dataFileIsCheckedInTheDialog_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status");  // the text under the field; empty: an error
        // The spin box's value at the end of the test; it is 1 for the bad files, which leave the
        // number of iterations alone.
        QTest::addColumn<int>("iterations");
        QTest::newRow("csv, two rows") << u"rows.csv"_s << QByteArray("who,n\nann,1\nbob,2\n")
                                       << u"2 rows: one iteration each"_s << 2;
        QTest::newRow("json, one object")
            << u"rows.json"_s << QByteArray(R"([{"who":"ann"}])") << u"1 row: one iteration"_s << 1;
        // Valid JSON, but a row must be an object whose members give the variables; bare numbers
        // have no names.
        QTest::newRow("json, not objects")
            << u"bad.json"_s << QByteArray(R"([1, 2])") << QString() << 1;
        // The array is cut after the comma, so the file cannot be parsed, even though its first
        // object is whole.
        QTest::newRow("json, cut short")
            << u"cut.json"_s << QByteArray(R"([{"who":"ann"},)") << QString() << 1;
        // A header names the variables but gives no row, so there would be nothing to iterate
        // over.
        QTest::newRow("header only") << u"empty.csv"_s << QByteArray("who,n\n") << QString() << 1;
        QTest::newRow("missing file") << u"absent.csv"_s << QByteArray() << QString() << 1;
    }

    // A usable file sets one iteration per row; a bad one says why and keeps Run off,
    // and emptying the field lets the run go again.
    void dataFileIsCheckedInTheDialog() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        QFETCH(int, iterations);
        LoopbackServer server;
        Home h(billingTree(server));
        QTemporaryDir dir;
        // For the missing file only the path is made; nothing is written there.
        const QString path =
            name == u"absent.csv" ? dir.filePath(name) : writeFile(dir, name, bytes);
        RunDialog* dialog = h.openRunDialog(u"Billing"_s);
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>(u"runDataFile"_s);
        auto* shown = dialog->findChild<QLabel*>(u"runDataStatus"_s);
        auto* run = dialog->findChild<QPushButton*>(u"runStart"_s);
        field->setFocus();
        QTest::keyClicks(field, path);
        QTest::keyClick(field, Qt::Key_Tab);  // leaving the field reads the file
        QVERIFY(shown->isVisible());
        // An empty status marks a row that expects an error. The message's wording is not fixed in
        // the table; the label only has to show the same text as dataError().
        if (status.isEmpty()) {
            QVERIFY(!dialog->dataError().isEmpty());
            QCOMPARE(shown->text(), dialog->dataError());
            QVERIFY(!run->isEnabled());
            // Clearing takes effect at once, without leaving the field: the message goes and Run
            // comes back, since a run without a data file is valid.
            field->clear();
            QVERIFY(!shown->isVisible());
            QVERIFY(run->isEnabled());
        } else {
            QCOMPARE(shown->text(), status);
            QVERIFY(run->isEnabled());
            // Checked on the options as well as on the spin box below, because the options carry
            // the rows that the run will use.
            QCOMPARE(dialog->options().data.size(), iterations);
        }
        QCOMPARE(dialog->findChild<QSpinBox*>(u"runIterations"_s)->value(), iterations);
        dialog->reject();
    }

    // A whole run: the runner tab opens, fills in row by row, each row shows its exchange;
    // "Run Failed Again" runs only what failed; the results export as the engine writes
    // them; the runner tab is not among the stored tabs.
    void runFillsInShowsEachExchangeAndRunsFailuresAgain() {
        LoopbackServer server;
        routeBilling(server);
        Home h(billingTree(server));
        QTemporaryDir dir;
        const QString data = writeFile(dir, u"who.csv"_s, "who\nann\nbob\n");
        // Counted before the run, so the later checks hold however many tabs the fixture starts
        // with.
        const qsizetype tabsBefore = h.provider->tabs().size();

        RunDialog* dialog = h.openRunDialog(u"Billing"_s);
        QVERIFY(dialog);
        // Set directly, as typing a path into the field has a test of its own.
        dialog->setDataFile(data);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"runStart"_s), Qt::LeftButton);
        QTRY_VERIFY(h.activeRunner());
        RunnerView* view = h.activeRunner();
        const QString runTab = h.provider->activeTabId();
        QCOMPARE(h.provider->tabs().size(), tabsBefore + 1);
        QVERIFY(h.provider->activeTab().isRunner);
        QCOMPARE(h.provider->activeTab().request.name, std::optional(u"Billing"_s));
        QVERIFY(view->isVisible());
        // A longer limit than the usual few seconds, because scripts run in a separate worker
        // program that has to start first.
        QTRY_VERIFY_WITH_TIMEOUT(!h.home->runs().isRunning(runTab), 30000);

        // Two data rows times three requests make six rows, all of iteration 1 before those of
        // iteration 2. Broken shows the folder it lies in, relative to the folder being run. Echo
        // has no script and shows a dash instead of a count.
        QCOMPARE(tableRows(view),
                 (QStringList{u"1 | GET | List | 200 | 2 passed"_s,
                              u"1 | GET | Invoices / Broken | 500 | 0 passed, 1 failed"_s,
                              u"1 | POST | Echo | 200 | —"_s, u"2 | GET | List | 200 | 2 passed"_s,
                              u"2 | GET | Invoices / Broken | 500 | 0 passed, 1 failed"_s,
                              u"2 | POST | Echo | 200 | —"_s}));
        QTRY_VERIFY(view->stateText().startsWith(u"Finished in "_s));
        QVERIFY2(view->stateText().contains(u"6 requests"_s), qPrintable(view->stateText()));
        // Each iteration has three tests, two for List and one for Broken, of which List's two
        // pass: 4 of 6 over both iterations.
        QVERIFY2(view->stateText().contains(u"4/6 tests passed"_s), qPrintable(view->stateText()));
        QCOMPARE(view->progress()->value(), view->progress()->maximum());
        QVERIFY(!view->findChild<QPushButton*>(u"runStop"_s)->isEnabled());
        QVERIFY(view->findChild<QPushButton*>(u"runFailedAgain"_s)->isEnabled());
        // Each iteration's data row went out.
        QStringList bodies;
        // The server also recorded the other requests, so only those to /echo are picked, in the
        // order they arrived.
        for (const RecordedRequest& r : server.requests())
            if (r.path() == "/echo") bodies << QString::fromUtf8(r.body);
        QCOMPARE(bodies, (QStringList{u"{\"who\":\"ann\"}"_s, u"{\"who\":\"bob\"}"_s}));

        // Selecting rows with the keyboard shows their exchanges.
        QTreeView* table = view->table();
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Home);
        // Home selects the first row and Down the second: Broken in iteration 1, index 1 in the
        // model.
        QTest::keyClick(table, Qt::Key_Down);
        ExchangeDetail* detail = view->detail();
        QVERIFY(detail->requestText().startsWith(u"GET "_s + server.url("/broken")));
        // Time and size are taken from the model, as they cannot be known beforehand; the check is
        // that the detail shows the selected exchange's own figures.
        QCOMPARE(detail->summaryText(), u"Status: 500   Time: %1 ms   Size: %2 B"_s
                                            .arg(view->model()->exchangeAt(1)->responseTimeMs)
                                            .arg(view->model()->exchangeAt(1)->sizeBytes));
        QCOMPARE(detail->body()->body(), QByteArray(R"({"error":"down"})"));
        auto* results = detail->tests()->list();
        QCOMPARE(results->topLevelItemCount(), 1);
        QCOMPARE(results->topLevelItem(0)->text(0), u"FAIL"_s);
        QCOMPARE(results->topLevelItem(0)->text(1), u"status 200"_s);
        // The last row is Echo in iteration 2, so its body has to hold bob, the second data row.
        QTest::keyClick(table, Qt::Key_End);
        QVERIFY(detail->requestText().contains(u"{\"who\":\"bob\"}"_s));
        for (int page = 0; page < detail->tabs()->count(); ++page) {
            // Each page is brought to the front because the check passes over hidden controls.
            detail->tabs()->setCurrentIndex(page);
            QCOMPARE(unnamedControls(view), QStringList());
        }

        // Export: what the engine's writers give, in the chosen form.
        const RunResult first = h.home->runs().run(runTab)->result();
        QString error;
        // The suffix chooses the form: .xml gives the JUnit report, .json the JSON one.
        QVERIFY(view->exportTo(dir.filePath(u"r.xml"_s), &error));
        QVERIFY(view->exportTo(dir.filePath(u"r.json"_s), &error));
        QFile xml(dir.filePath(u"r.xml"_s));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QCOMPARE(xml.readAll(), run_reports::junitXml(first));
        QFile json(dir.filePath(u"r.json"_s));
        QVERIFY(json.open(QIODevice::ReadOnly));
        QCOMPARE(json.readAll(), run_reports::json(first));
        // The folder does not exist, so the file cannot be made; the call has to return false and
        // leave a text in error.
        QVERIFY(!view->exportTo(dir.filePath(u"no/such/folder/r.json"_s), &error));
        QVERIFY(!error.isEmpty());
        // Through the menu and the file dialog, as a user does.
        auto* exportButton = view->findChild<QPushButton*>(u"runExport"_s);
        QVERIFY(exportButton->isEnabled());
        QMenu* exportMenu = exportButton->menu();
        // Queued before the click, because showing the menu can keep the click from returning
        // until the menu is closed. The timer then fires from inside that event loop and makes the
        // choice.
        QTimer::singleShot(0, exportMenu,
                           [exportMenu] { fixture::choose(exportMenu, u"JUnit XML Report…"_s); });
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QFileDialog* save = nullptr;
        QTRY_VERIFY((save = h.home->findChild<QFileDialog*>(u"runExportDialog"_s)) &&
                    save->isVisible());
        // Only the folder is set. The file name checked below, Billing-results.xml, is the one the
        // dialog proposes.
        save->setDirectory(dir.path());
        // Invoked by name because QFileDialog::accept() is protected.
        QMetaObject::invokeMethod(save, "accept");
        QTRY_VERIFY(QFile::exists(dir.filePath(u"Billing-results.xml"_s)));

        // Only the failed request, in both iterations.
        QTest::mouseClick(view->findChild<QPushButton*>(u"runFailedAgain"_s), Qt::LeftButton);
        // The run is looked up anew on each poll rather than kept in a pointer, and both its
        // running state and its finished mark are asked for, so a run that has only just been
        // started does not pass.
        QTRY_VERIFY_WITH_TIMEOUT(
            !h.home->runs().isRunning(runTab) && h.home->runs().run(runTab)->result().finished,
            30000);
        // Rerun in the same tab, the table holds the new rows only. The iteration numbers are
        // kept, so each failure still runs with its own data row.
        QCOMPARE(tableRows(view),
                 (QStringList{u"1 | GET | Invoices / Broken | 500 | 0 passed, 1 failed"_s,
                              u"2 | GET | Invoices / Broken | 500 | 0 passed, 1 failed"_s}));
        QCOMPARE(h.provider->tabs().size(), tabsBefore + 1);

        // The runner tab is not stored; the tab before it stands in as the active one.
        h.provider->waitForStores();
        const QJsonObject stored =
            QJsonDocument::fromJson(h.stored(workspace_keys::kOpenTabs)).object();
        QCOMPARE(stored.value(u"tabs"_s).toArray().size(), tabsBefore);
        // The stored list ends with the tab before the runner's, and its index, one less than the
        // count, is stored as active.
        QCOMPARE(stored.value(u"active"_s).toInt(), int(tabsBefore - 1));
        // Closing it drops its page; as the last tab, it leaves a new request tab behind.
        while (h.provider->tabs().size() > 1) h.provider->closeTab(h.provider->tabs().first().id);
        // The loop closes from the front, so the runner tab, opened last, is the one that remains.
        QCOMPARE(h.provider->tabs().first().id, runTab);
        h.provider->closeTab(runTab);
        QCOMPARE(h.provider->tabs().size(), 1);
        QVERIFY(!h.provider->activeTab().isRunner);
        QVERIFY(h.part<QLineEdit>(u"urlField"_s)->isVisible());
        // Both the page and the run kept for the tab must be gone, or closed tabs would go on
        // holding their results.
        QVERIFY(!h.home->runnerView(runTab));
        QVERIFY(!h.home->runs().run(runTab));
    }

    // Stop ends a run part way; while a run goes on the window keeps working (another tab
    // is edited and sent), and closing a runner tab in the middle of a run ends it.
    void stopAndTheWindowDuringARun() {
        LoopbackServer server;
        routeBilling(server);
        QList<SidebarItem> tree = billingTree(server);
        // Put first in the tree, in a folder of its own, so a run of it sends nothing but the slow
        // request.
        tree.prepend(fixture::folder(
            u"slow"_s, u"Slow"_s, true,
            {savedRequest(u"s1"_s, u"Slow one"_s, u"GET"_s, server.url("/slow"), kStatus200)}));
        Home h(tree);
        const QString editorTab = h.provider->activeTabId();
        RunDialog* dialog = h.openRunDialog(u"Slow"_s);
        QVERIFY(dialog);
        auto* iterations = dialog->findChild<QSpinBox*>(u"runIterations"_s);
        // Selected first, so the typed digits replace the number that is there instead of being
        // added to it.
        iterations->selectAll();
        QTest::keyClicks(iterations, u"40"_s);
        // At 150 ms an answer, 40 iterations wait 6 seconds when sent one after another, which
        // leaves time for the steps below while the run goes on.
        QCOMPARE(dialog->options().iterations, 40);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"runStart"_s), Qt::LeftButton);
        QTRY_VERIFY(h.activeRunner());
        RunnerView* view = h.activeRunner();
        const QString runTab = h.provider->activeTabId();
        // At least one result is awaited, so that stopping later ends a run that has really begun.
        QTRY_VERIFY(view->model()->rowCount() >= 1);
        QVERIFY(h.home->runs().isRunning(runTab));
        QVERIFY(h.provider->activeTab().isLoading);  // its entry shows it is busy

        // The window is the user's meanwhile: back to the request tab, edit, send.
        h.provider->setActiveTab(editorTab);
        h.home->activateWindow();  // the closed dialog left the window inactive
        QVERIFY(QTest::qWaitForWindowActive(h.home.get()));
        auto* url = h.part<QLineEdit>(u"urlField"_s);
        QTRY_VERIFY(url->isVisible());
        url->setFocus();
        url->selectAll();
        QTest::keyClicks(url, server.url("/list"));
        QCOMPARE(h.provider->request().url, server.url("/list"));
        QTest::keyClick(url, Qt::Key_Return, Qt::ControlModifier);
        // The first condition alone could hold while the request is still going on, so the loading
        // state is asked for as well.
        QTRY_VERIFY_WITH_TIMEOUT(h.provider->response() && !h.provider->isLoading(), 20000);
        QCOMPARE(h.provider->response()->statusCode, 200);
        // Sending from another tab must neither wait for the run nor end it.
        QVERIFY(h.home->runs().isRunning(runTab));

        h.provider->setActiveTab(runTab);
        QTRY_VERIFY(view->isVisible());
        QTest::mouseClick(view->findChild<QPushButton*>(u"runStop"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!h.home->runs().isRunning(runTab), 20000);
        const RunResult& result = h.home->runs().run(runTab)->result();
        QVERIFY(result.stopped);
        // One request per iteration would give 40 exchanges in a full run, so fewer shows that
        // Stop cut it short.
        QVERIFY(result.exchanges.size() < 40);
        QTRY_VERIFY2(view->stateText().startsWith(u"Stopped after "_s),
                     qPrintable(view->stateText()));
        QVERIFY(!h.provider->activeTab().isLoading);
        // What was gathered before the stop can still be exported.
        QVERIFY(view->findChild<QPushButton*>(u"runExport"_s)->isEnabled());

        // A second run closed while it goes on.
        dialog = h.openRunDialog(u"Slow"_s);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"runStart"_s), Qt::LeftButton);
        // The first runner tab is still active until the new one opens, so a runner page alone is
        // not enough; it has to be a different one.
        QTRY_VERIFY(h.activeRunner() && h.activeRunner() != view);
        const QString second = h.provider->activeTabId();
        QTRY_VERIFY(h.home->runs().isRunning(second));
        const int arrived = int(server.requests().size());
        h.provider->closeTab(second);
        // Gone as soon as closeTab() returns, without waiting for the request that is under way.
        QVERIFY(!h.home->runs().run(second));
        QVERIFY(support::runQueuedWork());
        QTest::qWait(400);  // longer than two of its requests would take
        // One more is allowed for, since a request may already be on its way when the tab is
        // closed. A run that went on would send further ones during the wait.
        QVERIFY(server.requests().size() <= arrived + 1);
    }

    void variablesAreKeptOnlyWhenAsked_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept") << true;
        QTest::newRow("for the run only") << false;
    }

    // What the scripts set, added and unset reaches the environment and the globals after
    // the run only when "Keep variable values" is checked; the other variables and a
    // secret's being one stay as they were.
    void variablesAreKeptOnlyWhenAsked() {
        QFETCH(bool, keep);
        LoopbackServer server;
        routeBilling(server);
        QList<SidebarItem> tree = billingTree(server);
        // The script covers each kind of change: token gets another value, added is new, gone is
        // removed, and g is set among the globals, which start empty.
        tree.prepend(fixture::folder(
            u"vars"_s, u"Vars"_s, true,
            {savedRequest(u"v1"_s, u"Sets"_s, u"GET"_s, server.url("/list"),
                          u"pm.environment.set('token', 'new'); pm.environment.set('added', '1');"
                          "pm.environment.unset('gone'); pm.globals.set('g', '2');"_s)}));
        Home h(tree);
        EnvironmentProvider& envs = h.provider->environments();
        // token is secret, to show that a new value does not clear the mark; other is not touched
        // by the script and must come through unchanged.
        const QList<Variable> before{{.name = u"token"_s, .value = u"old"_s, .secret = true},
                                     {.name = u"gone"_s, .value = u"x"_s},
                                     {.name = u"other"_s, .value = u"same"_s}};
        const QString staging = envs.addEnvironment(u"Staging"_s, before);
        envs.setActiveEnvironment(staging);
        RunDialog* dialog = h.openRunDialog(u"Vars"_s);
        QVERIFY(dialog);
        // The dialog starts with the active environment, so the run uses Staging without a choice
        // being made.
        QCOMPARE(dialog->findChild<QComboBox*>(u"runEnvironment"_s)->currentText(), u"Staging"_s);
        auto* box = dialog->findChild<QCheckBox*>(u"runKeepVariables"_s);
        QVERIFY(!box->isChecked());
        // Clicked near the left edge, on the box itself: the widget can be wider than its text,
        // and its middle may then lie where a check box ignores clicks.
        if (keep) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(box->isChecked(), keep);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"runStart"_s), Qt::LeftButton);
        QTRY_VERIFY(h.activeRunner());
        const QString runTab = h.provider->activeTabId();
        QTRY_VERIFY_WITH_TIMEOUT(!h.home->runs().isRunning(runTab), 30000);
        // Work still queued when the run ends is done first. This matters most when nothing should
        // be kept, as a late write would otherwise go unnoticed.
        QVERIFY(support::runQueuedWork());
        const QList<Variable> after = envs.set().find(staging)->variables;
        if (!keep) {
            // The whole list is compared, so an added or removed variable would show as well as a
            // changed value.
            QCOMPARE(after, before);
            QVERIFY(envs.set().globals.isEmpty());
            return;
        }
        // token keeps its place and its secret mark, gone is missing, and added comes at the end.
        QCOMPARE(after, (QList<Variable>{{.name = u"token"_s, .value = u"new"_s, .secret = true},
                                         {.name = u"other"_s, .value = u"same"_s},
                                         {.name = u"added"_s, .value = u"1"_s}}));
        QCOMPARE(envs.set().globals, (QList<Variable>{{.name = u"g"_s, .value = u"2"_s}}));
    }

    // The window's run and the engine's own, from the same plan and options, agree
    // exchange by exchange.
    void windowAndEngineGiveTheSameResults() {
        LoopbackServer server;
        routeBilling(server);
        Home h(billingTree(server));
        QTemporaryDir dir;
        const QString data = writeFile(dir, u"who.json"_s, R"([{"who":"ann"},{"who":"bob"}])");
        RunDialog* dialog = h.openRunDialog(u"Billing"_s);
        QVERIFY(dialog);
        dialog->setDataFile(data);
        // Plan and options are taken before Run is pressed, because that closes the dialog.
        const RunPlan plan = dialog->plan();
        RunOptions options = dialog->options();
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"runStart"_s), Qt::LeftButton);
        QTRY_VERIFY(h.activeRunner());
        const QString runTab = h.provider->activeTabId();
        QTRY_VERIFY_WITH_TIMEOUT(!h.home->runs().isRunning(runTab), 30000);
        const QStringList window = outcomes(h.home->runs().run(runTab)->result());

        // The same run without a window, on the same event loop as the server that answers it. It
        // starts after the window's run is over, so the two do not mix.
        CollectionRun engine(plan, options);
        // Connected before start(), so the signal cannot be missed however early it comes.
        QSignalSpy finished(&engine, &CollectionRun::finished);
        engine.start();
        QVERIFY(finished.wait(30000));
        // Three requests in two iterations; without this, two empty lists would count as agreeing.
        QCOMPARE(window.size(), 6);
        QCOMPARE(window, outcomes(engine.result()));
    }

    // The folder run in the window and by brindlewick-run from the same saved tree (the
    // command line reads the program's own store) give the same report, exchange by
    // exchange.
    void windowAndCommandLineGiveTheSameResults() {
        LoopbackServer server;
        routeBilling(server);
        Home h(billingTree(server));
        QTemporaryDir dir;
        const QString data = writeFile(dir, u"who.csv"_s, "who\nann\nbob\n");
        RunDialog* dialog = h.openRunDialog(u"Billing"_s);
        QVERIFY(dialog);
        dialog->setDataFile(data);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"runStart"_s), Qt::LeftButton);
        QTRY_VERIFY(h.activeRunner());
        const QString runTab = h.provider->activeTabId();
        QTRY_VERIFY_WITH_TIMEOUT(!h.home->runs().isRunning(runTab), 30000);
        QString error;
        // Exported to a file instead of read from the run, so both sides are compared in the form
        // that the command line writes.
        QVERIFY2(h.activeRunner()->exportTo(dir.filePath(u"window.json"_s), &error),
                 qPrintable(error));

        // The command line finds the store where the program keeps it: under the XDG
        // folders, here made to lead to this workspace's.
        QVERIFY(QDir().mkpath(dir.filePath(u"xdg-config"_s)));
        QVERIFY(QDir().mkpath(dir.filePath(u"xdg-data"_s)));
        // Links rather than copies, so the command line opens the very files of this workspace.
        // The configuration and the key folder lie in different places and get a link each.
        QVERIFY(QFile::link(h.dir.path() + u"/config"_s,
                            dir.filePath(u"xdg-config/brindlewick-api-editor"_s)));
        QVERIFY(QFile::link(h.keyDirectory(), dir.filePath(u"xdg-data/brindlewick-api-editor"_s)));
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"xdg-config"_s));
        env.insert(u"XDG_DATA_HOME"_s, dir.filePath(u"xdg-data"_s));
        // Without an X display in its environment, the command line has to manage without a
        // window.
        env.remove(u"DISPLAY"_s);
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(BRINDLEWICK_RUN),
                  {u"Billing"_s, u"-d"_s, data, u"--reporter-json-export"_s,
                   dir.filePath(u"cli.json"_s), u"--no-color"_s});
        // Waited for with the event loop running: the server answers from it.
        QSignalSpy finished(&cli, &QProcess::finished);
        // The process reports its end through the event loop, which first runs here, so a spy made
        // after start() still catches it. A program that fails to start sends no finished signal
        // and ends up in the timeout.
        QVERIFY(finished.wait(60000));
        // A test failed in both (Broken answers 500): exit code 1.
        QCOMPARE(cli.exitCode(), 1);
        QFile windowReport(dir.filePath(u"window.json"_s));
        QFile cliReport(dir.filePath(u"cli.json"_s));
        QVERIFY(windowReport.open(QIODevice::ReadOnly));
        // If the report is missing, what the command line wrote to its error output is shown, as
        // that is the likeliest place for the reason.
        QVERIFY2(cliReport.open(QIODevice::ReadOnly), cli.readAllStandardError().constData());
        const QStringList fromWindow = outcomes(windowReport.readAll());
        QCOMPARE(fromWindow.size(), 6);
        QCOMPARE(outcomes(cliReport.readAll()), fromWindow);
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included here,
// after the class.
QTEST_MAIN(TestRunnerUi)
#include "test_runner_ui.moc"
