// The side panel: panes, the add menu, the context menu and the three dialogs, driven
// with real clicks and keys over a real RequestProvider; and which of the provider's
// changes reach the tree and the history, and how often.
#include "test_sidebar_fixture.h"
#include "widgets/interchange/import_notice.h"

#include "support/loopback_server.h"
#include "support/queued_work.h"
#include "widgets/folder_settings/folder_settings_dialog.h"
#include "widgets/scripts/code_editor.h"
#include "widgets/sidebar/clear_history_dialog.h"
#include "widgets/sidebar/history_list.h"
#include "widgets/sidebar/history_list_model.h"
#include "widgets/sidebar/sidebar_icon.h"
#include "widgets/sidebar/sidebar_text_dialog.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <functional>

using namespace Qt::StringLiterals;
using fixture::Panel;

namespace {

// One user action or exchange, done on a panel whose active tab is open on the saved
// entry r1; `server` answers every path with 200.
using Operation = std::function<void(Panel& panel, LoopbackServer& server)>;

// Every change a model announced: each reset, insertion, removal, move, layout change
// or data change counts once.
class ModelChanges final {
public:
    // The spies record only from here on, so an object built after the setup counts nothing the
    // setup announced.
    explicit ModelChanges(const QAbstractItemModel* model)
        : _reset(model, &QAbstractItemModel::modelReset),
          _inserted(model, &QAbstractItemModel::rowsInserted),
          _removed(model, &QAbstractItemModel::rowsRemoved),
          _moved(model, &QAbstractItemModel::rowsMoved),
          _layout(model, &QAbstractItemModel::layoutChanged),
          _data(model, &QAbstractItemModel::dataChanged) {}

    // This counts signals, not rows: three rows inserted by one call add 1, while an insertion
    // followed by a repaint adds 2.
    [[nodiscard]] qsizetype count() const {
        return _reset.size() + _inserted.size() + _removed.size() + _moved.size() + _layout.size() +
               _data.size();
    }

private:
    // One spy per kind of announcement. A signal without a spy here, such as headerDataChanged,
    // stays out of the count.
    QSignalSpy _reset;
    QSignalSpy _inserted;
    QSignalSpy _removed;
    QSignalSpy _moved;
    QSignalSpy _layout;
    QSignalSpy _data;
};

// Searches all descendants and returns the first push button whose text matches exactly, including
// case and any mnemonic ampersand.
QPushButton* button(const QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    // qFatal ends the whole test program, so callers may click the result without a null check.
    qFatal("no button %s", qPrintable(text));
}

// The dialog of that name once it is shown and active.
template <typename T>
T* shownDialog(const Panel& panel, const QString& objectName) {
    // Captured by reference below, so after the wait it holds whatever the last lookup found.
    T* dialog = nullptr;
    // The lookup is repeated on each poll because the dialog may not exist yet: a menu choice acts
    // only in a later turn of the event loop. On a timeout the result is null, which callers must
    // check.
    if (!QTest::qWaitFor([&] {
            dialog = panel.part<T>(objectName);
            return dialog && dialog->isVisible();
        })) {
        return nullptr;
    }
    // Being visible is not enough for the tests that check focus: a widget reports hasFocus() only
    // while its window is active.
    if (!QTest::qWaitForWindowActive(dialog)) return nullptr;
    return dialog;
}

// Every control under `root` that is shown, with an empty accessible name.
QStringList unnamedControls(const QWidget* root) {
    // Each entry is a class name and an object name, so a failed comparison with an empty list
    // tells which control lacks its name.
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Hidden controls are skipped, so a pane or dialog has to be on screen before its controls
        // can be checked; the caller switches panes for that reason.
        if (!w->isVisible()) continue;
        // Only buttons, line edits and item views are looked at. A combo box or a label without a
        // name is not reported.
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QAbstractItemView*>(w)) {
            continue;
        }
        // The name is asked of the accessibility interface, as a screen reader would, and not of
        // the widget's property. A name made only of blanks counts as empty.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            out.append(QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName());
    }
    return out;
}

}  // namespace

// Lets the function type travel through addColumn and QFETCH, which carry values by meta type. The
// macro specialises a Qt template and therefore has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Operation)

class TestSidebar final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test of its own. Each one builds a fresh Panel, so no
    // test relies on what an earlier one did to the tree, the tabs or the history.
    void railSwitchesPanesAndTheHeader();
    void searchStoresNothingAndInertRailButtonsChangeNothing();
    void addMenuOpensATabOrTheFolderDialog();
    void createFolderDialog();
    // Qt Test pairs the _data slot with its test by name and runs the test once per row, so the
    // two have to be renamed together.
    void contextMenuDuplicatesAndDeletesAtOnce_data();
    void contextMenuDuplicatesAndDeletesAtOnce();
    void folderNewRequestOpensALinkedTab();
    void contextMenuClosedWithoutChoiceChangesNothing();
    void deleteOffersUndoAndCtrlZUndoesInTheTree();
    void renameDialog();
    void folderAndWorkspaceSettings();
    void clearHistoryDialog();
    void everyControlHasAnAccessibleName();
    void viewsFollowOnlyWhatTheyShow_data();
    void viewsFollowOnlyWhatTheyShow();
};

