#include "editor_fixture.h"
#include "key_value_fixture.h"
#include "widgets/editor/params_editor.h"
#include "widgets/editor/request_tabs.h"

#include <QApplication>
#include <QLabel>

#include <QAccessible>
#include <QAccessibleTableInterface>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The twin editors differ in the map they edit, the add button and the empty look.
struct Kind {
    std::function<QWidget*(RequestProvider&)> make;
    std::function<OrderedMap(const RequestProvider&)> read;
    std::function<void(RequestProvider&, const OrderedMap&)> write;
    std::function<QStringList(const RequestProvider&)> disabled;
    QString addLabel;
    QString emptyText;  // empty: no text at all
};

Kind kindNamed(const QString& name) {
    if (name == u"params"_s)
        return {[](RequestProvider& p) { return new ParamsEditor(p); },
                [](const RequestProvider& p) { return p.request().params; },
                [](RequestProvider& p, const OrderedMap& m) { p.updateParams(m); },
                [](const RequestProvider& p) { return p.request().disabledParams; },
                u"Add Param"_s,
                u"No query parameters. Click \"Add Param\" to add one."_s};
    return {[](RequestProvider& p) { return new HeadersEditor(p); },
            [](const RequestProvider& p) { return p.request().headers; },
            [](RequestProvider& p, const OrderedMap& m) { p.updateHeaders(m); },
            [](const RequestProvider& p) { return p.request().disabledHeaders; },
            u"Add Header"_s,
            QString()};
}

struct Editor {
    support::Workspace ws;
    Kind kind;
    std::unique_ptr<QWidget> view;

    explicit Editor(const QString& name, const OrderedMap& initial = {}) : kind(kindNamed(name)) {
        kind.write(ws.p(), initial);
        view.reset(kind.make(ws.p()));
        QVERIFY(showView(*view, QSize(700, 400)));
    }
    OrderedMap map() const { return kind.read(*ws.provider); }
    QStringList disabled() const { return kind.disabled(*ws.provider); }
    QLineEdit* key(int row) const { return kv::field(*view, row, u"Key"_s); }
    QLineEdit* value(int row) const { return kv::field(*view, row, u"Value"_s); }
    QStringList rows() const { return kv::rows(*view); }
    void add() {
        QTest::mouseClick(visibleNamed<QAbstractButton>(*view, kind.addLabel).value(0),
                          Qt::LeftButton);
    }
    void deleteRow(int i) const { kv::deleteRow(*view, i); }
    QStringList visibleTexts() const {
        QStringList out;
        for (QLabel* l : view->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty()) out << l->text();
        return out;
    }
};

}  // namespace

class TestKeyValueEditors : public QObject {
    Q_OBJECT

    static void bothKinds() {
        // The column name must match the variable in QFETCH, and the row values are the names
        // kindNamed compares.
        QTest::addColumn<QString>("kind");
        QTest::newRow("params") << u"params"_s;
        QTest::newRow("headers") << u"headers"_s;
    }

private Q_SLOTS:
    void rowsInMapOrder_data() { bothKinds(); }
    void rowsInMapOrder() {
        QFETCH(QString, kind);
        Editor e(kind, OrderedMap{{u"page"_s, u"2"_s}, {u"q"_s, u"x"_s}});
        QCOMPARE(e.rows(), (QStringList{u"page=2"_s, u"q=x"_s}));
    }

    void addThenType_data() { bothKinds(); }
    void addThenType() {
        QFETCH(QString, kind);
        Editor e(kind);
        QSignalSpy changes(e.ws.provider.get(), &RequestProvider::changed);
        e.add();
        QCOMPARE(e.rows(), QStringList{u"="_s});
        QCOMPARE(changes.count(), 0);

        // The add button leaves the caret in the new row's key.
        auto* key = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(key);
        QCOMPARE(key->accessibleName(), u"Key"_s);

        // Keys are kept as typed, case included; typing never replaces the field typed in.
        QTest::keyClicks(key, u"X"_s);
        QCOMPARE(e.map(), (OrderedMap{{u"X"_s, u""_s}}));
        QCOMPARE(QApplication::focusWidget(), key);
        QLineEdit* value = e.value(0);
        QTest::keyClicks(value, u"1"_s);
        QTest::keyClicks(value, u"2"_s);
        QCOMPARE(e.map(), (OrderedMap{{u"X"_s, u"12"_s}}));
        QCOMPARE(changes.count(), 3);
        QCOMPARE(QApplication::focusWidget(), value);
        QCOMPARE(value->cursorPosition(), 2);
    }

