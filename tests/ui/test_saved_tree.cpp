// The saved tree of the side panel: rows, highlight, clicks, folds, and drag and drop
// through real drag events on the view, over a real RequestProvider.
#include "test_sidebar_fixture.h"

#include "models/saved_tree.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using fixture::endOfTurn;
using fixture::Panel;

namespace {

using TreeStep = std::function<void(RequestProvider&)>;

// What a model announced, one line per signal: "inserted 3-5", "removed 1-2",
// "data 2-2", "reset".
class ModelLog final : public QObject {
public:
    explicit ModelLog(QAbstractItemModel* model) {
        const auto range = [this](const char* what) {
            return [this, what](const QModelIndex&, int first, int last) {
                _lines << u"%1 %2-%3"_s.arg(QLatin1StringView(what)).arg(first).arg(last);
            };
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, range("inserted"));
        connect(model, &QAbstractItemModel::rowsRemoved, this, range("removed"));
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    _lines << u"data %1-%2"_s.arg(from.row()).arg(to.row());
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { _lines << u"reset"_s; });
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { _lines << u"moved"_s; });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { _lines << u"layout"_s; });
    }
    QString take() { return std::exchange(_lines, {}).join(u", "_s); }

private:
    QStringList _lines;
};

}  // namespace

Q_DECLARE_METATYPE(TreeStep)

class TestSavedTree final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modelKeepsItsContractThroughEveryOperation();
    void eachOperationTouchesOnlyItsRows_data();
    void eachOperationTouchesOnlyItsRows();
    void rowsFollowFoldsAtEveryDepth();
    void emptyTreeShowsOnlyTheDropZone();
    void highlightFollowsTheActiveTabAndHidesInCollapsedFolders();
    void arrowFoldsAtOnceAndLabelAfterTheDoubleClickInterval();
    void doubleClickOpensARequestOnceAndDoesNothingOnAFolder();
    void rightPressOpensTheMenuOnlyOnTheLabel();
    void keyboardOpensRowsAndTheMenu();
    void dragAndDrop_data();
    void dragAndDrop();
    void dragCardIsHeldAtTheGrabPoint();
    void tenThousandEntries();
};