void TestSidebar::railSwitchesPanesAndTheHeader() {
    Panel panel;
    auto* apis = panel.part<SidebarIcon>(u"railApis"_s);
    auto* history = panel.part<SidebarIcon>(u"railHistory"_s);
    auto* title = panel.part<QLabel>(u"paneTitle"_s);
    // Reads the panel afresh on each call and gives eight entries in fixed places, with "-" for
    // whatever is off. Comparing whole lists therefore also checks that the other pane's parts are
    // hidden, not just that the right ones are shown.
    const auto state = [&] {
        return QStringList{
            title->text(),
            apis->isSelected() ? u"apis selected"_s : u"-"_s,
            history->isSelected() ? u"history selected"_s : u"-"_s,
            panel.part<QWidget>(u"addButton"_s)->isVisible() ? u"add"_s : u"-"_s,
            panel.part<QWidget>(u"clearHistoryButton"_s)->isVisible() ? u"clear"_s : u"-"_s,
            panel.tree()->isVisible() ? u"tree"_s : u"-"_s,
            panel.part<HistoryList>(u"historyList"_s)->isVisible() ? u"list"_s : u"-"_s,
            panel.part<QLineEdit>(u"searchField"_s)->isVisible() ? u"search"_s : u"-"_s};
    };
    // Kept in a variable because it is expected twice: at the start, and again after a visit to
    // the history pane.
    const QStringList apisPane{u"APIs"_s, u"apis selected"_s, u"-"_s, u"add"_s,
                               u"-"_s,    u"tree"_s,          u"-"_s, u"search"_s};
    QCOMPARE(state(), apisPane);
    QTest::mouseClick(history, Qt::LeftButton);
    QCOMPARE(state(), (QStringList{u"History"_s, u"-"_s, u"history selected"_s, u"-"_s, u"clear"_s,
                                   u"-"_s, u"list"_s, u"search"_s}));
    QCOMPARE(panel.part<QWidget>(u"clearHistoryButton"_s)->toolTip(), u"Clear History"_s);
    QTest::mouseClick(apis, Qt::LeftButton);
    QCOMPARE(state(), apisPane);
    // Measured after switching both ways, so a pane that changed the panel's width and did not
    // give it back would show up here.
    QCOMPARE(panel.sidebar->width(), 300);
}

void TestSidebar::searchStoresNothingAndInertRailButtonsChangeNothing() {
    Panel panel;
    RequestProvider& p = *panel.provider;
    // With one entry in the history, the comparison at the end can notice a loss as well as an
    // addition.
    p.addToHistory(p.request(), 200);
    // Copies taken before the search and the clicks; the comparisons at the end are made against
    // these.
    const QStringList rows = panel.rows();
    const QList<HistoryItem> history = p.history();
    const QList<RequestTab> tabs = p.tabs();

    // The search filters what is shown, never what is stored; Esc brings it all back.
    auto* search = panel.part<QLineEdit>(u"searchField"_s);
    QTest::keyClicks(search, u"r1"_s);
    QCOMPARE(search->text(), u"r1"_s);
    // Shows that the filter took effect. Without this, the later check for equal rows would also
    // pass if typing did nothing at all.
    QVERIFY(panel.rows() != rows);
    QTest::keyClick(search, Qt::Key_Escape);
    QVERIFY(search->text().isEmpty());
    QTest::mouseClick(panel.part<QWidget>(u"railBugReport"_s), Qt::LeftButton);
    QTest::mouseClick(panel.part<QWidget>(u"railSettings"_s), Qt::LeftButton);
    // One comparison covers both steps: Escape has to bring the rows back, and the two rail
    // buttons must not disturb them.
    QCOMPARE(panel.rows(), rows);
    QCOMPARE(p.history(), history);
    QCOMPARE(p.tabs(), tabs);
    QCOMPARE(panel.part<QLabel>(u"paneTitle"_s)->text(), u"APIs"_s);
}

