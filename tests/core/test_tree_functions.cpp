/*
 * Checks the functions that change a tree of saved requests: rename, toggle, remove, duplicate and
 * move. Trees are built from a short text notation and the results are turned back into it, so a
 * table row states input, operation and outcome as plain strings. Separate tests cover what that
 * text cannot show: ids, the name inside a request, and which lists are still shared between the
 * old tree and the new one.
 */
#include "models/saved_tree.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Trees written as text: "a" is a request named and identified "a"; "F[a,b]" a folder F
// holding a and b; "F-[...]" a folded folder. The same notation reads results back.
QList<SidebarItem> parse(QStringView text, qsizetype& at) {
    // All recursion levels share the position `at`. A call stops on the ']' that closes its list
    // and leaves it for the caller to step over. For "F[a,b],c" the inner call starts at 2, reads
    // a and b and stops at 5; the outer one moves to 6, skips the comma and reads c at 7.
    QList<SidebarItem> out;
    while (at < text.size() && text[at] != u']') {
        // A name runs up to the next notation character, so it may hold spaces, as in "a Copy",
        // but no comma, bracket or hyphen.
        qsizetype end = at;
        while (end < text.size() && !QStringView(u",[]-").contains(text[end])) ++end;
        const QString name = text.mid(at, end - at).toString();
        at = end;
        SidebarItem item{.id = name, .name = name};
        if (at < text.size() && (text[at] == u'[' || text[at] == u'-')) {
            const bool folded = text[at] == u'-';
            // For "G-[b]" this steps from the hyphen to the bracket; the next step enters the list
            // in both cases.
            if (folded) ++at;
            ++at;  // '['
            item.type = SidebarItemType::folder;
            item.isExpanded = !folded;
            // "F[]" gets an empty list of children here, not an absent one.
            item.children = parse(text, at);
            ++at;  // ']'
        } else {
            // The name is also placed inside the request, so a rename can be checked in both
            // spots.
            item.request = RequestModel{.name = name, .url = name};
        }
        out.append(item);
        if (at < text.size() && text[at] == u',') ++at;
    }
    return out;
}

// Reading ends early at a ']' that has no opening bracket, so the text has to be balanced.
QList<SidebarItem> tree(const QString& text) {
    qsizetype at = 0;
    return parse(text, at);
}

// Prints names and not ids. A renamed item therefore shows its new name although its id is
// unchanged, and the ids of a duplicate need a test of their own.
QString show(const QList<SidebarItem>& items) {
    QStringList parts;
    for (const SidebarItem& item : items) {
        QString part = item.name;
        if (item.isFolder())
            part += (item.isExpanded ? u"["_s : u"-["_s) +
                    show(item.children.value_or(QList<SidebarItem>())) + u']';
        parts << part;
    }
    return parts.join(u',');
}

}  // namespace