void TestSavedTree::modelKeepsItsContractThroughEveryOperation() {
    Panel panel;
    QAbstractItemModelTester tester(panel.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    RequestProvider& p = *panel.provider;
    // Each operation in a turn of its own, so each kind of change reaches the model.
    p.toggleExpansion(u"beta"_s);  // rows inserted in the middle
    endOfTurn();
    p.toggleExpansion(u"alpha"_s);  // rows removed
    endOfTurn();
    p.addFolder(u"Delta"_s);  // a row appended before the zone
    endOfTurn();
    p.moveItem(u"r1"_s, u"alpha"_s);  // a run moved: reset
    endOfTurn();
    p.renameItem(u"alpha"_s, u"Alpha 2"_s);
    endOfTurn();
    p.deleteItem(u"alpha"_s);
    endOfTurn();
    // Two in one turn arrive as one change; two runs of new rows apart make it a reset.
    p.duplicateItem(u"sample_collection"_s);
    p.saveRequest(u"saved"_s);
    endOfTurn();
    QCOMPARE(panel.rows(),
             (QStringList{u"Samples"_s, u"Samples Copy"_s, u"Delta"_s, u"saved"_s, u"[root]"_s}));
}

void TestSavedTree::eachOperationTouchesOnlyItsRows_data() {
    QTest::addColumn<TreeStep>("step");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("announced");
    // From: Alpha, a1, Beta (folded: b1, Gamma, c1), r1, Samples, [root]; r1 is open in
    // the active tab.
    const auto row = [](const char* name, TreeStep step, QStringList rows, const char* announced) {
        QTest::newRow(name) << step << rows << QString::fromLatin1(announced);
    };
    row(
        "rename", [](RequestProvider& p) { p.renameItem(u"r1"_s, u"r2"_s); },
        {u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"r2"_s, u"Samples"_s, u"[root]"_s}, "data 3-3");
    row(
        "updated request",
        [](RequestProvider& p) {
            p.updateMethod(u"PUT"_s);
            p.updateSavedRequest();
        },
        {u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"r1"_s, u"Samples"_s, u"[root]"_s}, "data 3-3");
    row(
        "unfold", [](RequestProvider& p) { p.toggleExpansion(u"beta"_s); },
        {u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"    b1"_s, u"    Gamma"_s, u"      c1"_s, u"r1"_s,
         u"Samples"_s, u"[root]"_s},
        "inserted 3-5, data 2-2");
    row(
        "fold", [](RequestProvider& p) { p.toggleExpansion(u"alpha"_s); },
        {u"Alpha"_s, u"r1"_s, u"Samples"_s, u"[root]"_s}, "removed 1-2, data 0-0");
    row(
        "add a folder", [](RequestProvider& p) { p.addFolder(u"Delta"_s); },
        {u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"r1"_s, u"Samples"_s, u"Delta"_s, u"[root]"_s},
        "inserted 5-5");
    row(
        "duplicate", [](RequestProvider& p) { p.duplicateItem(u"a1"_s); },
        {u"Alpha"_s, u"  a1"_s, u"  a1 Copy"_s, u"  Beta"_s, u"r1"_s, u"Samples"_s, u"[root]"_s},
        "inserted 2-2");
    row(
        "delete a folder", [](RequestProvider& p) { p.deleteItem(u"alpha"_s); },
        {u"r1"_s, u"Samples"_s, u"[root]"_s}, "removed 0-2");
    row(
        "move to the root", [](RequestProvider& p) { p.moveItem(u"a1"_s); },
        {u"Alpha"_s, u"  Beta"_s, u"r1"_s, u"Samples"_s, u"a1"_s, u"[root]"_s},
        "removed 1-1, inserted 4-4");
    row(
        "move into a folded folder", [](RequestProvider& p) { p.moveItem(u"r1"_s, u"beta"_s); },
        {u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"    b1"_s, u"    Gamma"_s, u"      c1"_s,
         u"    r1"_s, u"Samples"_s, u"[root]"_s},
        "removed 3-3, inserted 3-6, data 2-2");
    row(
        "two kinds in one turn",
        [](RequestProvider& p) {
            p.addFolder(u"Delta"_s);
            p.deleteItem(u"a1"_s);
        },
        {u"Alpha"_s, u"  Beta"_s, u"r1"_s, u"Samples"_s, u"Delta"_s, u"[root]"_s}, "reset");
}

void TestSavedTree::eachOperationTouchesOnlyItsRows() {
    QFETCH(TreeStep, step);
    QFETCH(QStringList, rows);
    QFETCH(QString, announced);
    Panel panel;
    RequestProvider& p = *panel.provider;
    const SidebarItem r1 = fixture::standardTree().at(1);
    p.loadRequest(*r1.request, r1.id);
    endOfTurn();
    QAbstractItemModelTester tester(panel.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModelLog log(panel.model());
    step(p);
    endOfTurn();
    QCOMPARE(panel.rows(), rows);
    QCOMPARE(log.take(), announced);
    // What the rows say matches the tree after the change: each row's entry in its place.
    for (const QString& name : rows) {
        if (name == u"[root]"_s) continue;
        const QModelIndex index = panel.indexOf(name.trimmed());
        QVERIFY2(index.isValid(), qPrintable(name));
        const SidebarItem* item =
            saved_tree::find(p.savedItems(), index.data(SavedTreeModel::ItemIdRole).toString());
        QVERIFY2(item && item->name == name.trimmed(), qPrintable(name));
    }
    // The highlight stays on the open entry, r1, wherever it went.
    QCOMPARE(panel.activeRows(), QStringList{saved_tree::find(p.savedItems(), u"r1"_s)->name});
}

void TestSavedTree::rowsFollowFoldsAtEveryDepth() {
    Panel panel;
    // Gamma is expanded but lies inside the collapsed Beta: none of it is shown.
    QCOMPARE(panel.rows(),
             (QStringList{u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"r1"_s, u"Samples"_s, u"[root]"_s}));
    panel.provider->toggleExpansion(u"beta"_s);
    endOfTurn();
    QCOMPARE(panel.rows(),
             (QStringList{u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"    b1"_s, u"    Gamma"_s,
                          u"      c1"_s, u"r1"_s, u"Samples"_s, u"[root]"_s}));
    const auto method = [&](const QString& name) {
        return panel.indexOf(name).data(SavedTreeModel::MethodRole).toString();
    };
    QCOMPARE(method(u"c1"_s), u"PATCH"_s);
    QCOMPARE(method(u"r1"_s), u"DELETE"_s);
    QCOMPARE(method(u"Gamma"_s), QString());
    // An empty folder shows its state and nothing below it.
    QVERIFY(panel.indexOf(u"Samples"_s).data(SavedTreeModel::IsExpandedRole).toBool());
}

void TestSavedTree::emptyTreeShowsOnlyTheDropZone() {
    Panel panel;
    for (const QString& id : {u"alpha"_s, u"r1"_s, u"sample_collection"_s})
        panel.provider->deleteItem(id);
    endOfTurn();
    QCOMPARE(panel.rows(), QStringList{u"[root]"_s});
    // A request stored without its request record still shows "GET".
    SidebarItem bare = fixture::request(u"bare"_s, u"bare"_s);
    bare.request.reset();
    Panel other(QList<SidebarItem>{bare, fixture::folder(u"sample_collection"_s, u"S"_s, false)});
    QCOMPARE(other.indexOf(u"bare"_s).data(SavedTreeModel::MethodRole).toString(), u"GET"_s);
}

void TestSavedTree::highlightFollowsTheActiveTabAndHidesInCollapsedFolders() {
    Panel panel;
    RequestProvider& p = *panel.provider;
    QCOMPARE(panel.activeRows(), QStringList());

    const QString firstTab = p.activeTabId();
    panel.clickLabel(u"a1"_s);
    QCOMPARE(p.activeItemId(), std::optional(u"a1"_s));
    QCOMPARE(p.request().url, u"https://example.test/a1"_s);
    QCOMPARE(panel.activeRows(), QStringList{u"a1"_s});

    // Folded away, the highlight is on no row: the folder does not take it.
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.arrowPoint(u"Alpha"_s));
    endOfTurn();
    QCOMPARE(panel.activeRows(), QStringList());
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.arrowPoint(u"Alpha"_s));
    endOfTurn();
    QCOMPARE(panel.activeRows(), QStringList{u"a1"_s});

    // A new tab is unlinked; opening a1 again switches back to the tab that shows it.
    p.addNewTab();
    endOfTurn();
    QCOMPARE(panel.activeRows(), QStringList());
    p.updateUrl(u"https://edited.test"_s);
    p.setActiveTab(firstTab);
    p.updateUrl(u"https://unsaved.test"_s);
    const QString secondTab = p.tabs().last().id;
    p.setActiveTab(secondTab);
    panel.clickLabel(u"a1"_s);
    QCOMPARE(p.activeTabId(), firstTab);
    QCOMPARE(p.tabs().size(), 2);
    QCOMPARE(p.request().url, u"https://unsaved.test"_s);  // the tab's own edits stay
    QCOMPARE(panel.activeRows(), QStringList{u"a1"_s});

    // Another entry moves the highlight; saving adds a highlighted last top-level row.
    panel.clickLabel(u"r1"_s);
    QCOMPARE(panel.activeRows(), QStringList{u"r1"_s});
    p.addNewTab();
    p.saveRequest(u"fresh"_s);
    endOfTurn();
    QCOMPARE(panel.rows().mid(panel.rows().size() - 2), (QStringList{u"fresh"_s, u"[root]"_s}));
    QCOMPARE(panel.activeRows(), QStringList{u"fresh"_s});
}