void TestSidebar::addMenuOpensATabOrTheFolderDialog() {
    Panel panel;
    RequestProvider& p = *panel.provider;
    QTest::mouseClick(panel.part<QWidget>(u"addButton"_s), Qt::LeftButton);
    QMenu* menu = fixture::openMenu();
    QVERIFY(menu);
    QCOMPARE(fixture::entries(menu),
             (QStringList{u"New Request"_s, u"New Folder"_s, u"Workspace Settings\u2026"_s}));
    fixture::choose(menu, u"New Request"_s);
    // The choice is carried out after the menu has closed, so the count is retried and not read
    // once.
    QTRY_COMPARE(p.tabs().size(), 2);
    QCOMPARE(p.activeTabId(), p.tabs().last().id);

    QTest::mouseClick(panel.part<QWidget>(u"addButton"_s), Qt::LeftButton);
    fixture::choose(fixture::openMenu(), u"New Folder"_s);
    QVERIFY(shownDialog<SidebarTextDialog>(panel, u"createFolderDialog"_s));
    // Opening the folder dialog must not add a tab; the second one is still from "New Request"
    // above.
    QCOMPARE(p.tabs().size(), 2);
}

void TestSidebar::createFolderDialog() {
    Panel panel;
    RequestProvider& p = *panel.provider;
    const QStringList rowsBefore = panel.rows();
    // Goes the whole way through the add button and its menu each time, so every opening tests the
    // same path a user takes. It returns null if the dialog does not appear.
    const auto open = [&] {
        QTest::mouseClick(panel.part<QWidget>(u"addButton"_s), Qt::LeftButton);
        fixture::choose(fixture::openMenu(), u"New Folder"_s);
        return shownDialog<SidebarTextDialog>(panel, u"createFolderDialog"_s);
    };

    // The QPointer turns null when the dialog is destroyed. Waiting for that, and not just for it
    // to hide, also keeps the next lookup by object name from finding the old dialog.
    QPointer<SidebarTextDialog> dialog = open();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"New Folder"_s);
    QCOMPARE(dialog->field()->placeholderText(), u"Enter folder name"_s);
    QCOMPARE(dialog->field()->text(), QString());
    // Here the field does not take the focus on opening, unlike in the rename dialog. The keys
    // below still reach it because QTest sends them straight to the given widget.
    QVERIFY(!dialog->field()->hasFocus());

    // Empty: nothing happens and the dialog stays, from the button and from Return.
    QTest::mouseClick(button(dialog, u"Create"_s), Qt::LeftButton);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QCOMPARE(panel.rows(), rowsBefore);

    QTest::keyClicks(dialog->field(), u"  Team folder"_s);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    QTRY_VERIFY(dialog.isNull());
    // A copy of the last top-level entry: a new folder is added at the end.
    const SidebarItem created = p.savedItems().last();
    QCOMPARE(created.name, u"  Team folder"_s);  // exactly as typed
    // The order of the conditions matters: children is dereferenced only once the entry is known
    // to be a folder.
    QVERIFY(created.isFolder() && created.isExpanded && created.children->isEmpty());
    // The last row before was "[root]", so the slice starts where that stood. With six rows
    // before, mid(5) gives the new folder followed by "[root]". The two blanks come from the typed
    // name, as a top-level row has no indent.
    QCOMPARE(panel.rows().mid(rowsBefore.size() - 1),
             (QStringList{u"  Team folder"_s, u"[root]"_s}));

    // Cancel, and closing with Escape, create nothing.
    for (const bool escape : {false, true}) {
        // The same pointer serves both rounds; it is null again by then, since the round before
        // waited for its dialog to be destroyed.
        dialog = open();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->field(), u"Unwanted"_s);
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(button(dialog, u"Cancel"_s), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
    }
    // Three top-level entries from the start, Alpha, r1 and Samples, plus "Team folder". An entry
    // left behind by either way of cancelling would make it five or more.
    QCOMPARE(p.savedItems().size(), 4);
}

// The expected rows carry two blanks for each level of depth and end with "[root]". The content of
// a closed folder does not appear, which is why Beta shows no children.
void TestSidebar::contextMenuDuplicatesAndDeletesAtOnce_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::newRow("duplicate a request in a folder")
        << u"a1"_s << u"Duplicate"_s
        << QStringList{u"Alpha"_s, u"  a1"_s,    u"  a1 Copy"_s, u"  Beta"_s,
                       u"r1"_s,    u"Samples"_s, u"[root]"_s};
    // The copy is open like its source, so "a1" and "Beta" appear a second time below "Alpha
    // Copy". It comes after the whole content of Alpha and before r1.
    QTest::newRow("duplicate an open folder: after its content")
        << u"Alpha"_s << u"Duplicate"_s
        << QStringList{u"Alpha"_s,  u"  a1"_s, u"  Beta"_s,  u"Alpha Copy"_s, u"  a1"_s,
                       u"  Beta"_s, u"r1"_s,   u"Samples"_s, u"[root]"_s};
    QTest::newRow("delete a folder with all inside, no dialog")
        << u"Alpha"_s << u"Delete"_s << QStringList{u"r1"_s, u"Samples"_s, u"[root]"_s};
    QTest::newRow("delete a request")
        << u"r1"_s << u"Delete"_s
        << QStringList{u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"Samples"_s, u"[root]"_s};
}

