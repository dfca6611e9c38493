/*
 * Runs the whole application in a test: its window, its providers and its stored state in a
 * temporary directory, driven mostly by key presses sent to the focused widget. Constructing
 * Window takes the program past the splash screen and makes it active, since focus can be checked
 * only in an active window. A test then presses keys, and reads the effect from the
 * RequestProvider, from widgets found by object name, or from what a loopback server received. The
 * directory is made anew before each test function and data row, so tabs and saved entries never
 * leak between them.
 */
#include "providers/request_provider.h"
#include "screens/home_screen.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"
#include "support/loopback_server.h"
#include "support/queued_work.h"
#include "widgets/response/find_bar.h"
#include "widgets/shell/app_menu_bar.h"
#include "widgets/shell/quick_open.h"
#include "widgets/shell/shortcuts_dialog.h"
#include "widgets/sidebar/history_list.h"
#include "widgets/sidebar/saved_tree_model.h"
#include "widgets/sidebar/saved_tree_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The program's real window, past the splash, active, with its own preferences.
struct Window {
    // The order matters: the splash screen is on top until handOver, so the home screen can be
    // fetched only after it. Before that the cast would give null, and the lookups in this struct
    // go through home.
    explicit Window(const QString& directory) : app(directory, directory + u"/keys"_s) {
        app.window().show();
        qobject_cast<SplashScreen*>(app.window().top())->handOver();
        home = qobject_cast<HomeScreen*>(app.window().top());
        app.window().activateWindow();
        // QApplication::focusWidget is null while no window of the program is active, so the focus
        // checks and press depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&app.window()));
        // Leaving the program is recorded instead of carried out, so a test can check the code.
        // The handler captures this, so a Window must stay where it was built.
        app.setExitHandler([this](int code) { exitCode = code; });
    }
    RequestProvider& p() { return app.requestProvider(); }
    // Finds hidden widgets as well, and gives null when neither name nor type fits. With several
    // matches it returns just one, so names that repeat per tab need care.
    template <typename T>
    T* child(const QString& name) const {
        return home->findChild<T*>(name);
    }
    QLineEdit* url() const { return child<QLineEdit>(u"urlField"_s); }
    static QWidget* focus() { return QApplication::focusWidget(); }
    // Keys go where the user's keys would: to the focused widget.
    static void press(const QKeySequence& keys) {
        // When no widget has the focus the key goes to the active window, where window-wide
        // shortcuts still work.
        QWidget* target = focus() ? focus() : QApplication::activeWindow();
        // Only the first combination of a sequence is sent. That is enough for the single-chord
        // keys used here, and for a standard key such as Find it is the platform's first binding.
        const QKeyCombination combo = keys[0];
        QTest::keyClick(target, combo.key(), combo.keyboardModifiers());
    }
    // Items are matched by the id kept in the action's data and not by their visible text. The
    // search goes one level deep, so an item in a submenu is not found and gives null.
    QAction* menuItem(const QString& id) const {
        for (QAction* menu : home->menuBar()->actions())
            for (QAction* item : menu->menu()->actions())
                if (item->data().toString() == id) return item;
        return nullptr;
    }

    // The home screen belongs to app, and the pointer below is only borrowed. It is valid as long
    // as this struct lives.
    MyApp app;
    HomeScreen* home = nullptr;
    std::optional<int> exitCode;
};

// Hidden windows are passed over, so a popup that was closed but not yet deleted counts as gone.
template <typename T>
T* visibleTopLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) return found;
    return nullptr;
}

// Only rows with a display text count, which lets a test compare the visible entries without
// regard to nameless rows in the model.
QStringList shownNames(const QAbstractItemModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString name = model.index(row, 0).data().toString();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

}  // namespace

// Everyday use of the real window with the keyboard: the keys, where focus starts and
// goes, the sidebar search, quick open, the unsaved marker, and the tabs of the last
// session.
class TestEveryday final : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> _dir;