void TestSavedTree::arrowFoldsAtOnceAndLabelAfterTheDoubleClickInterval() {
    Panel panel;
    RequestProvider& p = *panel.provider;
    const auto expanded = [&](const QString& name) {
        return panel.indexOf(name).data(SavedTreeModel::IsExpandedRole).toBool();
    };
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.arrowPoint(u"Beta"_s));
    endOfTurn();
    QVERIFY(expanded(u"Beta"_s));

    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.labelPoint(u"Beta"_s));
    endOfTurn();
    QVERIFY(expanded(u"Beta"_s));  // held back: it may still become a double click
    QTRY_VERIFY(!expanded(u"Beta"_s));

    // A request's blank arrow place and any indentation do nothing.
    const QList<SidebarItem> before = p.savedItems();
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.arrowPoint(u"a1"_s));
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.indentationPoint(u"Alpha"_s));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QCOMPARE(p.savedItems(), before);
    QVERIFY(!p.activeItemId());

    // A click on another label settles the waiting one first.
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.labelPoint(u"Samples"_s));
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.labelPoint(u"a1"_s));
    endOfTurn();
    QVERIFY(!expanded(u"Samples"_s));
    QTRY_COMPARE(p.activeItemId(), std::optional(u"a1"_s));
}

void TestSavedTree::doubleClickOpensARequestOnceAndDoesNothingOnAFolder() {
    Panel panel;
    RequestProvider& p = *panel.provider;
    QSignalSpy changes(&p, &RequestProvider::changed);
    panel.doubleClickLabel(u"r1"_s);
    QCOMPARE(p.activeItemId(), std::optional(u"r1"_s));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QCOMPARE(changes.size(), 1);

    const QList<SidebarItem> before = p.savedItems();
    panel.doubleClickLabel(u"Alpha"_s);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QCOMPARE(p.savedItems(), before);
    QCOMPARE(changes.size(), 1);
}