void TestSidebar::contextMenuDuplicatesAndDeletesAtOnce() {
    QFETCH(QString, entry);
    QFETCH(QString, choice);
    QFETCH(QStringList, rowsAfter);
    Panel panel;
    QTest::mouseClick(panel.viewport(), Qt::RightButton, {}, panel.labelPoint(entry));
    QMenu* menu = fixture::openMenu();
    QVERIFY(menu);
    // The specified entries first; a folder's menu ends with "Export Collection…".
    QCOMPARE(fixture::entries(menu).mid(0, 3),
             (QStringList{u"Rename"_s, u"Duplicate"_s, u"Delete"_s}));
    fixture::choose(menu, choice);
    // Comparing all rows also checks the position of a copy and that the neighbours of a deleted
    // entry stayed.
    QTRY_COMPARE(panel.rows(), rowsAfter);
    // Checked once the change is visible, so a confirmation opened along the way and still waiting
    // would be caught.
    QVERIFY(!QApplication::activeModalWidget());
}

// A folder's "New Request" opens a new tab linked to a new entry at the end of that
// folder, which opens to show it; a request's menu has no such entry.
void TestSidebar::folderNewRequestOpensALinkedTab() {
    Panel panel;
    RequestProvider& p = *panel.provider;
    QTest::mouseClick(panel.viewport(), Qt::RightButton, {}, panel.labelPoint(u"r1"_s));
    QMenu* menu = fixture::openMenu();
    QVERIFY(!fixture::entries(menu).contains(u"New Request"_s));
    QTest::keyClick(menu, Qt::Key_Escape);
    // The first menu has to be gone before the next click; otherwise openMenu() could return it in
    // place of the folder's menu.
    QTRY_VERIFY(!fixture::openMenu());

    // Taken as a number before the click, so the check below asks for exactly one more tab.
    const qsizetype tabsBefore = p.tabs().size();
    QTest::mouseClick(panel.viewport(), Qt::RightButton, {}, panel.labelPoint(u"Alpha"_s));
    menu = fixture::openMenu();
    QCOMPARE(fixture::entries(menu).mid(0, 3),
             (QStringList{u"Rename"_s, u"Duplicate"_s, u"Delete"_s}));
    QCOMPARE(fixture::entries(menu).mid(4, 2),
             (QStringList{u"New Request"_s, u"Folder Settings\u2026"_s}));
    fixture::choose(menu, u"New Request"_s);
    QTRY_COMPARE(p.tabs().size(), tabsBefore + 1);
    QCOMPARE(p.activeTabId(), p.tabs().last().id);
    // The entry behind the active tab. It is an optional, so the check that it is set has to come
    // before it is dereferenced.
    const std::optional<QString> linked = p.activeItemId();
    QVERIFY(linked);
    // Entries are looked up by id, "alpha", whereas the tree shows the label "Alpha".
    QCOMPARE(p.folderOf(*linked), std::optional(u"alpha"_s));
    QCOMPARE(p.request().name, std::optional(u"New Request"_s));
    // Alpha was open already, so its new entry is the fourth row, right after Beta.
    QTRY_COMPARE(panel.rows().mid(0, 4),
                 (QStringList{u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"  New Request"_s}));

    // Into a closed folder: it opens.
    QTest::mouseClick(panel.viewport(), Qt::RightButton, {}, panel.labelPoint(u"Beta"_s));
    fixture::choose(fixture::openMenu(), u"New Request"_s);
    // Until the choice is carried out, the active entry is still the one made in Alpha and this
    // reads "alpha"; the retry waits for "beta".
    QTRY_COMPARE(p.folderOf(*p.activeItemId()), std::optional(u"beta"_s));
    // Four blanks mean depth two: Beta lies in Alpha and the new entry in Beta. The row can appear
    // only if Beta has been opened.
    QTRY_VERIFY(panel.rows().contains(u"    New Request"_s));
    // Writes to the store may still be under way, so the text is read only after they have
    // finished.
    p.waitForStores();
    const QByteArray stored = *panel.prefs->readText(QString(RequestProvider::kSavedKey));
    QCOMPARE(stored.count("\"New Request\""), 4);  // two entries, each a name twice
}