    // A repeated key takes the later value at the place of its first occurrence.
    void duplicateKeys_data() { bothKinds(); }
    void duplicateKeys() {
        QFETCH(QString, kind);
        Editor e(kind);
        e.add();
        e.add();
        e.add();
        QTest::keyClicks(e.key(0), u"a"_s);
        QTest::keyClicks(e.value(0), u"1"_s);
        QTest::keyClicks(e.key(1), u"b"_s);
        QTest::keyClicks(e.key(2), u"a"_s);
        QTest::keyClicks(e.value(2), u"2"_s);
        QCOMPARE(e.map(), (OrderedMap{{u"a"_s, u"2"_s}, {u"b"_s, u""_s}}));

        const QString first = e.ws.p().activeTabId();
        e.ws.p().addNewTab();
        QCOMPARE(e.rows(), QStringList());
        e.ws.p().setActiveTab(first);
        QCOMPARE(e.rows(), (QStringList{u"a=2"_s, u"b="_s}));
    }

    // An erased key leaves the map but its row stays until the rows are rebuilt.
    void erasedKey_data() { bothKinds(); }
    void erasedKey() {
        QFETCH(QString, kind);
        Editor e(kind, OrderedMap{{u"k"_s, u"v"_s}, {u"m"_s, u"w"_s}});
        QLineEdit* key = e.key(0);
        QTest::keyClick(key, Qt::Key_End);
        QTest::keyClick(key, Qt::Key_Backspace);
        QCOMPARE(e.map(), (OrderedMap{{u"m"_s, u"w"_s}}));
        QCOMPARE(e.rows(), (QStringList{u"=v"_s, u"m=w"_s}));
    }

    void deleteRows_data() { bothKinds(); }
    void deleteRows() {
        QFETCH(QString, kind);
        Editor e(kind, OrderedMap{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}});
        e.deleteRow(0);
        QCOMPARE(e.rows(), QStringList{u"b=2"_s});
        QCOMPARE(e.map(), (OrderedMap{{u"b"_s, u"2"_s}}));