void TestSavedTree::rightPressOpensTheMenuOnlyOnTheLabel() {
    Panel panel;
    for (const QPoint at : {panel.arrowPoint(u"Alpha"_s), panel.indentationPoint(u"a1"_s)}) {
        QTest::mouseClick(panel.viewport(), Qt::RightButton, {}, at);
        QVERIFY(!fixture::openMenu());
    }
    QTest::mousePress(panel.viewport(), Qt::RightButton, {}, panel.labelPoint(u"Beta"_s));
    QMenu* menu = fixture::openMenu();
    QVERIFY(menu);
    const QPoint pressedAt = panel.viewport()->mapToGlobal(panel.labelPoint(u"Beta"_s));
    QVERIFY(menu->geometry().contains(pressedAt + QPoint(1, 1)));
    QTest::mouseRelease(panel.viewport(), Qt::RightButton, {}, panel.labelPoint(u"Beta"_s));
    menu->close();
    QCOMPARE(panel.provider->savedItems(), fixture::standardTree());
}

void TestSavedTree::keyboardOpensRowsAndTheMenu() {
    Panel panel;
    SavedTreeView* tree = panel.tree();
    tree->setFocus(Qt::TabFocusReason);
    tree->setCurrentIndex(panel.indexOf(u"r1"_s));
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(panel.provider->activeItemId(), std::optional(u"r1"_s));
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Space);
    endOfTurn();
    QVERIFY(panel.indexOf(u"Beta"_s).data(SavedTreeModel::IsExpandedRole).toBool());
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(tree, &menuKey);
    QVERIFY(fixture::openMenu());
    fixture::openMenu()->close();
}