void TestSidebar::contextMenuClosedWithoutChoiceChangesNothing() {
    Panel panel;
    QTest::mouseClick(panel.viewport(), Qt::RightButton, {}, panel.labelPoint(u"r1"_s));
    QMenu* menu = fixture::openMenu();
    QVERIFY(menu);
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!fixture::openMenu());
    // A choice would have been put off to the turn after the menu closed: that is over.
    QVERIFY(support::runQueuedWork());
    // The whole tree is compared with a fresh copy of the starting one, which also covers entries
    // inside closed folders.
    QCOMPARE(panel.provider->savedItems(), fixture::standardTree());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestSidebar::deleteOffersUndoAndCtrlZUndoesInTheTree() {
    Panel panel;
    const QStringList before = panel.rows();
    SavedTreeView* tree = panel.tree();
    tree->setFocus();
    // The Delete key acts on the tree's current row, so Beta is made current first.
    tree->setCurrentIndex(panel.indexOf(u"Beta"_s));
    QTest::keyClick(tree, Qt::Key_Delete);
    // Gone at once, with the way back offered.
    QTRY_VERIFY(!panel.rows().contains(u"  Beta"_s));
    auto* notice = panel.sidebar->findChild<ImportNotice*>(u"importNotice"_s);
    QVERIFY(notice);
    // The number includes what a closed folder hides: Beta shows no children in the tree, yet the
    // title speaks of its two requests.
    QCOMPARE(notice->findChild<QLabel*>(u"importNoticeTitle"_s)->text(),
             u"Deleted \u201cBeta\u201d (2 requests)"_s);
    QTest::mouseClick(notice->findChild<QPushButton*>(u"importNoticeAction"_s), Qt::LeftButton);
    QTRY_COMPARE(panel.rows(), before);
    // The rows show only what is unfolded. Comparing the stored entries also checks that Beta's
    // hidden content came back, in the same order and place.
    QCOMPARE(panel.provider->savedItems(), fixture::standardTree());

    // The keys, while the tree has the focus: Ctrl+Z, then Ctrl+Shift+Z and Ctrl+Y.
    tree->setFocus();
    tree->setCurrentIndex(panel.indexOf(u"r1"_s));
    QTest::keyClick(tree, Qt::Key_Delete);
    QTRY_VERIFY(!panel.rows().contains(u"r1"_s));
    QTest::keyClick(tree, Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(panel.rows(), before);
    QTest::keyClick(tree, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(!panel.rows().contains(u"r1"_s));
    // Undoes the deletion once more, so that Ctrl+Y has a step to redo.
    QTest::keyClick(tree, Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(panel.rows(), before);
    QTest::keyClick(tree, Qt::Key_Y, Qt::ControlModifier);
    QTRY_VERIFY(!panel.rows().contains(u"r1"_s));
}

// A folder's settings and the workspace's open from their menus; what is typed is stored
// on Save, nothing on Cancel.
void TestSidebar::folderAndWorkspaceSettings() {
    Panel panel;
    RequestProvider& p = *panel.provider;
    QTest::mouseClick(panel.viewport(), Qt::RightButton, {}, panel.labelPoint(u"Alpha"_s));
    fixture::choose(fixture::openMenu(), u"Folder Settings\u2026"_s);
    QPointer<FolderSettingsDialog> dialog =
        shownDialog<FolderSettingsDialog>(panel, u"folderSettingsDialog"_s);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Folder Settings \u2014 Alpha"_s);
    // The order matters further down, where pages are picked by index: 1 is Authorization and 2 is
    // Scripts.
    QStringList pages;
    for (int i = 0; i < dialog->pages()->count(); ++i) pages.append(dialog->pages()->tabText(i));
    QCOMPARE(pages, (QStringList{u"Headers"_s, u"Authorization"_s, u"Scripts"_s, u"Variables"_s}));

    QTest::mouseClick(button(dialog, u"Add Header"_s), Qt::LeftButton);
    // The target is asked for anew at each step because the focus moves: first the name of the new
    // header, after Tab its value. This relies on "Add Header" putting the focus into the new row.
    QTest::keyClicks(QApplication::focusWidget(), u"X-Team"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), u"blue"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    dialog->pages()->setCurrentIndex(1);
    auto* type = dialog->findChild<QComboBox*>(u"folderAuthType"_s);
    QCOMPARE(type->currentText(), u"Inherit from Parent"_s);
    // The arrow keys step through the list without opening it. From "Inherit from Parent", three
    // steps lead to "Bearer Token", so a type added or moved before it changes the number of key
    // presses needed.
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);  // "No Auth"
    QTest::keyClick(type, Qt::Key_Down);  // "Basic Auth"
    QTest::keyClick(type, Qt::Key_Down);  // "Bearer Token"
    QCOMPARE(type->currentText(), u"Bearer Token"_s);
    // The field is found by its accessible name. That it is visible shows that choosing the type
    // brought it up.
    QLineEdit* token = nullptr;
    for (QLineEdit* f : dialog->findChildren<QLineEdit*>())
        if (f->accessibleName() == u"Token") token = f;
    QVERIFY(token && token->isVisible());
    QTest::keyClicks(token, u"s3cret"_s);

    dialog->pages()->setCurrentIndex(2);
    // The first editor found is the script run before the request; the name check below guards
    // this reliance on the order of creation.
    auto* before = dialog->findChildren<CodeEditor*>().first();
    QCOMPARE(before->accessibleName(), u"Before Request"_s);
    QTest::keyClicks(before, u"console.log(1)"_s);
    QTest::mouseClick(button(dialog, u"Save"_s), Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());
    // Binds a reference and makes no copy, so the comparisons come before anything else changes
    // the tree. The dialog is already gone here, which means saving is over.
    const FolderSettings& saved = *saved_tree::find(p.savedItems(), u"alpha"_s)->settings;
    QCOMPARE(saved.headers, OrderedMap({{u"X-Team"_s, u"blue"_s}}));
    QCOMPARE(saved.auth.authType, u"Bearer Token"_s);
    QCOMPARE(saved.auth.authToken, std::optional<QString>(u"s3cret"_s));
    QCOMPARE(saved.preRequestScript, u"console.log(1)"_s);

    // Below the entries: the workspace's menu. Cancel keeps everything as it was.
    const QRect area = panel.viewport()->rect();
    // Four pixels above the bottom edge, in the empty area below the last row. A tree long enough
    // to fill the view would put an entry under this point.
    QTest::mouseClick(panel.viewport(), Qt::RightButton, {},
                      QPoint(area.center().x(), area.bottom() - 4));
    QMenu* menu = fixture::openMenu();
    QVERIFY(menu);
    QCOMPARE(fixture::entries(menu).mid(0, 2),
             (QStringList{u"New Folder"_s, u"Workspace Settings\u2026"_s}));
    fixture::choose(menu, u"Workspace Settings\u2026"_s);
    // Both settings dialogs share one object name. The wait for the first to be destroyed is what
    // makes this lookup find the second.
    dialog = shownDialog<FolderSettingsDialog>(panel, u"folderSettingsDialog"_s);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Workspace Settings"_s);
    // The workspace starts with "No Auth", where a folder starts with "Inherit from Parent".
    QCOMPARE(dialog->findChild<QComboBox*>(u"folderAuthType"_s)->currentText(), u"No Auth"_s);
    dialog->pages()->setCurrentIndex(2);
    // Something has to be typed, or the check after Cancel would pass with nothing to discard.
    QTest::keyClicks(dialog->findChildren<CodeEditor*>().last(), u"pm.test('x', () => {})"_s);
    QTest::mouseClick(button(dialog, u"Cancel"_s), Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(p.rootSettings().isEmpty());
}

void TestSidebar::renameDialog() {
    Panel panel;
    RequestProvider& p = *panel.provider;
    panel.clickLabel(u"a1"_s);  // a tab linked to a1 takes the new name as well
    // Opens the dialog for the entry with this label, so the same steps serve a request and a
    // folder.
    const auto open = [&](const QString& name) {
        QTest::mouseClick(panel.viewport(), Qt::RightButton, {}, panel.labelPoint(name));
        fixture::choose(fixture::openMenu(), u"Rename"_s);
        return shownDialog<SidebarTextDialog>(panel, u"renameDialog"_s);
    };

    QPointer<SidebarTextDialog> dialog = open(u"a1"_s);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Rename"_s);
    QCOMPARE(dialog->field()->text(), u"a1"_s);
    QCOMPARE(dialog->field()->placeholderText(), u"Enter new name"_s);
    // The field has the focus and its text is not selected, which is why the "!" below is added to
    // the name and does not replace it.
    QVERIFY(dialog->field()->hasFocus());
    QTest::keyClicks(dialog->field(), u"!"_s);  // typing adds to the name
    QCOMPARE(dialog->field()->text(), u"a1!"_s);

    // Emptied: "Rename" leaves the dialog open and the name as it was.
    dialog->field()->selectAll();
    QTest::keyClick(dialog->field(), Qt::Key_Backspace);
    QTest::mouseClick(button(dialog, u"Rename"_s), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QTest::keyClick(dialog->field(), Qt::Key_Enter);
    QVERIFY(dialog->isVisible());
    // Read from the tree, to check that neither attempt with an empty field changed the name
    // there.
    QCOMPARE(panel.indexOf(u"a1"_s).data().toString(), u"a1"_s);

    QTest::keyClicks(dialog->field(), u"  first "_s);
    QTest::keyClick(dialog->field(), Qt::Key_Enter);  // the keypad's Enter confirms too
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(panel.rows().at(1), u"    first "_s);  // two blanks of depth, then the name as typed
    // The tab opened by the click at the start is linked to a1, so its request has to carry the
    // new name too, blanks included.
    QCOMPARE(p.request().name, std::optional(u"  first "_s));

    // Folders rename the same way; Cancel changes nothing.
    dialog = open(u"Alpha"_s);
    QVERIFY(dialog);
    // Added to the name in the field, this makes "Alpha 2". The same text is typed before Cancel
    // and before "Rename", so only the button decides the outcome.
    QTest::keyClicks(dialog->field(), u" 2"_s);
    QTest::mouseClick(button(dialog, u"Cancel"_s), Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(panel.rows().at(0), u"Alpha"_s);
    dialog = open(u"Alpha"_s);
    QVERIFY(dialog);
    QTest::keyClicks(dialog->field(), u" 2"_s);
    QTest::mouseClick(button(dialog, u"Rename"_s), Qt::LeftButton);
    QTRY_COMPARE(panel.rows().at(0), u"Alpha 2"_s);
}

void TestSidebar::clearHistoryDialog() {
    Panel panel;
    RequestProvider& p = *panel.provider;
    p.addToHistory(p.request(), 200);
    QTest::mouseClick(panel.part<QWidget>(u"railHistory"_s), Qt::LeftButton);
    const auto open = [&] {
        QTest::mouseClick(panel.part<QWidget>(u"clearHistoryButton"_s), Qt::LeftButton);
        return shownDialog<ClearHistoryDialog>(panel, u"clearHistoryDialog"_s);
    };

    QPointer<ClearHistoryDialog> dialog = open();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Clear History"_s);
    QVERIFY(dialog->findChild<QLabel*>()->text() ==
            u"Are you sure you want to clear all history?"_s);
    QTest::mouseClick(button(dialog, u"Cancel"_s), Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());
    // Cancel must keep the one entry recorded at the start.
    QCOMPARE(p.history().size(), 1);

    // "Clear" empties the history; the pane shows its empty state at once. On an empty
    // history the dialog is still shown and simply closes.
    for (int round = 0; round < 2; ++round) {
        // The first round clears one entry; the second opens the dialog on the history that the
        // first left empty.
        dialog = open();
        QVERIFY(dialog);
        QTest::mouseClick(button(dialog, u"Clear"_s), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(p.history().isEmpty());
        QVERIFY(panel.sidebar->findChild<QLabel*>(u"emptyHistoryText"_s)->isVisible());
    }
    p.waitForStores();
    // A cleared history is stored as an empty JSON array; the key stays, and reading it back has
    // to give a text.
    QCOMPARE(*panel.prefs->readText(QString(RequestProvider::kHistoryKey)), QByteArray("[]"));
}

void TestSidebar::everyControlHasAnAccessibleName() {
    Panel panel;
    // Covers just the APIs pane, because hidden controls are skipped; the history pane is checked
    // after the switch below.
    QCOMPARE(unnamedControls(panel.sidebar.get()), QStringList());
    QCOMPARE(panel.part<QWidget>(u"addButton"_s)->accessibleName(), u"Add"_s);
    // Rows are read out by name.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(panel.tree());
    // The count is checked first because child(0) is used right after it.
    QVERIFY(tree && tree->childCount() > 0);
    QCOMPARE(tree->child(0)->text(QAccessible::Name), u"Alpha"_s);

    QTest::mouseClick(panel.part<QWidget>(u"railHistory"_s), Qt::LeftButton);
    QCOMPARE(unnamedControls(panel.sidebar.get()), QStringList());
    QTest::mouseClick(panel.part<QWidget>(u"clearHistoryButton"_s), Qt::LeftButton);
    auto* clear = shownDialog<ClearHistoryDialog>(panel, u"clearHistoryDialog"_s);
    QVERIFY(clear);
    QCOMPARE(unnamedControls(clear), QStringList());
    clear->reject();

    // Back to the APIs pane: the tree has to be visible again before one of its rows can be
    // clicked.
    QTest::mouseClick(panel.part<QWidget>(u"railApis"_s), Qt::LeftButton);
    QTest::mouseClick(panel.viewport(), Qt::RightButton, {}, panel.labelPoint(u"r1"_s));
    fixture::choose(fixture::openMenu(), u"Rename"_s);
    auto* rename = shownDialog<SidebarTextDialog>(panel, u"renameDialog"_s);
    QVERIFY(rename);
    QCOMPARE(unnamedControls(rename), QStringList());
    rename->reject();
}

// Each row gives an operation and then three exact numbers: changes announced by the tree's model,
// changes announced by the history's model, and passes over the history. They are not upper
// limits, so a missing refresh fails just like a superfluous one.
void TestSidebar::viewsFollowOnlyWhatTheyShow_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("treeChanges");
    QTest::addColumn<int>("historyChanges");
    // The history list reads its clock once per pass over the history, and only then.
    QTest::addColumn<int>("historyPasses");

    QTest::newRow("URL keystroke in the saved entry's tab")
        << Operation([](Panel& panel, LoopbackServer&) {
               // Typing alters the tab's request and not the saved entry, so neither view has
               // anything to refresh.
               panel.provider->updateUrl(u"https://typing.test/a"_s);
           })
        << 0 << 0 << 0;
    QTest::newRow("an answer lands in the saved entry's tab")
        << Operation([](Panel& panel, LoopbackServer& server) {
               RequestProvider& p = *panel.provider;
               p.updateUrl(server.url("/answer"));
               p.sendRequest();
               // Waits for the end of loading as well as for the history entry, so the counts are
               // taken after both. A failing QVERIFY in here leaves only the lambda; the test
               // itself checks for that afterwards.
               QVERIFY(QTest::qWaitFor([&] { return !p.isLoading() && !p.history().isEmpty(); }));
           })
        << 0 << 1 << 1;
    QTest::newRow("addToHistory") << Operation([](Panel& panel, LoopbackServer&) {
        panel.provider->addToHistory(panel.provider->request(), 200);
    }) << 0 << 1 << 1;
    // The calls share one turn of the event loop and lead to a single refresh. The final row check
    // still expects all of them: five tiles and a heading make six rows.
    QTest::newRow("five addToHistory in one turn") << Operation([](Panel& panel, LoopbackServer&) {
        for (int i = 0; i < 5; ++i)
            panel.provider->addToHistory(panel.provider->request(), 200 + i);
    }) << 0 << 1 << 1;
    // The tab linked to r1 takes the name as well: two signals, one row repainted.
    QTest::newRow("renameItem of the open entry") << Operation([](Panel& panel, LoopbackServer&) {
        panel.provider->renameItem(u"r1"_s, u"r1 renamed"_s);
    }) << 1 << 0 << 0;
    QTest::newRow("a new tab leaves the entry: its highlight goes")
        << Operation([](Panel& panel, LoopbackServer&) { panel.provider->addNewTab(); }) << 1 << 0
        << 0;
    // One fold is an insertion and the folder's arrow repainted; three in a turn, too.
    QTest::newRow("three folds in one turn") << Operation([](Panel& panel, LoopbackServer&) {
        // Beta starts closed, so three toggles leave it open: one net change, announced as one
        // insertion and one repaint. An even number of toggles would end where it began.
        for (int i = 0; i < 3; ++i) panel.provider->toggleExpansion(u"beta"_s);
    }) << 2 << 0 << 0;
}

void TestSidebar::viewsFollowOnlyWhatTheyShow() {
    QFETCH(Operation, operation);
    QFETCH(int, treeChanges);
    QFETCH(int, historyChanges);
    QFETCH(int, historyPasses);

    LoopbackServer server;
    server.setDefaultHandler([](const RecordedRequest&) { return Reply::text(200, "ok"); });
    // Declared before the panel, and so destroyed after it: the clock handed to the list below
    // keeps a reference to this counter.
    int clockReads = 0;
    Panel panel;
    RequestProvider& p = *panel.provider;
    const SidebarItem r1 = fixture::standardTree().at(1);
    // Opens r1 in the active tab and links the two, which is the starting point the operations
    // rely on: renaming r1 reaches the tab, and a new tab takes the highlight away.
    p.loadRequest(*r1.request, r1.id);
    auto* historyList = panel.part<HistoryList>(u"historyList"_s);
    // The replacement clock still returns the real time; it only counts how often it is asked.
    historyList->setClock([&clockReads] {
        ++clockReads;
        return QDateTime::currentDateTime();
    });
    // Lets the refreshes caused by the setup run now. Left pending, they would be counted as the
    // operation's own.
    fixture::endOfTurn();
    auto* history = historyList->findChild<HistoryListModel*>();
    QVERIFY(history);
    // The testers check the consistency of each model whenever it announces a change and report a
    // violation as a test failure, so a refresh with the right count but wrong signals is noticed
    // too.
    QAbstractItemModelTester treeTester(panel.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester historyTester(history,
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    const ModelChanges tree(panel.model());
    const ModelChanges list(history);
    // Set back last, because the setup and the testers may have made the list read its clock.
    clockReads = 0;

    operation(panel, server);
    // A check that failed inside the operation has returned only from the lambda, so the test has
    // to stop here itself; the counts would mean nothing.
    if (QTest::currentTestFailed()) return;
    // Views are refreshed after the operation's own turn, so the counts are read only once that
    // has happened.
    fixture::endOfTurn();
    fixture::endOfTurn();  // nothing is left for a later turn either
    QCOMPARE(tree.count(), treeChanges);
    QCOMPARE(list.count(), historyChanges);
    // Catches a pass over the history that ends without announcing a change, which the counts
    // above cannot see.
    QCOMPARE(clockReads, historyPasses);
    // What was refreshed shows the state: a heading and a tile per entry.
    QCOMPARE(history->rowCount(), p.history().isEmpty() ? 0 : int(p.history().size()) + 1);
}

// Supplies main() with an application object, which widgets need. As the test class is defined in
// a source file, its moc output has to be included after it, at the end.
QTEST_MAIN(TestSidebar)
#include "test_sidebar.moc"
