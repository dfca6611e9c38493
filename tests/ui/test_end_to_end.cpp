// A user's day with the whole program: the root and its one window are built the way the
// program builds them, on a preferences directory of their own, and driven only through
// the views with keys and clicks against the loopback server. The slots run in order and
// share the one window, as one day does; the last one starts the program again on the
// same directory. What the views show is read from the views; the state objects are read
// only to compare what lasts across the restart.
#include "key_value_fixture.h"
#include "models/sample_endpoints.h"
#include "providers/request_provider.h"
#include "screens/home_screen.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"
#include "screens/window_configuration.h"
#include "services/password_protector.h"
#include "support/loopback_server.h"
#include "widgets/response/json_body_view.h"
#include "widgets/shell/app_menu_bar.h"
#include "widgets/sidebar/history_list_model.h"
#include "widgets/sidebar/history_list_view.h"
#include "widgets/sidebar/saved_tree_delegate.h"
#include "widgets/sidebar/saved_tree_model.h"
#include "widgets/sidebar/saved_tree_view.h"
#include "widgets/sidebar/sidebar_text_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kUser = u"alice"_s;
// Distinctive enough that finding it in any stored file can only mean it leaked.
const QString kPassword = u"Pw-7f3a9-unguessable"_s;
const QString kBody = uR"({"name": "Brindle", "count": 3})"_s;
const QByteArray kEchoReply = R"({"ok":true,"items":[1,2,3]})";
const QString kSavedName = u"Echo with auth"_s;
const QString kRenamed = u"Echo renamed"_s;
const QString kSampleFolder = u"🌟 Public Sample APIs"_s;

// A visible push button of `root` that shows `text`.
QPushButton* button(const QWidget& root, const QString& text) {
    for (QPushButton* b : root.findChildren<QPushButton*>())
        if (b->isVisible() && (b->text() == text || b->accessibleName() == text)) return b;
    return nullptr;
}

template <typename T>
QList<T*> visibleNamed(const QWidget& root, const QString& name) {
    QList<T*> out;
    for (T* w : root.findChildren<T*>())
        if (w->isVisible() && w->accessibleName() == name) out.append(w);
    return out;
}

// Clicks the entry of an open menu, as a user does.
void choose(QMenu* menu, const QString& label) {
    for (QAction* action : menu->actions()) {
        if (action->text() == label) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    QFAIL(qPrintable(u"no menu entry "_s + label));
}

}  // namespace

class TestEndToEnd final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void firstStartShowsTheSamplesAndTheDefaultTab();
    void composedRequestReachesTheServerExactly();
    void slowExchangeInASecondTabIsCancelledAlone();
    void savedEntryIsOpenedRenamedAndMoved();
    void historyEntryOpensIntoTheActiveTab();
    void darkTheme();
    void restartKeepsTreeHistoryThemeAndTabs();