void TestSavedTree::dragAndDrop_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("rowsAfter");

    const QStringList unchanged{u"Alpha"_s, u"  a1"_s,    u"  Beta"_s,
                                u"r1"_s,    u"Samples"_s, u"[root]"_s};
    QTest::newRow("request into a folder")
        << u"r1"_s << u"Samples"_s << true
        << QStringList{u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"Samples"_s, u"  r1"_s, u"[root]"_s};
    QTest::newRow("into a collapsed folder, which opens")
        << u"r1"_s << u"Beta"_s << true
        << QStringList{u"Alpha"_s,    u"  a1"_s,   u"  Beta"_s,  u"    b1"_s, u"    Gamma"_s,
                       u"      c1"_s, u"    r1"_s, u"Samples"_s, u"[root]"_s};
    QTest::newRow("onto the folder that holds it: last child")
        << u"a1"_s << u"Alpha"_s << true
        << QStringList{u"Alpha"_s, u"  Beta"_s, u"  a1"_s, u"r1"_s, u"Samples"_s, u"[root]"_s};
    QTest::newRow("nested entry to root")
        << u"a1"_s << u"[root]"_s << true
        << QStringList{u"Alpha"_s, u"  Beta"_s, u"r1"_s, u"Samples"_s, u"a1"_s, u"[root]"_s};
    QTest::newRow("top-level folder to root: last")
        << u"Alpha"_s << u"[root]"_s << true
        << QStringList{u"r1"_s, u"Samples"_s, u"Alpha"_s, u"  a1"_s, u"  Beta"_s, u"[root]"_s};
    QTest::newRow("onto a request: refused") << u"a1"_s << u"r1"_s << false << unchanged;
    QTest::newRow("folder onto itself: refused") << u"Alpha"_s << u"Alpha"_s << false << unchanged;
    // The row takes the drag by the rule (a folder, not itself); the move is refused.
    QTest::newRow("folder into its own content: no change")
        << u"Alpha"_s << u"Beta"_s << true << unchanged;
    QTest::newRow("blank area below the zone") << u"a1"_s << QString() << false << unchanged;
}

void TestSavedTree::dragAndDrop() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, accepted);
    QFETCH(QStringList, rowsAfter);

    Panel panel;
    const int targetRow = target.isEmpty() ? -1 : panel.indexOf(target).row();
    const Panel::DragResult result = panel.dragAndDrop(source, target);
    QCOMPARE(result.acceptedOver, accepted);
    QCOMPARE(result.hoverRow, accepted ? targetRow : -1);
    QCOMPARE(panel.tree()->dropHoverRow(), -1);
    QCOMPARE(panel.rows(), rowsAfter);  // shown when the drop returns

    // Whatever happened, every entry is still in the tree, and the store holds the same.
    panel.provider->waitForStores();
    const QByteArray stored = *panel.prefs->readText(QString(RequestProvider::kSavedKey));
    QCOMPARE(stored.count("\"id\""), 8);
}

void TestSavedTree::dragCardIsHeldAtTheGrabPoint() {
    Panel panel;
    const QModelIndex index = panel.indexOf(u"Beta"_s);
    const QRect row = panel.tree()->visualRect(index);
    const QPoint grab = row.topLeft() + QPoint(57, 9);
    QPoint hotSpot;
    const QPixmap card = panel.tree()->dragCard(index, grab, &hotSpot);
    // The card is the row's size plus a shadow margin on every side; the grabbed point
    // of the row stays under the pointer.
    const QSize margin = (card.deviceIndependentSize().toSize() - row.size()) / 2;
    QVERIFY(margin.width() > 0 && margin.width() == margin.height());
    QCOMPARE(hotSpot, QPoint(57, 9) + QPoint(margin.width(), margin.height()));
}

void TestSavedTree::tenThousandEntries() {
    // Ten folders of a thousand requests each, all open: building, folding and a full
    // repaint must go through without trouble (no time is asserted).
    QList<SidebarItem> tree;
    for (int f = 0; f < 10; ++f) {
        QList<SidebarItem> children;
        for (int r = 0; r < 1000; ++r) {
            const QString id = u"f%1r%2"_s.arg(f).arg(r);
            children.append(fixture::request(id, id));
        }
        tree.append(fixture::folder(u"f%1"_s.arg(f), u"Folder %1"_s.arg(f), true, children));
    }
    tree.append(fixture::folder(u"sample_collection"_s, u"Samples"_s, false));
    Panel panel(tree);
    QCOMPARE(panel.model()->rowCount(), 10 * 1001 + 2);
    panel.tree()->scrollToBottom();
    panel.provider->toggleExpansion(u"f9"_s);
    endOfTurn();
    QCOMPARE(panel.model()->rowCount(), 9 * 1001 + 1 + 2);
    panel.provider->updateUrl(u"https://typing.test"_s);  // a notification that leaves the tree
    panel.tree()->viewport()->repaint();
    panel.clickLabel(u"f0r999"_s);
    QCOMPARE(panel.activeRows(), QStringList{u"f0r999"_s});
}

QTEST_MAIN(TestSavedTree)
#include "test_saved_tree.moc"