class TestTreeFunctions final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void operations_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("after");  // "refused" when move gives nullopt

        QTest::newRow("rename deep") << "F[G[a]],b"
                                     << "rename"
                                     << "a"
                                     << "z"
                                     << "F[G[z]],b";
        QTest::newRow("rename folder") << "F[a]"
                                       << "rename"
                                       << "F"
                                       << "H"
                                       << "H[a]";
        QTest::newRow("rename unknown") << "F[a]"
                                        << "rename"
                                        << "x"
                                        << "z"
                                        << "F[a]";
        // Only G turns from folded to open; its neighbour F keeps its state.
        QTest::newRow("toggle") << "F[a],G-[b]"
                                << "toggle"
                                << "G"
                                << ""
                                << "F[a],G[b]";
        QTest::newRow("remove deep") << "F[G[a,b]],c"
                                     << "remove"
                                     << "a"
                                     << ""
                                     << "F[G[b]],c";
        // The children go with their folder instead of moving up a level.
        QTest::newRow("remove folder") << "F[a],b"
                                       << "remove"
                                       << "F"
                                       << ""
                                       << "b";
        QTest::newRow("remove unknown") << "F[a]"
                                        << "remove"
                                        << "x"
                                        << ""
                                        << "F[a]";
        // The copy lands directly after the original, ahead of b, and not at the end of the list.
        QTest::newRow("duplicate request") << "F[a,b]"
                                           << "duplicate"
                                           << "a"
                                           << ""
                                           << "F[a,a Copy,b]";
        QTest::newRow("duplicate folder") << "F[a],b"
                                          << "duplicate"
                                          << "F"
                                          << ""
                                          << "F[a],F Copy[a],b";
        // An empty argument stands for the top level. The item goes to the end there, and the
        // folder it left stays behind as an empty one.
        QTest::newRow("move to top") << "F[a],b"
                                     << "move"
                                     << "a"
                                     << ""
                                     << "F[],b,a";
        // The target opens when something is moved into it: "G-" becomes "G", and the new item
        // follows b.
        QTest::newRow("move into folded") << "a,G-[b]"
                                          << "move"
                                          << "a"
                                          << "G"
                                          << "G[b,a]";
        QTest::newRow("move folder into other") << "F[a],G[]"
                                                << "move"
                                                << "F"
                                                << "G"
                                                << "G[F[a]]";
        QTest::newRow("move into itself") << "F[a]"
                                          << "move"
                                          << "F"
                                          << "F"
                                          << "refused";
        // Accepting this would hang F below its own child and cut both off from the rest of the
        // tree.
        QTest::newRow("move into own child") << "F[G[]]"
                                             << "move"
                                             << "F"
                                             << "G"
                                             << "refused";
        // A request has no list of children, so it cannot receive an item.
        QTest::newRow("move into a request") << "a,b"
                                             << "move"
                                             << "a"
                                             << "b"
                                             << "refused";
        QTest::newRow("move to gone target") << "a"
                                             << "move"
                                             << "a"
                                             << "x"
                                             << "refused";
        // An unknown item is refused even when the target is the top level, whereas rename and
        // remove hand back the same tree for an unknown id.
        QTest::newRow("move unknown") << "a"
                                      << "move"
                                      << "x"
                                      << ""
                                      << "refused";
    }

    void operations() {
        QFETCH(QString, before);
        QFETCH(QString, operation);
        QFETCH(QString, id);
        QFETCH(QString, argument);
        QFETCH(QString, after);
        const QList<SidebarItem> items = tree(before);
        QCOMPARE(show(items), before);  // the notation reads back as written

        // Stays empty when no operation name matches, and then shows as "refused", the same as a
        // move that was turned down. A new operation needs its own branch below.
        std::optional<QList<SidebarItem>> result;
        if (operation == u"rename") result = saved_tree::rename(items, id, argument);
        if (operation == u"toggle") result = saved_tree::toggleExpansion(items, id);
        if (operation == u"remove") result = saved_tree::remove(items, id);
        if (operation == u"duplicate") result = saved_tree::duplicate(items, id);
        if (operation == u"move")
            result = saved_tree::move(items, id,
                                      argument.isEmpty() ? std::nullopt : std::optional(argument));
        QCOMPARE(result ? show(*result) : u"refused"_s, after);
    }

    void renameReachesTheRequestName() {
        const auto renamed = saved_tree::rename(tree(u"F[a]"_s), u"a"_s, u"z"_s);
        // The item is still found under "a", because renaming changes the name and leaves the id
        // alone. find() returns a pointer, so the tree it searches is held in a local variable.
        QCOMPARE(saved_tree::find(renamed, u"a"_s)->request->name, u"z"_s);
    }

    void duplicatesHaveFreshIdsThroughout() {
        const auto copied = saved_tree::duplicate(tree(u"F[G[a]]"_s), u"F"_s);
        QCOMPARE(copied.size(), 2);
        const SidebarItem& copy = copied.at(1);
        QCOMPARE(copy.name, u"F Copy"_s);
        // One id from each level of the copy: the folder, the folder inside it and the request at
        // the bottom.
        QStringList ids{copy.id, copy.children->at(0).id, copy.children->at(0).children->at(0).id};
        for (const QString& fresh : ids) {
            QVERIFY(fresh.endsWith(u"_copy"_s));
            // The suffix sets the new ids apart from the originals "F", "G" and "a"; this count
            // sets them apart from each other.
            QCOMPARE(ids.count(fresh), 1);
        }
        QCOMPARE(copy.children->at(0).children->at(0).request->name,
                 u"a"_s);  // only the top is renamed
    }

    // What a change did not touch is the very same list, not a copy: a change in a large
    // tree costs its depth.
    void untouchedSubtreesStayShared() {
        // The four changes below all happen inside G, at index 1, so the lists under F (index 0)
        // and H (index 2) have no reason to be rebuilt.
        const auto items = tree(u"F[a,b],G[c,d],H[e]"_s);
        const auto checks = {
            saved_tree::rename(items, u"c"_s, u"z"_s),
            saved_tree::remove(items, u"c"_s),
            saved_tree::toggleExpansion(items, u"G"_s),
            *saved_tree::move(items, u"c"_s, std::optional(u"G"_s)),
        };
        for (const QList<SidebarItem>& changed : checks) {
            // isSharedWith() compares the storage behind the lists, not their contents: an equal
            // but separate copy would fail here.
            QVERIFY(changed.at(0).children->isSharedWith(*items.at(0).children));
            QVERIFY(changed.at(2).children->isSharedWith(*items.at(2).children));
        }
        // With an unknown id nothing changes, so even the outermost list has to be the one passed
        // in.
        QVERIFY(saved_tree::remove(items, u"x"_s).isSharedWith(items));
        QVERIFY(saved_tree::rename(items, u"x"_s, u"y"_s).isSharedWith(items));
    }

    void findAndCount() {
        const auto items = tree(u"F[G[a]],b"_s);
        QCOMPARE(saved_tree::find(items, u"a"_s)->name, u"a"_s);
        QCOMPARE(saved_tree::find(items, u"x"_s), nullptr);
        // Folders count as well as requests: F, G, a and b.
        QCOMPARE(saved_tree::count(items), 4);
        // One match at any depth is enough: G lies inside F, and the unknown x does not spoil the
        // result.
        QVERIFY(saved_tree::usesAnyId(items, {u"x"_s, u"G"_s}));
        QVERIFY(!saved_tree::usesAnyId(items, {u"x"_s}));
    }
};

QTEST_GUILESS_MAIN(TestTreeFunctions)
#include "test_tree_functions.moc"
