#include "editor_fixture.h"
#include "widgets/editor/params_editor.h"
#include "widgets/editor/request_tabs.h"

#include <QLabel>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The twin editors differ in the map they edit, the add button and the empty look.
struct Kind {
    std::function<QWidget*(RequestProvider&)> make;
    std::function<OrderedMap(const RequestProvider&)> read;
    std::function<void(RequestProvider&, const OrderedMap&)> write;
    QString addLabel;
    QString emptyText;  // empty: no text at all
};

Kind kindNamed(const QString& name) {
    if (name == u"params"_s)
        return {[](RequestProvider& p) { return new ParamsEditor(p); },
                [](const RequestProvider& p) { return p.request().params; },
                [](RequestProvider& p, const OrderedMap& m) { p.updateParams(m); }, u"Add Param"_s,
                u"No query parameters. Click \"Add Param\" to add one."_s};
    return {[](RequestProvider& p) { return new HeadersEditor(p); },
            [](const RequestProvider& p) { return p.request().headers; },
            [](RequestProvider& p, const OrderedMap& m) { p.updateHeaders(m); }, u"Add Header"_s,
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
    QList<QLineEdit*> keys() const { return visibleNamed<QLineEdit>(*view, u"Key"_s); }
    QList<QLineEdit*> values() const { return visibleNamed<QLineEdit>(*view, u"Value"_s); }
    QStringList rows() const {
        QStringList out;
        const auto k = keys();
        const auto v = values();
        for (qsizetype i = 0; i < k.size(); ++i) out << k.at(i)->text() + u"="_s + v.at(i)->text();
        return out;
    }
    void add() {
        QTest::mouseClick(visibleNamed<QAbstractButton>(*view, kind.addLabel).value(0),
                          Qt::LeftButton);
    }
    void deleteRow(int i) {
        QTest::mouseClick(visibleNamed<QAbstractButton>(*view, u"Delete row"_s).value(i),
                          Qt::LeftButton);
    }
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

        // Keys are kept as typed, case included; typing never replaces the row's fields.
        QLineEdit* key = e.keys().at(0);
        QLineEdit* value = e.values().at(0);
        QTest::keyClicks(key, u"X"_s);
        QCOMPARE(e.map(), (OrderedMap{{u"X"_s, u""_s}}));
        QTest::keyClicks(value, u"1"_s);
        QCOMPARE(e.map(), (OrderedMap{{u"X"_s, u"1"_s}}));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(e.keys(), QList<QLineEdit*>{key});
        QCOMPARE(e.values(), QList<QLineEdit*>{value});
    }

    // A repeated key takes the later value at the place of its first occurrence.
    void duplicateKeys_data() { bothKinds(); }
    void duplicateKeys() {
        QFETCH(QString, kind);
        Editor e(kind);
        e.add();
        e.add();
        e.add();
        QTest::keyClicks(e.keys().at(0), u"a"_s);
        QTest::keyClicks(e.values().at(0), u"1"_s);
        QTest::keyClicks(e.keys().at(1), u"b"_s);
        QTest::keyClicks(e.keys().at(2), u"a"_s);
        QTest::keyClicks(e.values().at(2), u"2"_s);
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
        QTest::keyClick(e.keys().at(0), Qt::Key_End);
        QTest::keyClick(e.keys().at(0), Qt::Key_Backspace);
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

        QSignalSpy changes(e.ws.provider.get(), &RequestProvider::changed);
        e.ws.p().setActiveTab(first);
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
        QTest::keyClicks(e.values().at(0), u"0"_s);
        QCOMPARE(e.map(), (OrderedMap{{u"new"_s, u"20"_s}}));
    }
};

QTEST_MAIN(TestKeyValueEditors)
#include "test_key_value_editors.moc"