private:
    // Builds the root and its window the way the program starts, then waits until the main
    // layout has replaced the splash: its own four seconds, or a key press that skips them.
    enum class Splash { waitOut, skipWithKey };
    void _start(Splash splash = Splash::waitOut);

    [[nodiscard]] HomeScreen* _home() const {
        return qobject_cast<HomeScreen*>(_app->window().top());
    }
    template <typename T>
    [[nodiscard]] T* _part(const QString& objectName) const {
        T* found = _home() ? _home()->findChild<T*>(objectName) : nullptr;
        if (!found) qFatal("no %s in the main window", qPrintable(objectName));
        return found;
    }
    [[nodiscard]] QLineEdit* _url() const { return _part<QLineEdit>(u"urlField"_s); }
    [[nodiscard]] QComboBox* _method() const { return _part<QComboBox>(u"methodSelector"_s); }
    [[nodiscard]] QPushButton* _send() const { return _part<QPushButton>(u"sendButton"_s); }
    // The visible page of an editor tab (not the tab's own button, which has its name too).
    [[nodiscard]] QWidget* _editorPage(const QString& title) const {
        for (QWidget* w : visibleNamed<QWidget>(*_home(), title))
            if (!qobject_cast<QAbstractButton*>(w)) return w;
        return nullptr;
    }
    [[nodiscard]] QString _label(const QString& objectName) const {
        const QLabel* label = _part<QLabel>(objectName);
        return label->isVisible() ? label->text() : QString();
    }
    [[nodiscard]] QByteArray _shownBody() const {
        const auto* body = _part<JsonBodyView>(u"responseBody"_s);
        return body->isVisible() ? body->body() : QByteArray();
    }

    // The tab bar's entries, left to right.
    [[nodiscard]] QList<QAbstractButton*> _tabEntries() const;
    void _clickTab(int index);
    void _openEditorTab(const QString& title);
    void _typeInto(QWidget* field, const QString& text);
    void _menuItem(const QString& menu, const QString& item);

    // The saved tree as shown: two blanks per level before the name.
    [[nodiscard]] SavedTreeView* _tree() const { return _part<SavedTreeView>(u"savedTree"_s); }
    [[nodiscard]] QStringList _treeRows() const;
    [[nodiscard]] QModelIndex _treeRow(const QString& name) const;
    [[nodiscard]] QPoint _labelPoint(const QString& name) const;

    LoopbackServer _server;
    QTemporaryDir _prefsDir;
    QTemporaryDir _keyDir;
    std::unique_ptr<MyApp> _app;
    QString _firstTab;
    QString _echoUrl;
};

void TestEndToEnd::initTestCase() {
    QVERIFY(_prefsDir.isValid() && _keyDir.isValid());
    _server.route("/echo", [](const RecordedRequest&) { return Reply::json(200, kEchoReply); });
    _server.route("/slow", [](const RecordedRequest&) {
        Reply reply = Reply::json(200, "{}");
        reply.neverFinish = true;
        return reply;
    });
    _echoUrl = _server.url("/echo?a=1");
    _start();
}

void TestEndToEnd::cleanupTestCase() {
    _app.reset();
}

void TestEndToEnd::_start(Splash wait) {
    _app = std::make_unique<MyApp>(_prefsDir.path(), _keyDir.path());
    window_configuration::applySplash(_app->window());
    QVERIFY(QTest::qWaitForWindowExposed(&_app->window()));
    QPointer<SplashScreen> splash = qobject_cast<SplashScreen*>(_app->window().top());
    QVERIFY(splash);
    QVERIFY(!_app->hasRequestProvider());
    // The splash's own four seconds (or the key), then the fade; the splash is gone when it
    // ends.
    if (wait == Splash::skipWithKey) QTest::keyClick(splash.data(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 15000);
    QVERIFY(_home());
    QCOMPARE(_app->window().size(), window_configuration::kMainSize);
}

QList<QAbstractButton*> TestEndToEnd::_tabEntries() const {
    QList<QAbstractButton*> entries;
    for (QAbstractButton* entry : _home()->findChildren<QAbstractButton*>(u"requestTabEntry"_s))
        if (entry->isVisible()) entries.append(entry);
    std::sort(entries.begin(), entries.end(), [](const QWidget* a, const QWidget* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    return entries;
}

void TestEndToEnd::_clickTab(int index) {
    QAbstractButton* entry = _tabEntries().value(index);
    QVERIFY(entry);
    // On the label, clear of the close cross at the right end.
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(30, entry->height() / 2));
}

void TestEndToEnd::_openEditorTab(const QString& title) {
    QTest::mouseClick(_part<QAbstractButton>(title + u"Tab"_s), Qt::LeftButton);
    QTRY_VERIFY(_editorPage(title));
}

void TestEndToEnd::_typeInto(QWidget* field, const QString& text) {
    QVERIFY(field);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

void TestEndToEnd::_menuItem(const QString& title, const QString& item) {
    auto* bar = _home()->menuBar();
    QMenu* menu = nullptr;
    for (QAction* action : bar->actions())
        if (action->text() == title) menu = action->menu();
    QVERIFY(menu);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    choose(menu, item);
    QTRY_VERIFY(!menu->isVisible());
}

QStringList TestEndToEnd::_treeRows() const {
    QStringList rows;
    const QAbstractItemModel* model = _tree()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(SavedTreeModel::IsDropZoneRole).toBool()) continue;
        rows.append(QString(index.data(SavedTreeModel::DepthRole).toInt() * 2, u' ') +
                    index.data(Qt::DisplayRole).toString());
    }
    return rows;
}

QModelIndex TestEndToEnd::_treeRow(const QString& name) const {
    const QAbstractItemModel* model = _tree()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!index.data(SavedTreeModel::IsDropZoneRole).toBool() && index.data().toString() == name)
            return index;
    }
    return {};
}

