// Every edit of the saved tree can be undone and redone, in the tree and on disk, and an
// undo acts on the tree of the moment: what was saved or folded since is kept.
#include "models/saved_tree.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/workspace_store.h"
#include "support/workspace.h"

#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

SidebarItem request(const QString& id) {
    RequestModel model;
    model.name = id;
    model.url = u"http://127.0.0.1:1/"_s + id;
    return SidebarItem{.id = id, .name = id, .type = SidebarItemType::request, .request = model};
}

SidebarItem folder(const QString& id, QList<SidebarItem> children, bool expanded = true) {
    return SidebarItem{.id = id,
                       .name = id,
                       .type = SidebarItemType::folder,
                       .children = std::move(children),
                       .isExpanded = expanded};
}

// Top: Outer (expanded: o1, Nested (collapsed: n1, n2, n3)), r1, the sample folder.
QList<SidebarItem> tree() {
    return {
        folder(u"Outer"_s, {request(u"o1"_s),
                            folder(u"Nested"_s,
                                   {request(u"n1"_s), request(u"n2"_s), request(u"n3"_s)}, false)}),
        request(u"r1"_s), folder(u"sample_collection"_s, {})};
}

// The tree as names, depth first, a folder's children in brackets: what the user sees.
QString shape(const QList<SidebarItem>& items) {
    QStringList parts;
    for (const SidebarItem& item : items) {
        QString part = item.name;
        if (item.children) part += u'[' + shape(*item.children) + u']';
        parts.append(part);
    }
    return parts.join(u' ');
}

}  // namespace

class TestTreeUndo final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<support::Workspace> _ws;

    QString storedShape() {
        PasswordProtector sealer(_ws->keyDirectory());
        QList<SidebarItem> items;
        const auto doc =
            nlohmann::ordered_json::parse(_ws->stored(RequestProvider::kSavedKey).toStdString());
        for (const auto& entry : doc) items.append(SidebarItem::fromJson(entry, sealer));
        return shape(items);
    }