private Q_SLOTS:
    // Runs before each test function and each data row. The emplace call replaces any earlier
    // directory with a fresh one.
    void init() { QVERIFY(_dir.emplace().isValid()); }
    // Runs after the test function has returned, so its local Window is already destroyed when the
    // directory is removed. Dialogs still open are closed first, so that visibleTopLevel cannot
    // find them in the next test.
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Dialog) w->close();
        _dir.reset();
    }

    void urlHasFocusAtStartWithItsTextSelected() {
        Window w(_dir->path());
        QTRY_COMPARE(Window::focus(), w.url());
        QCOMPARE(w.url()->selectedText(), w.url()->text());
        // Without this check two empty strings would satisfy the comparison above.
        QVERIFY(!w.url()->text().isEmpty());
    }

    // The effect column is a small language read by shortcuts: a word and a number for the tab
    // count or the active index, else a whole phrase. The numbers assume three tabs with index 2
    // active, so a new tab makes 4, a closed one leaves 2, next wraps round to 0 and previous goes
    // to 1.
    void shortcuts_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Ctrl+T new tab") << QKeySequence(Qt::CTRL | Qt::Key_T) << u"tabs 4"_s;
        QTest::newRow("Ctrl+W close tab") << QKeySequence(Qt::CTRL | Qt::Key_W) << u"tabs 2"_s;
        QTest::newRow("Ctrl+Tab next") << QKeySequence(Qt::CTRL | Qt::Key_Tab) << u"active 0"_s;
        // Qt reports Tab with Shift held as Key_Backtab, so that is the key to send here.
        QTest::newRow("Ctrl+Shift+Tab previous")
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab) << u"active 1"_s;
        QTest::newRow("Ctrl+1 first") << QKeySequence(Qt::CTRL | Qt::Key_1) << u"active 0"_s;
        QTest::newRow("Ctrl+2 second") << QKeySequence(Qt::CTRL | Qt::Key_2) << u"active 1"_s;
        // With three tabs there is no ninth, and the active tab is the last one, index 2.
        QTest::newRow("Ctrl+9 beyond the tabs")
            << QKeySequence(Qt::CTRL | Qt::Key_9) << u"active 2"_s;
        QTest::newRow("Ctrl+S unlinked: dialog")
            << QKeySequence(Qt::CTRL | Qt::Key_S) << u"save dialog"_s;
        QTest::newRow("Ctrl+P quick open") << QKeySequence(Qt::CTRL | Qt::Key_P) << u"quick open"_s;
        QTest::newRow("Ctrl+Q exit") << QKeySequence(Qt::CTRL | Qt::Key_Q) << u"exit"_s;
        QTest::newRow("Ctrl+L url") << QKeySequence(Qt::CTRL | Qt::Key_L) << u"url"_s;
    }
    // Three tabs, the last active, focus in the body editor: one key, one effect.
    void shortcuts() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, effect);
        Window w(_dir->path());
        // The program starts with one tab, so two more make the three that the data rows count on.
        w.p().addNewTab();
        w.p().addNewTab();
        // Lets work queued by the new tabs run now, since a new tab can move the focus to the URL
        // field and would otherwise take it from the body editor.
        QTest::qWait(0);
        auto* body = w.child<QWidget>(u"bodyField"_s);
        // The Body page has to be shown first, because a hidden widget cannot take the focus.
        w.child<QAbstractButton>(u"BodyTab"_s)->click();
        body->setFocus();
        QTRY_COMPARE(Window::focus(), body);

        Window::press(keys);
        // Only the tab effects use the split words; the others are compared whole, because a
        // phrase such as "save dialog" is split as well. There is no closing else, so a new kind
        // of effect needs a branch of its own to be checked.
        const QStringList words = effect.split(u' ');
        if (words[0] == u"tabs") {
            QTRY_COMPARE(w.p().tabs().size(), words[1].toInt());
        } else if (words[0] == u"active") {
            QTRY_COMPARE(w.p().tabIndex(w.p().activeTabId()), words[1].toInt());
        } else if (effect == u"save dialog") {
            QTRY_VERIFY(w.home->window()->findChild<QWidget*>(u"saveRequestDialog"_s));
        } else if (effect == u"quick open") {
            QTRY_VERIFY(visibleTopLevel<QuickOpen>());
        } else if (effect == u"exit") {
            QTRY_COMPARE(w.exitCode, std::optional(0));
        } else if (effect == u"url") {
            QCOMPARE(Window::focus(), w.url());
            QCOMPARE(w.url()->selectedText(), w.url()->text());
        }
        // A new tab must also put the focus in the URL field, ready for typing.
        if (words[0] == u"tabs" && words[1] == u"4") QTRY_COMPARE(Window::focus(), w.url());
    }

    // The menus show the keys, and Help lists them all.
    void menusShowTheirKeys() {
        Window w(_dir->path());
        const std::pair<const char*, QKeySequence> items[] = {
            {"new", QKeySequence(Qt::CTRL | Qt::Key_T)},
            {"exit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
            {"save", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"close_tab", QKeySequence(Qt::CTRL | Qt::Key_W)},
            {"quick_open", QKeySequence(Qt::CTRL | Qt::Key_P)},
            {"find", QKeySequence(QKeySequence::Find)},
        };
        for (const auto& [id, keys] : items) {
            // The id is the string stored in the action's data, so renaming a menu text does not
            // affect this test while changing an id does.
            QAction* item = w.menuItem(QString::fromLatin1(id));
            QVERIFY2(item, id);
            QCOMPARE(item->shortcut(), keys);
        }
        w.menuItem(u"shortcuts"_s)->trigger();
        QTRY_VERIFY(visibleTopLevel<ShortcutsDialog>());
        QCOMPARE(visibleTopLevel<ShortcutsDialog>()->accessibleName(), u"Keyboard Shortcuts"_s);
        // The number of listed shortcuts is fixed here, so adding or removing an entry means
        // changing it too.
        QCOMPARE(ShortcutsDialog::entries().size(), 14);
    }

    // Ctrl+Enter sends and cancels, Esc cancels; Ctrl+F opens the find bar from the URL.
    void sendCancelAndFind() {
        // Declared before the window, so it is destroyed after it and is still there for requests
        // that run until the end.
        LoopbackServer server;
        server.route("/slow", [](const RecordedRequest&) {
            Reply r = Reply::text(200, "slow");
            // The answer never ends, which keeps the tab loading until something cancels it.
            r.neverFinish = true;
            return r;
        });
        server.route("/fast", [](const RecordedRequest&) { return Reply::text(200, "found me"); });
        Window w(_dir->path());
        w.p().updateUrl(server.url("/slow"));
        w.url()->setFocus();
        // The same key sends when idle and cancels when loading. Each press therefore waits for
        // the state the last one caused, or the next press could do the opposite of what is meant.
        Window::press(QKeySequence(Qt::CTRL | Qt::Key_Return));
        QTRY_VERIFY(w.p().isLoading());
        Window::press(QKeySequence(Qt::CTRL | Qt::Key_Return));
        QTRY_VERIFY(!w.p().isLoading());
        Window::press(QKeySequence(Qt::CTRL | Qt::Key_Return));
        QTRY_VERIFY(w.p().isLoading());
        Window::press(QKeySequence(Qt::Key_Escape));
        QTRY_VERIFY(!w.p().isLoading());
        // A cancelled request leaves a message as its error, so the tab is not simply idle again.
        QCOMPARE(w.p().error(), std::optional(u"Request cancelled by user"_s));

        w.p().updateUrl(server.url("/fast"));
        Window::press(QKeySequence(Qt::CTRL | Qt::Key_Return));
        QTRY_VERIFY(w.p().response().has_value());
        w.url()->setFocus();
        Window::press(QKeySequence(QKeySequence::Find));
        // The bar is made when first opened.
        QTRY_VERIFY(w.child<FindBar>(u"responseFindBar"_s));
        auto* bar = w.child<FindBar>(u"responseFindBar"_s);
        QTRY_VERIFY(bar->isVisible());
        QTRY_COMPARE(Window::focus(), bar->findChild<QLineEdit*>(u"findField"_s));

        // While a send runs, Esc in the find bar still closes the bar, and only that.
        w.p().updateUrl(server.url("/slow"));
        w.p().sendRequest();
        QTRY_VERIFY(w.p().isLoading());
        // The focus decides what Esc does: in the URL field it cancelled the send above, while
        // here the find bar takes the key first.
        bar->findChild<QLineEdit*>(u"findField"_s)->setFocus();
        Window::press(QKeySequence(Qt::Key_Escape));
        QTRY_VERIFY(!bar->isVisible());
        QVERIFY(w.p().isLoading());
        // The slow route would never end by itself, so the test ends the request before the window
        // goes.
        w.p().cancelRequest();
    }

    // Return in the URL field sends, once, and so does the keypad's Enter; Ctrl+Return
    // still sends too. While a completion list is open, Return picks the completion and
    // sends nothing. During a long wait, Return sends the corrected URL in its place.
    void returnInTheUrlSends() {
        LoopbackServer server;
        server.setDefaultHandler([](const RecordedRequest&) { return Reply::text(200, "ok"); });
        server.route("/slow", [](const RecordedRequest&) {
            Reply r = Reply::text(200, "slow");
            r.neverFinish = true;
            return r;
        });
        // Closed after its answer, so that the only connection that can stay open is one
        // the program failed to give up.
        server.route("/fixed", [](const RecordedRequest&) {
            Reply r = Reply::text(200, "ok");
            r.close = true;
            return r;
        });
        Window w(_dir->path());
        w.p().updateUrl(server.url("/one"));
        w.url()->setFocus();
        // Every send begins with the tab loading and nothing else: a second send from the
        // same key would show as a second beginning, whether or not it reached the server.
        int sendsBegun = 0;
        const QObject counting;  // goes before `sendsBegun` does
        QObject::connect(&w.p(), &RequestProvider::tabChanged, &counting,
                         [&](const QString& id, TabFields fields) {
                             // Both the start and the end of a send change the loading field. Only
                             // the start has isLoading true at that moment, so the end is not
                             // counted. The tab is looked up by id and may be gone, hence the null
                             // test.
                             const RequestTab* tab = w.p().tab(id);
                             if (fields.testFlag(TabField::loading) && tab && tab->isLoading)
                                 ++sendsBegun;
                         });
        // The total is the number of requests the server has seen since it started, so it rises 1,
        // 2, 3 over the calls, while sendsBegun restarts at 0. Queued work is run before counting
        // so that a second send put off to a later turn would still show.
        const auto sendWith = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, int total) {
            sendsBegun = 0;
            Window::press(QKeySequence(QKeyCombination(modifiers, key)));
            QTRY_VERIFY(w.p().response().has_value());
            QVERIFY(server.waitForRequests(total));
            QVERIFY(support::runQueuedWork());
            QCOMPARE(sendsBegun, 1);
            QCOMPARE(server.requests().size(), total);
        };
        sendWith(Qt::Key_Return, {}, 1);
        QCOMPARE(server.lastRequest().path(), "/one");
        // Enter on the keypad is a different key code from Return and carries the keypad modifier,
        // as a real keyboard would send it.
        sendWith(Qt::Key_Enter, Qt::KeypadModifier, 2);
        sendWith(Qt::Key_Return, Qt::ControlModifier, 3);

        // Puts a completer with one known entry in the field, so the outcome does not depend on
        // stored URLs. The field is the parent of both the completer and its model.
        auto* completer =
            new QCompleter(new QStringListModel({server.url("/completed")}, w.url()), w.url());
        completer->setCompletionMode(QCompleter::PopupCompletion);
        w.url()->setCompleter(completer);
        w.url()->clear();
        // The text is typed and not set, because a completion list opens on the user's typing and
        // not on setText.
        QTest::keyClicks(w.url(), u"http://127"_s);
        QTRY_VERIFY(completer->popup()->isVisible());
        completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
        // The key goes to the popup, which is where it lands while the list is open.
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QTRY_COMPARE(w.url()->text(), server.url("/completed"));
        // A send that must not happen gives nothing to wait for, so some time is allowed before
        // checking that the count is still 3.
        QTest::qWait(100);
        QVERIFY(!w.p().isLoading());
        QCOMPARE(server.requests().size(), 3);
        // With the list closed, Return sends the completed URL.
        QTest::keyClick(w.url(), Qt::Key_Return);
        QVERIFY(server.waitForRequests(4));
        QCOMPARE(server.lastRequest().path(), "/completed");

        // The completer is a child of the field, so Qt deletes it here and the completer pointer
        // must not be used afterwards. Without it no list can open and catch the Return keys
        // below.
        w.url()->setCompleter(nullptr);
        // The server has received the last request, but its answer may still be on the way. The
        // next Return should start from an idle tab.
        QTRY_VERIFY(!w.p().isLoading());
        w.url()->setText(server.url("/slow"));
        QTest::keyClick(w.url(), Qt::Key_Return);
        QVERIFY(server.waitForRequests(5));
        QVERIFY(w.p().isLoading());
        w.url()->setText(server.url("/fixed"));
        // Unlike Ctrl+Return, plain Return does not just cancel while a request is loading: it
        // drops the slow one and sends the new URL. The body checked below is the fixed route's
        // "ok", not "slow".
        QTest::keyClick(w.url(), Qt::Key_Return);
        QTRY_VERIFY(w.p().response().has_value());
        QCOMPARE(server.lastRequest().path(), "/fixed");
        QCOMPARE(w.p().response()->bodyText(), u"ok"_s);
        QTRY_COMPARE(server.openConnectionCount(), 0);  // the slow one was given up
    }

    // Ctrl+S on a new tab proposes the folder of the entry selected in the tree: the
    // sample request's folder, then the top level once nothing is selected.
    void saveProposesTheSelectedEntrysFolder() {
        Window w(_dir->path());
        auto* tree = w.child<SavedTreeView>(u"savedTree"_s);
        auto* model = qobject_cast<SavedTreeModel*>(tree->model());
        // Row 0 is the sample folder and the rows after it are its requests, so the tree must be
        // filled before row 1 can be chosen.
        QTRY_VERIFY(model->rowCount() > 2);
        const QString folder = model->index(0, 0).data().toString();
        tree->setCurrentIndex(model->index(1, 0));  // a request inside the sample folder
        // The new tab is linked to no saved entry, so Ctrl+S has to ask for a name and a folder.
        w.p().addNewTab();
        w.url()->setFocus();
        Window::press(QKeySequence(Qt::CTRL | Qt::Key_S));
        QDialog* dialog = nullptr;
        // The assignment inside the macro is repeated at each try, so dialog holds the pointer
        // once the dialog exists.
        QTRY_VERIFY((dialog = w.home->findChild<QDialog*>(u"saveRequestDialog"_s)));
        auto* folders = dialog->findChild<QComboBox*>(u"saveFolderSelector"_s);
        QCOMPARE(folders->currentText(), folder);
        // Return in the name field accepts the dialog with the proposed name and folder unchanged.
        QTest::keyClick(dialog->findChild<QLineEdit*>(u"requestNameField"_s), Qt::Key_Return);
        QTRY_VERIFY(w.p().activeItemId());
        // The selector was compared by folder name above; this compares the id, so a different
        // folder with the same name would not pass.
        QCOMPARE(w.p().folderOf(*w.p().activeItemId()),
                 std::optional(model->index(0, 0).data(SavedTreeModel::ItemIdRole).toString()));
    }

    // Keys that text fields need stay theirs: Delete and F2 in the URL edit text, not
    // the saved tree; in the tree they delete and rename the selected entry.
    void treeKeysOnlyInTheTree() {
        Window w(_dir->path());
        auto* tree = w.child<SavedTreeView>(u"savedTree"_s);
        auto* model = qobject_cast<SavedTreeModel*>(tree->model());
        const qsizetype before = shownNames(*model).size();
        w.url()->setFocus();
        // The URL starts out fully selected, and moving the cursor clears that. Delete then
        // removes one character, so the expected text is the old one from position 1.
        w.url()->setCursorPosition(0);
        const QString text = w.url()->text();
        // A tree entry is made current on purpose: if the URL field let Delete or F2 through, the
        // tree would have something to act on.
        tree->setCurrentIndex(model->index(1, 0));
        w.url()->setFocus();
        Window::press(QKeySequence(Qt::Key_Delete));
        QCOMPARE(w.url()->text(), text.mid(1));
        Window::press(QKeySequence(Qt::Key_F2));
        // The tree puts its rename dialog off to the next turn: that turn is over.
        QVERIFY(support::runQueuedWork());
        QCOMPARE(shownNames(*model).size(), before);
        QVERIFY(!w.home->findChild<QWidget*>(u"renameDialog"_s));

        tree->setFocus();
        Window::press(QKeySequence(Qt::Key_F2));
        QTRY_VERIFY(w.home->findChild<QWidget*>(u"renameDialog"_s));
        w.home->findChild<QWidget*>(u"renameDialog"_s)->close();
        // The rename dialog had the focus, so it is given back to the tree before Delete is
        // pressed.
        tree->setFocus();
        Window::press(QKeySequence(Qt::Key_Delete));
        // The current entry is a single request, so exactly one name disappears. Deleting the
        // folder would take its content along.
        QTRY_COMPARE(shownNames(*model).size(), before - 1);
    }

    // Tab walks the request bar in reading order (the quick sample chips under it
    // included), then into the editor tabs and the page shown.
    void tabOrder() {
        Window w(_dir->path());
        w.child<QWidget>(u"methodSelector"_s)->setFocus();
        QStringList walked;
        int chips = 0;
        // Fourteen stops are eight named widgets and six sample chips. The widget is noted before
        // Tab is pressed, so the method selector counts as the first stop.
        for (int i = 0; i < 14; ++i) {
            QWidget* at = Window::focus();
            QVERIFY(at);
            // Chips are recognised by being inside the quickSamples widget and are only counted,
            // so their number matters here and their names do not.
            if (at->parentWidget() && at->parentWidget()->parentWidget() &&
                w.child<QWidget>(u"quickSamples"_s)->isAncestorOf(at))
                ++chips;
            else
                walked << at->objectName();
            Window::press(QKeySequence(Qt::Key_Tab));
        }
        QCOMPARE(walked,
                 (QStringList{u"methodSelector"_s, u"urlField"_s, u"sendButton"_s,
                              u"sendAndSaveButton"_s, u"saveButton"_s, u"environmentSelector"_s,
                              u"ParamsTab"_s, u"addRowButton"_s}));
        QCOMPARE(chips, 6);
    }

    void addParamFocusesTheNewKey() {
        Window w(_dir->path());
        // The button is found while its page may be hidden, but it is clicked only after the
        // Params page is shown.
        auto* add = w.child<QAbstractButton>(u"addRowButton"_s);
        w.child<QAbstractButton>(u"ParamsTab"_s)->click();
        add->click();
        // Read without waiting: the click itself must move the focus. The cast gives null when the
        // focus is on anything but a line edit.
        auto* key = qobject_cast<QLineEdit*>(Window::focus());
        QVERIFY(key);
        QCOMPARE(key->accessibleName(), u"Key"_s);
        QVERIFY(key->text().isEmpty());
    }

    void searchFiltersTheTree_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        // Matching requests are expected under their folder, so its name comes first in each list
        // that has matches.
        const QString folder = u"🌟 Public Sample APIs"_s;
        QTest::newRow("name, any case")
            << u"weATHer"_s << QStringList{folder, u"GET Weather (Open-Meteo)"_s};
        QTest::newRow("url") << u"dummyjson.com/products"_s
                             << QStringList{folder, u"GET Product Info (DummyJSON)"_s};
        QTest::newRow("several") << u"jsonplaceholder"_s
                                 << QStringList{folder, u"GET Post Details (JSONPlaceholder)"_s,
                                                u"POST Create Post (JSONPlaceholder)"_s};
        // The empty list here does not mean that nothing is shown. The test checks this query by
        // its row count instead, while the next row really expects an empty tree.
        QTest::newRow("folder name shows its content") << u"public sample"_s << QStringList();
        QTest::newRow("nothing") << u"no such thing"_s << QStringList{};
    }
    // The folder is folded first: matches unfold it, clearing (Esc) folds it again.
    void searchFiltersTheTree() {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        Window w(_dir->path());
        auto* tree = w.child<SavedTreeView>(u"savedTree"_s);
        auto* model = qobject_cast<SavedTreeModel*>(tree->model());
        const QString folderId = model->index(0, 0).data(SavedTreeModel::ItemIdRole).toString();
        // The folder starts out open, so one toggle folds it and leaves a single visible row.
        w.p().toggleExpansion(folderId);
        QTRY_COMPARE(shownNames(*model).size(), 1);

        auto* search = w.child<QLineEdit>(u"searchField"_s);
        search->setFocus();
        QTest::keyClicks(search, query);
        if (query == u"public sample")
            QCOMPARE(shownNames(*model).size(), 7);
        else
            QCOMPARE(shownNames(*model), shown);
        if (!shown.isEmpty())
            QVERIFY(model->index(0, 0).data(SavedTreeModel::IsExpandedRole).toBool());

        // Unfolding during a search is only for show: once the text is cleared the folder is
        // folded as before, leaving one row.
        QTest::keyClick(search, Qt::Key_Escape);
        QVERIFY(search->text().isEmpty());
        QCOMPARE(shownNames(*model).size(), 1);
        QVERIFY(!model->index(0, 0).data(SavedTreeModel::IsExpandedRole).toBool());
    }

    void searchFiltersTheHistory_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("urls");
        // Each query picks out one entry by a different part of it: the method in any case, the
        // status code, or a piece of the URL. The empty query keeps all three, newest first, which
        // is the reverse of the order they are added in.
        QTest::newRow("method") << u"post"_s << QStringList{u"http://127.0.0.1:1/b"_s};
        QTest::newRow("status") << u"404"_s << QStringList{u"http://127.0.0.1:1/c"_s};
        QTest::newRow("url") << u"1:1/a"_s << QStringList{u"http://127.0.0.1:1/a"_s};
        QTest::newRow("all") << u""_s
                             << QStringList{u"http://127.0.0.1:1/c"_s, u"http://127.0.0.1:1/b"_s,
                                            u"http://127.0.0.1:1/a"_s};
    }
    void searchFiltersTheHistory() {
        QFETCH(QString, query);
        QFETCH(QStringList, urls);
        Window w(_dir->path());
        // Puts entries straight into the history with a chosen status, so no request has to be
        // sent.
        const auto add = [&](const QString& method, const QString& url, int status) {
            RequestModel r;
            r.method = method;
            r.url = url;
            w.p().addToHistory(r, status);
        };
        add(u"GET"_s, u"http://127.0.0.1:1/a"_s, 200);
        add(u"POST"_s, u"http://127.0.0.1:1/b"_s, 201);
        add(u"GET"_s, u"http://127.0.0.1:1/c"_s, 404);
        // The sidebar is switched to the history first, so that the search text typed next filters
        // that list and not the saved tree.
        w.child<QAbstractButton>(u"railHistory"_s)->click();
        auto* search = w.child<QLineEdit>(u"searchField"_s);
        search->setFocus();
        QTest::keyClicks(search, query);
        auto* list = w.child<HistoryList>(u"historyList"_s);
        QAbstractItemModel* model = list->findChild<QAbstractItemView*>()->model();
        QStringList shown;
        // Waits for rows only when some are expected, since an empty result would never satisfy
        // the first condition.
        QTRY_VERIFY(model->rowCount() > 0 || urls.isEmpty());
        for (int row = 0; row < model->rowCount(); ++row)
            if (!model->index(row, 0).data(Qt::UserRole + 1).toBool())
                shown << model->index(row, 0).data().toString();
        QCOMPARE(shown, urls);
    }

    // Ctrl+P, a few letters, Enter: the entry opens, in a new tab when the tab has work.
    void quickOpen() {
        Window w(_dir->path());
        // The edit gives the tab work of its own, which is why the chosen entry must open in a
        // second tab.
        w.p().updateUrl(u"http://127.0.0.1:1/unsaved"_s);
        Window::press(QKeySequence(Qt::CTRL | Qt::Key_P));
        QuickOpen* palette = nullptr;
        QTRY_VERIFY((palette = visibleTopLevel<QuickOpen>()));
        // Before anything is typed the list holds the six sample requests and no row for their
        // folder.
        QCOMPARE(palette->list()->count(), 6);
        QTRY_COMPARE(Window::focus(), palette->field());
        // The letters need only occur in order, not side by side: samp is found in Sample and wthr
        // in Weather. The folder name is therefore part of what is searched.
        QTest::keyClicks(palette->field(), u"sampwthr"_s);
        QCOMPARE(palette->list()->count(), 1);
        QCOMPARE(palette->list()->item(0)->text(),
                 u"🌟 Public Sample APIs / GET Weather (Open-Meteo)"_s);
        QTest::keyClick(palette->field(), Qt::Key_Return);
        QTRY_VERIFY(!visibleTopLevel<QuickOpen>());
        QCOMPARE(w.p().tabs().size(), 2);
        QVERIFY(w.p().request().url.contains(u"open-meteo"_s));
        // The first tab must still hold the edited URL, so opening an entry has not overwritten
        // it.
        QCOMPARE(w.p().tabs().first().request.url, u"http://127.0.0.1:1/unsaved"_s);
    }

    // The dot on the tab's entry follows the request against where it came from.
    void unsavedMarkerOnTheTab() {
        Window w(_dir->path());
        auto* dot = w.child<QWidget>(u"tabUnsaved"_s);
        QVERIFY(dot && !dot->isVisible());
        w.url()->setFocus();
        QTest::keyClicks(w.url(), u"x"_s);
        QTRY_VERIFY(dot->isVisible());
        // Undo brings the original text back and the dot goes out, so the marker compares the
        // request with its origin and does not merely note that an edit took place.
        QTest::keyClick(w.url(), Qt::Key_Z, Qt::ControlModifier);  // undone: as opened
        QTRY_VERIFY(!dot->isVisible());
    }

    // Tabs, their order and the active one come back at the next start.
    void tabsComeBackAtTheNextStart() {
        {
            // The inner block destroys the first window before the second one opens on the same
            // directory, as a real exit and restart would.
            Window w(_dir->path());
            w.url()->selectAll();
            QTest::keyClicks(w.url(), u"http://127.0.0.1:1/first"_s);
            Window::press(QKeySequence(Qt::CTRL | Qt::Key_T));
            QTRY_COMPARE(w.p().tabs().size(), 2);
            // The new tab's text must be selected before typing, so that the second URL replaces
            // it instead of being added to it.
            QTRY_COMPARE(w.url()->selectedText(), w.url()->text());
            QCOMPARE(Window::focus(), w.url());
            QTest::keyClicks(w.url(), u"http://127.0.0.1:1/second"_s);
            // Going back to the first tab makes the active one differ from the tab opened last, so
            // the restored index 0 cannot come from simply activating the newest.
            Window::press(QKeySequence(Qt::CTRL | Qt::Key_1));
            QTRY_COMPARE(w.p().tabIndex(w.p().activeTabId()), 0);
        }
        Window again(_dir->path());
        // Checked without waiting: the tabs have to be restored by the time the home screen is up.
        // Only the URL field below is given time to follow.
        QCOMPARE(again.p().tabs().size(), 2);
        QCOMPARE(again.p().tabs().at(0).request.url, u"http://127.0.0.1:1/first"_s);
        QCOMPARE(again.p().tabs().at(1).request.url, u"http://127.0.0.1:1/second"_s);
        QCOMPARE(again.p().tabIndex(again.p().activeTabId()), 0);
        QTRY_COMPARE(again.url()->text(), u"http://127.0.0.1:1/first"_s);
    }
};

QTEST_MAIN(TestEveryday)
#include "test_everyday.moc"