QPoint TestEndToEnd::_labelPoint(const QString& name) const {
    const QModelIndex index = _treeRow(name);
    _tree()->scrollTo(index);
    const QRect label = SavedTreeDelegate::labelRect(_tree()->visualRect(index),
                                                     index.data(SavedTreeModel::DepthRole).toInt());
    return label.center();
}

void TestEndToEnd::firstStartShowsTheSamplesAndTheDefaultTab() {
    const QStringList rows = _treeRows();
    QVERIFY2(rows.size() == 7, qPrintable(rows.join(u" | "_s)));
    QCOMPARE(rows.first(), kSampleFolder);
    QCOMPARE(rows.at(1), u"  GET Post Details (JSONPlaceholder)"_s);

    QCOMPARE(_tabEntries().size(), 1);
    QCOMPARE(_url()->text(), samples::url(samples::Endpoint::postsItem));
    QCOMPARE(_method()->currentText(), u"GET"_s);
    QCOMPARE(_label(u"responsePrompt"_s), u"Enter a URL and click Send to see the response."_s);
    _firstTab = _app->requestProvider().activeTabId();
}

void TestEndToEnd::composedRequestReachesTheServerExactly() {
    _typeInto(_url(), _echoUrl);
    _method()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(_method(), Qt::Key_Down);
    QCOMPARE(_method()->currentText(), u"POST"_s);

    _openEditorTab(u"Params"_s);
    QTest::mouseClick(visibleNamed<QAbstractButton>(*_home(), u"Add Param"_s).value(0),
                      Qt::LeftButton);
    _typeInto(kv::field(*_editorPage(u"Params"_s), 0, u"Key"_s), u"b"_s);
    _typeInto(kv::field(*_editorPage(u"Params"_s), 0, u"Value"_s), u"two words"_s);

    _openEditorTab(u"Headers"_s);
    QTest::mouseClick(visibleNamed<QAbstractButton>(*_home(), u"Add Header"_s).value(0),
                      Qt::LeftButton);
    _typeInto(kv::field(*_editorPage(u"Headers"_s), 0, u"Key"_s), u"X-Trace"_s);
    _typeInto(kv::field(*_editorPage(u"Headers"_s), 0, u"Value"_s), u"e2e-1"_s);

    _openEditorTab(u"Body"_s);
    QCOMPARE(_part<QComboBox>(u"contentTypeSelector"_s)->currentText(),
             u"JSON (application/json)"_s);
    _typeInto(_part<QPlainTextEdit>(u"bodyField"_s), kBody);

    _openEditorTab(u"Authorization"_s);
    auto* authType = _part<QComboBox>(u"authTypeSelector"_s);
    authType->setFocus(Qt::TabFocusReason);
    QTest::keyClick(authType, Qt::Key_Down);
    QCOMPARE(authType->currentText(), u"Basic Auth"_s);
    _typeInto(_part<QLineEdit>(u"usernameField"_s), kUser);
    _typeInto(_part<QLineEdit>(u"passwordField"_s), kPassword);
    QCOMPARE(_part<QLineEdit>(u"passwordField"_s)->echoMode(), QLineEdit::Password);

    QTest::mouseClick(_send(), Qt::LeftButton);
    QVERIFY(_server.waitForRequests(1));
    const RecordedRequest seen = _server.lastRequest();
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.target, QByteArray("/echo?a=1&b=two+words"));
    QCOMPARE(seen.header("X-Trace"), std::optional<QByteArray>("e2e-1"));
    QCOMPARE(seen.header("authorization"),
             std::optional<QByteArray>("Basic " + (kUser + u':' + kPassword).toUtf8().toBase64()));
    QCOMPARE(seen.header("content-type"), std::optional<QByteArray>("application/json"));
    QCOMPARE(seen.body, kBody.toUtf8());
    const QList<QByteArray> names = seen.headerNames();
    QCOMPARE(names.count("authorization") + names.count("Authorization"), 1);

    QTRY_COMPARE(_label(u"responseStatus"_s), u"Status: 200"_s);
    QVERIFY2(_label(u"responseTime"_s).contains(QRegularExpression(u"^Time: \\d+ ms$"_s)),
             qPrintable(_label(u"responseTime"_s)));
    QCOMPARE(_label(u"responseSize"_s), u"Size: %1 B"_s.arg(kEchoReply.size()));
    QCOMPARE(_shownBody(), kEchoReply);
    QCOMPARE(_send()->text(), u"Send"_s);
}