private Q_SLOTS:
    void init() {
        _ws = std::make_unique<support::Workspace>(support::Workspace::Start::later);
        PasswordProtector sealer(_ws->keyDirectory());
        _ws->writeStored(RequestProvider::kSavedKey,
                         WorkspaceStore::encodeSavedItems(tree(), sealer));
        _ws->start();
    }
    void cleanup() { _ws.reset(); }

    void undoAndRedoEachEdit_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("after");
        const QString tail = u" r1 sample_collection[]"_s;
        QTest::newRow("delete a folder") << u"delete"_s << u"Outer[o1]"_s + tail;
        QTest::newRow("rename") << u"rename"_s << u"Outer[o1 Renamed[n1 n2 n3]]"_s + tail;
        QTest::newRow("move out of a folder")
            << u"move"_s << u"Outer[o1 Nested[n1 n3]] r1 sample_collection[] n2"_s;
        QTest::newRow("duplicate")
            << u"duplicate"_s << u"Outer[o1 Nested[n1 n2 n3] Nested Copy[n1 n2 n3]]"_s + tail;
        QTest::newRow("new folder")
            << u"folder"_s << u"Outer[o1 Nested[n1 n2 n3]]"_s + tail + u" New[]"_s;
        QTest::newRow("import") << u"import"_s
                                << u"Outer[o1 Nested[n1 n2 n3]]"_s + tail + u" Imported[i1]"_s;
    }
    void undoAndRedoEachEdit() {
        QFETCH(QString, edit);
        QFETCH(QString, after);
        RequestProvider& p = _ws->p();
        const QString before = shape(p.savedItems());
        QVERIFY(!p.canUndoTree());
        QSignalSpy undoState(&p, &RequestProvider::treeUndoChanged);

        if (edit == u"delete") p.deleteItem(u"Nested"_s);
        if (edit == u"rename") p.renameItem(u"Nested"_s, u"Renamed"_s);
        if (edit == u"move") p.moveItem(u"n2"_s);
        if (edit == u"duplicate") p.duplicateItem(u"Nested"_s);
        if (edit == u"folder") p.addFolder(u"New"_s);
        if (edit == u"import") p.addImportedFolder(folder(u"Imported"_s, {request(u"i1"_s)}));
        QCOMPARE(shape(p.savedItems()), after);
        QVERIFY(p.canUndoTree());
        QVERIFY(!undoState.isEmpty());

        p.undoTree();
        QCOMPARE(shape(p.savedItems()), before);
        QCOMPARE(storedShape(), before);
        QVERIFY(!p.canUndoTree());
        QVERIFY(p.canRedoTree());

        p.redoTree();
        QCOMPARE(shape(p.savedItems()), after);
        QCOMPARE(storedShape(), after);
        QVERIFY(!p.canRedoTree());
        // Again, the whole way back: the steps stay for the session.
        p.undoTree();
        QCOMPARE(shape(p.savedItems()), before);
    }

    // Undo walks back edit by edit; a new edit drops what could be redone.
    void stepsUndoInOrder() {
        RequestProvider& p = _ws->p();
        const QString start = shape(p.savedItems());
        p.renameItem(u"r1"_s, u"First"_s);
        p.deleteItem(u"Outer"_s);
        p.moveItem(u"First"_s, u"sample_collection"_s);
        p.moveItem(u"r1"_s, u"sample_collection"_s);
        QCOMPARE(shape(p.savedItems()), u"sample_collection[First]"_s);
        p.undoTree();
        QCOMPARE(shape(p.savedItems()), u"First sample_collection[]"_s);
        p.undoTree();
        QCOMPARE(shape(p.savedItems()), u"Outer[o1 Nested[n1 n2 n3]] First sample_collection[]"_s);
        p.undoTree();
        QCOMPARE(shape(p.savedItems()), start);
        p.redoTree();
        p.addFolder(u"Fresh"_s);
        QVERIFY(!p.canRedoTree());
    }

    // What happened after the edit is not thrown away by its undo: a request saved since
    // stays, and the tab that lost its link to a deleted entry gets it back.
    void undoKeepsLaterWork() {
        RequestProvider& p = _ws->p();
        const SidebarItem* n1 = saved_tree::find(p.savedItems(), u"n1"_s);
        p.loadRequest(*n1->request, u"n1"_s);
        QCOMPARE(p.activeItemId(), std::optional(u"n1"_s));
        p.deleteItem(u"n1"_s);
        QCOMPARE(p.activeItemId(), std::nullopt);
        p.addNewTab();
        p.saveRequest(u"Saved later"_s);
        p.toggleExpansion(u"Outer"_s);
        const QString linkedTab = p.tabs().first().id;

        p.undoTree();  // the delete: the save and the fold are not undoable steps
        QCOMPARE(shape(p.savedItems()),
                 u"Outer[o1 Nested[n1 n2 n3]] r1 sample_collection[] Saved later"_s);
        QVERIFY(!saved_tree::find(p.savedItems(), u"Outer"_s)->isExpanded);
        QCOMPARE(p.tab(linkedTab)->savedItemId, std::optional(u"n1"_s));
        p.redoTree();
        QCOMPARE(p.tab(linkedTab)->savedItemId, std::nullopt);
        QVERIFY(!saved_tree::find(p.savedItems(), u"n1"_s));
    }

    // Renaming back renames the open tab's request too.
    void undoRenameRenamesTheTab() {
        RequestProvider& p = _ws->p();
        p.loadRequest(*saved_tree::find(p.savedItems(), u"r1"_s)->request, u"r1"_s);
        p.renameItem(u"r1"_s, u"Renamed"_s);
        QCOMPARE(p.request().name, std::optional(u"Renamed"_s));
        p.undoTree();
        QCOMPARE(p.request().name, std::optional(u"r1"_s));
        QVERIFY(!p.activeTab().modified);
    }
};

QTEST_GUILESS_MAIN(TestTreeUndo)
#include "test_tree_undo.moc"