        // Deleting the last row writes an empty map; then the empty look.
        QSignalSpy changes(e.ws.provider.get(), &RequestProvider::changed);
        e.deleteRow(0);
        QCOMPARE(changes.count(), 1);
        QVERIFY(e.map().isEmpty());
        QCOMPARE(e.rows(), QStringList());
        // The headers kind expects no visible label at all, the params kind just its one hint.
        const QStringList expected =
            e.kind.emptyText.isEmpty() ? QStringList() : QStringList{e.kind.emptyText};
        QCOMPARE(e.visibleTexts(), expected);
    }

    // Another active tab replaces every row with no write-back.
    void rebuildOnTabChange_data() { bothKinds(); }
    void rebuildOnTabChange() {
        QFETCH(QString, kind);
        Editor e(kind, OrderedMap{{u"a"_s, u"1"_s}});
        const QString first = e.ws.p().activeTabId();
        e.ws.p().addNewTab();
        e.kind.write(e.ws.p(), OrderedMap{{u"x"_s, u"9"_s}, {u"y"_s, u"8"_s}});

        // The spy starts after the setup, so the writes above are not counted.
        QSignalSpy changes(e.ws.provider.get(), &RequestProvider::changed);
        e.ws.p().setActiveTab(first);
        // The one change is the switch itself; an editor writing its rows back would make it two.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(e.rows(), QStringList{u"a=1"_s});
        e.ws.p().setActiveTab(e.ws.p().tabs().last().id);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(e.rows(), (QStringList{u"x=9"_s, u"y=8"_s}));
        QCOMPARE(e.map(), (OrderedMap{{u"x"_s, u"9"_s}, {u"y"_s, u"8"_s}}));
    }

    // A map replaced in the same tab (a sample, an opened request) is shown at once, so an
    // edit made next cannot write the old rows over it.
    void followsMapReplacedElsewhere_data() { bothKinds(); }
    void followsMapReplacedElsewhere() {
        QFETCH(QString, kind);
        Editor e(kind, OrderedMap{{u"old"_s, u"1"_s}});
        RequestModel opened;
        opened.url = u"http://x/"_s;
        e.ws.p().loadRequest(opened);
        QCOMPARE(e.rows(), QStringList());
        e.kind.write(e.ws.p(), OrderedMap{{u"new"_s, u"2"_s}});
        QCOMPARE(e.rows(), QStringList{u"new=2"_s});
        QTest::keyClicks(e.value(0), u"0"_s);
        QCOMPARE(e.map(), (OrderedMap{{u"new"_s, u"20"_s}}));
    }

    // A row switched off stays on screen and in the request, listed as off; switching it
    // on again takes it off the list. Rebuilt rows keep the state.
    void switchRowsOff_data() { bothKinds(); }
    void switchRowsOff() {
        QFETCH(QString, kind);
        Editor e(kind, OrderedMap{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}});
        QSignalSpy changes(e.ws.provider.get(), &RequestProvider::changed);
        kv::toggle(*e.view, 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(e.rows(), (QStringList{u"a=1"_s, u"-b=2"_s}));
        QCOMPARE(e.map(), (OrderedMap{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}));
        QCOMPARE(e.disabled(), QStringList{u"b"_s});
        QVERIFY(e.ws.p().activeTab().modified);

        const QString first = e.ws.p().activeTabId();
        e.ws.p().addNewTab();
        e.ws.p().setActiveTab(first);
        QCOMPARE(e.rows(), (QStringList{u"a=1"_s, u"-b=2"_s}));
        kv::toggle(*e.view, 1);
        QCOMPARE(e.disabled(), QStringList());
        QCOMPARE(e.rows(), (QStringList{u"a=1"_s, u"b=2"_s}));
    }

    // Of two rows with one key, the one switched on is what the key stands for.
    void switchedOnRowWinsItsKey() {
        QList<KeyValueModel::Row> rows;
        for (const auto& [on, key, value] : {std::tuple{true, u"a"_s, u"1"_s},
                                             {false, u"a"_s, u"2"_s},
                                             {false, u"b"_s, u"3"_s},
                                             {true, u"b"_s, u"4"_s},
                                             {false, u"c"_s, u"5"_s},
                                             {false, u"c"_s, u"6"_s},
                                             {true, u""_s, u"7"_s}})
            rows.append({on, {QString(), key, value, QString()}});
        QStringList disabled;
        const OrderedMap map = KeyValueEditor::mapOfRows(rows, 1, 2, &disabled);
        QCOMPARE(map, (OrderedMap{{u"a"_s, u"1"_s}, {u"b"_s, u"4"_s}, {u"c"_s, u"6"_s}}));
        QCOMPARE(disabled, QStringList{u"c"_s});
    }

    // Keyboard alone: into the table with Tab, Space switches the row's box, Return opens
    // a field, Tab goes on to the next field, Delete drops the current row.
    void keyboardAlone_data() { bothKinds(); }
    void keyboardAlone() {
        QFETCH(QString, kind);
        Editor e(kind, OrderedMap{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}});
        KeyValueTable* table = kv::table(*e.view);
        auto* add = visibleNamed<QAbstractButton>(*e.view, e.kind.addLabel).value(0);
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), table);
        table->setCurrentIndex(table->model()->index(0, 0));
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(e.disabled(), QStringList{u"a"_s});
        QTest::keyClick(table, Qt::Key_Right);
        QTest::keyClick(table, Qt::Key_Return);
        auto* key = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(key);
        QCOMPARE(key->text(), u"a"_s);
        QTest::keyClicks(key, u"x"_s);
        QTest::keyClick(key, Qt::Key_Tab);
        auto* value = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(value && value != key);
        QCOMPARE(value->accessibleName(), u"Value"_s);
        QTest::keyClick(value, Qt::Key_End);
        QTest::keyClicks(value, u"y"_s);
        QCOMPARE(e.rows(), (QStringList{u"-ax=1y"_s, u"b=2"_s}));
        QTest::keyClick(value, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), table);
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Delete);
        QCOMPARE(e.rows(), QStringList{u"-ax=1y"_s});
        QCOMPARE(e.map(), (OrderedMap{{u"ax"_s, u"1y"_s}}));
    }

    // What a screen reader meets: a named table whose cells say their text, the column
    // they are in, and for the first column a check box named "Enabled" with its state.
    void readByAssistiveTechnology() {
        Editor e(u"headers"_s, OrderedMap{{u"Accept"_s, u"text/plain"_s}});
        e.ws.p().updateHeaders(e.map(), {u"Accept"_s});
        KeyValueTable* table = kv::table(*e.view);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(table);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Table);
        QCOMPARE(face->text(QAccessible::Name), u"Request Headers"_s);
        QAccessibleTableInterface* cells = face->tableInterface();
        QVERIFY(cells);
        QCOMPARE(cells->rowCount(), 1);
        QAccessibleInterface* box = cells->cellAt(0, 0);
        QCOMPARE(box->text(QAccessible::Name), u"Enabled"_s);
        QVERIFY(box->state().checkable);
        QVERIFY(!box->state().checked);
        QCOMPARE(cells->cellAt(0, 1)->text(QAccessible::Name), u"Accept"_s);
        QCOMPARE(cells->cellAt(0, 2)->text(QAccessible::Name), u"text/plain"_s);
        QCOMPARE(cells->cellAt(0, 3)->text(QAccessible::Name), u"Delete row"_s);
        kv::toggle(*e.view, 0);
        QVERIFY(cells->cellAt(0, 0)->state().checked);
    }

    // A row the program replaces when sending (the body's length and framing) says so in
    // its value cell, to the eye, the pointer and assistive technology; typing the key in
    // brings the hint at once.
    void headersTheProgramOwnsAreHinted() {
        Editor e(u"headers"_s, OrderedMap{{u"Content-Length"_s, u"100"_s}, {u"X-A"_s, u"1"_s}});
        const KeyValueModel& m = kv::model(*e.view);
        const auto valueCell = [&](int row) { return m.index(row, m.columnNamed(u"Value"_s)); };
        QCOMPARE(valueCell(0).data(KeyValueModel::kHintRole).toString(), u"set when sent"_s);
        QVERIFY(valueCell(0).data(Qt::ToolTipRole).toString().contains(u"true length"));
        QVERIFY(valueCell(0).data(Qt::AccessibleDescriptionRole).toString().contains(u"Replaced"));
        QVERIFY(valueCell(1).data(KeyValueModel::kHintRole).isNull());
        QLineEdit* key = e.key(1);
        key->selectAll();
        QTest::keyClicks(key, u"transfer-encoding"_s);
        QCOMPARE(valueCell(1).data(KeyValueModel::kHintRole).toString(), u"set when sent"_s);

        Editor params(u"params"_s, OrderedMap{{u"Content-Length"_s, u"1"_s}});
        const KeyValueModel& pm = kv::model(*params.view);
        QVERIFY(pm.index(0, 2).data(KeyValueModel::kHintRole).isNull());
    }

    // Twenty thousand headers are one table: no widget for a row, and an edit in the last
    // row goes through without rebuilding the rows.
    void thousandsOfRows() {
        QList<OrderedMap::Entry> entries;
        for (int i = 0; i < 20000; ++i)
            entries.append({u"X-Header-%1"_s.arg(i), u"value %1"_s.arg(i)});
        Editor e(u"headers"_s, OrderedMap::fromEntries(entries));
        QCOMPARE(kv::rowCount(*e.view), 20000);
        QVERIFY(e.view->findChildren<QLineEdit*>().size() <= 1);
        KeyValueTable* table = kv::table(*e.view);
        table->scrollToBottom();
        QLineEdit* last = kv::field(*e.view, 19999, u"Value"_s);
        QVERIFY(last);
        QTest::keyClicks(last, u"!"_s);
        QCOMPARE(e.map().entries().last().second, u"value 19999!"_s);
        QCOMPARE(e.map().size(), 20000);
        QCOMPARE(QApplication::focusWidget(), last);
    }
};

QTEST_MAIN(TestKeyValueEditors)
#include "test_key_value_editors.moc"