void TestEndToEnd::slowExchangeInASecondTabIsCancelledAlone() {
    _menuItem(u"File"_s, u"New Request"_s);
    QTRY_COMPARE(_tabEntries().size(), 2);
    _typeInto(_url(), _server.url("/slow"));
    _method()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(_method(), Qt::Key_Home);
    QCOMPARE(_method()->currentText(), u"GET"_s);
    QTest::mouseClick(_send(), Qt::LeftButton);
    QVERIFY(_server.waitForRequests(2));
    QCOMPARE(_send()->text(), u"Cancel"_s);
    QVERIFY(_part<QWidget>(u"responseSpinner"_s)->isVisible());

    // Back to the first tab while the second is still waiting: its own result is there.
    _clickTab(0);
    QCOMPARE(_url()->text(), _echoUrl);
    QCOMPARE(_send()->text(), u"Send"_s);
    QCOMPARE(_label(u"responseStatus"_s), u"Status: 200"_s);
    QCOMPARE(_shownBody(), kEchoReply);

    _clickTab(1);
    QCOMPARE(_send()->text(), u"Cancel"_s);
    QVERIFY(_part<QWidget>(u"responseSpinner"_s)->isVisible());
    QTest::mouseClick(_send(), Qt::LeftButton);
    QCOMPARE(_label(u"responseError"_s), u"Error: Request cancelled by user"_s);
    QCOMPARE(_send()->text(), u"Send"_s);

    _clickTab(0);
    QCOMPARE(_label(u"responseStatus"_s), u"Status: 200"_s);
    QCOMPARE(_label(u"responseSize"_s), u"Size: %1 B"_s.arg(kEchoReply.size()));
    QCOMPARE(_shownBody(), kEchoReply);
    QCOMPARE(_method()->currentText(), u"POST"_s);

    // The cancelled exchange reports back late; the message in its tab stays.
    QTRY_COMPARE(_app->requestProvider().history().size(), 2);
    _clickTab(1);
    QCOMPARE(_label(u"responseError"_s), u"Error: Request cancelled by user"_s);
    _clickTab(0);
}

void TestEndToEnd::savedEntryIsOpenedRenamedAndMoved() {
    // Save the first tab's request under a name.
    QCOMPARE(_url()->text(), _echoUrl);
    QTest::mouseClick(_part<QPushButton>(u"saveButton"_s), Qt::LeftButton);
    auto* dialog = _part<QDialog>(u"saveRequestDialog"_s);
    QTRY_VERIFY(dialog->isVisible());
    _typeInto(dialog->findChild<QLineEdit*>(u"requestNameField"_s), kSavedName);
    QVERIFY(button(*dialog, u"Save"_s));
    QTest::mouseClick(button(*dialog, u"Save"_s), Qt::LeftButton);
    QTRY_COMPARE(_treeRows().value(7), kSavedName);

    // From a new tab, the saved entry switches back to the tab that shows it.
    _menuItem(u"File"_s, u"New Request"_s);
    QTRY_COMPARE(_tabEntries().size(), 3);
    QCOMPARE(_url()->text(), samples::url(samples::Endpoint::postsItem));
    QTest::mouseClick(_tree()->viewport(), Qt::LeftButton, {}, _labelPoint(kSavedName));
    QTRY_COMPARE(_url()->text(), _echoUrl);
    QCOMPARE(_tabEntries().size(), 3);
    QCOMPARE(_app->requestProvider().activeTabId(), _firstTab);
    QCOMPARE(_label(u"responseStatus"_s), u"Status: 200"_s);
    // The tree redraws once per turn of the event loop, after the URL field.
    QTRY_VERIFY(_treeRow(kSavedName).data(SavedTreeModel::IsActiveRole).toBool());

    // Rename through the context menu.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mousePress(_tree()->viewport(), Qt::RightButton, {}, _labelPoint(kSavedName));
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    // The release where the menu opened picks nothing.
    QTest::mouseRelease(_tree()->viewport(), Qt::RightButton, {}, _labelPoint(kSavedName));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    choose(menu, u"Rename"_s);
    QTRY_VERIFY(_home()->findChild<SidebarTextDialog*>(u"renameDialog"_s));
    auto* rename = _home()->findChild<SidebarTextDialog*>(u"renameDialog"_s);
    QTRY_VERIFY(rename->isVisible());
    QCOMPARE(rename->field()->text(), kSavedName);
    _typeInto(rename->field(), kRenamed);
    QVERIFY(button(*rename, u"Rename"_s));
    QTest::mouseClick(button(*rename, u"Rename"_s), Qt::LeftButton);
    QTRY_COMPARE(_treeRows().value(7), kRenamed);

    // Drag it onto the sample folder: it becomes the folder's last entry.
    auto* model = _tree()->model();
    std::unique_ptr<QMimeData> data(model->mimeData({_treeRow(kRenamed)}));
    QVERIFY(data);
    QWidget* viewport = _tree()->viewport();
    const QPoint from = _tree()->visualRect(_treeRow(kRenamed)).center();
    const QPoint to = _tree()->visualRect(_treeRow(kSampleFolder)).center();
    QDragEnterEvent enter(from, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(to, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(to, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    QTRY_COMPARE(_treeRows().size(), 8);
    QTRY_COMPARE(_treeRows().value(7), u"  "_s + kRenamed);

    // Fold the folder with its arrow, so the restart has a fold state to keep.
    const QModelIndex folder = _treeRow(kSampleFolder);
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      SavedTreeDelegate::arrowRect(_tree()->visualRect(folder), 0).center());
    QTRY_COMPARE(_treeRows(), QStringList{kSampleFolder});
}

void TestEndToEnd::historyEntryOpensIntoTheActiveTab() {
    _clickTab(2);
    QCOMPARE(_url()->text(), samples::url(samples::Endpoint::postsItem));
    QTest::mouseClick(_part<QAbstractButton>(u"railHistory"_s), Qt::LeftButton);
    auto* view = _part<HistoryListView>(u"historyView"_s);
    QTRY_VERIFY(view->isVisible());

    // Newest first: the cancelled GET, then the POST to the echo.
    QModelIndex echo;
    QStringList tiles;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        if (index.data(HistoryListModel::IsHeadingRole).toBool()) continue;
        tiles.append(index.data(HistoryListModel::MethodRole).toString() + u' ' +
                     index.data(HistoryListModel::UrlRole).toString());
        if (index.data(HistoryListModel::UrlRole).toString() == _echoUrl) echo = index;
    }
    QCOMPARE(tiles, (QStringList{u"GET "_s + _server.url("/slow"), u"POST "_s + _echoUrl}));
    QVERIFY(echo.isValid());
    // The editors' rows and credential fields are loaded when their page is shown; the
    // body field follows the stored body at once, so its page is the one left open.
    _openEditorTab(u"Body"_s);
    view->scrollTo(echo);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(echo).center());

    QTRY_COMPARE(_url()->text(), _echoUrl);
    QCOMPARE(_method()->currentText(), u"POST"_s);
    QCOMPARE(_tabEntries().size(), 3);
    const RequestProvider& provider = _app->requestProvider();
    QCOMPARE(provider.activeTabId(), provider.tabs().at(2).id);
    QVERIFY(!provider.activeItemId());
    // The editors show the whole request as it was sent.
    QCOMPARE(_part<QPlainTextEdit>(u"bodyField"_s)->toPlainText(), kBody);
    _openEditorTab(u"Params"_s);
    QCOMPARE(kv::rows(*_editorPage(u"Params"_s)), QStringList{u"b=two words"_s});
    _openEditorTab(u"Headers"_s);
    QCOMPARE(kv::rows(*_editorPage(u"Headers"_s)), QStringList{u"X-Trace=e2e-1"_s});
    _openEditorTab(u"Authorization"_s);
    QCOMPARE(_part<QLineEdit>(u"usernameField"_s)->text(), kUser);
    QCOMPARE(_part<QLineEdit>(u"passwordField"_s)->text(), kPassword);
    // Loading into the third tab left the first one as it was.
    _clickTab(0);
    QCOMPARE(_label(u"responseStatus"_s), u"Status: 200"_s);
}

void TestEndToEnd::darkTheme() {
    QVERIFY(!_app->darkThemeInForce());
    _menuItem(u"Settings"_s, u"Dark Theme"_s);
    QTRY_VERIFY(_app->darkThemeInForce());
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x12, 0x12, 0x12));
    QCOMPARE(_home()->menuBar()->markedThemeItem()->text(), u"Dark Theme"_s);
    // The old look fades out over the window; afterwards the main layout is still there.
    QTRY_VERIFY(!_app->window().findChild<QWidget*>(u"themeCrossFade"_s));
    QTest::qWait(50);
    QVERIFY(_home());
    QVERIFY(_home()->isVisible());
    QCOMPARE(_url()->text(), _echoUrl);
}

void TestEndToEnd::restartKeepsTreeHistoryThemeAndTabs() {
    const QList<SidebarItem> tree = _app->requestProvider().savedItems();
    const QList<HistoryItem> history = _app->requestProvider().history();
    const QStringList rows = _treeRows();
    QCOMPARE(history.size(), 2);
    const qsizetype tabCount = _tabEntries().size();
    const QString activeUrl = _url()->text();
    QVERIFY(tabCount > 1);

    _app.reset();
    _start(Splash::skipWithKey);
    if (QTest::currentTestFailed()) return;

    const RequestProvider& provider = _app->requestProvider();
    QCOMPARE(provider.savedItems(), tree);  // the password comes back too
    QCOMPARE(provider.history(), history);
    QCOMPARE(_treeRows(), rows);
    QVERIFY(_app->darkThemeInForce());
    QCOMPARE(_home()->menuBar()->markedThemeItem()->text(), u"Dark Theme"_s);
    // The open tabs come back, the active one shown, without their answers.
    QCOMPARE(_tabEntries().size(), tabCount);
    QCOMPARE(_url()->text(), activeUrl);
    QCOMPARE(_label(u"responsePrompt"_s), u"Enter a URL and click Send to see the response."_s);

    // The folded folder opens to show the moved entry, which still carries its request.
    QTest::mouseClick(
        _tree()->viewport(), Qt::LeftButton, {},
        SavedTreeDelegate::arrowRect(_tree()->visualRect(_treeRow(kSampleFolder)), 0).center());
    QTRY_COMPARE(_treeRows().value(7), u"  "_s + kRenamed);
    QTest::mouseClick(_tree()->viewport(), Qt::LeftButton, {}, _labelPoint(kRenamed));
    QTRY_COMPARE(_url()->text(), _echoUrl);
    _openEditorTab(u"Authorization"_s);
    QCOMPARE(_part<QLineEdit>(u"passwordField"_s)->text(), kPassword);

    // No stored file holds the password in clear.
    _app->requestProvider().waitForStores();
    int files = 0;
    for (QDirIterator it(_prefsDir.path(), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(!text.contains(kPassword.toUtf8()), qPrintable(file.fileName()));
        ++files;
    }
    QVERIFY(files >= 3);  // the tree, the history and the theme
}

QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
