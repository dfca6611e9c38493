#include "editor_fixture.h"
#include "key_value_fixture.h"
#include "models/sample_endpoints.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/editor/path_variables_editor.h"
#include "widgets/editor/request_tabs.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

struct Tabs {
    support::Workspace ws;
    // Bound to the provider inside ws, so it has to stay declared after ws: members are built in
    // order of declaration and destroyed in reverse.
    RequestTabs tabs{ws.p()};

    Tabs() { QVERIFY(showView(tabs)); }
    // Buttons are found by object name, title plus "Tab": "Body" gives "BodyTab". An unknown title
    // gives null.
    QAbstractButton* tab(const QString& title) {
        return tabs.findChild<QAbstractButton*>(title + u"Tab"_s);
    }
    void open(const QString& title) { QTest::mouseClick(tab(title), Qt::LeftButton); }
    QPlainTextEdit* body() { return tabs.findChild<QPlainTextEdit*>(u"bodyField"_s); }
    FlatComboBox* contentType() { return tabs.findChild<FlatComboBox*>(u"contentTypeSelector"_s); }
    QLabel* count() { return tabs.findChild<QLabel*>(u"paramsCount"_s); }
    QString shownPage() {
        return tabs.findChild<QStackedWidget*>()->currentWidget()->accessibleName();
    }
};

RequestModel withBody(const QString& url, const QString& body) {
    RequestModel r;
    r.url = url;
    r.body = body;
    return r;
}

}  // namespace

class TestRequestTabs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newTabLook() {
        Tabs t;
        QCOMPARE(t.shownPage(), u"Params"_s);
        QVERIFY(t.tab(u"Params"_s)->isChecked());
        QVERIFY(!t.count()->isVisible());
        t.open(u"Body"_s);
        QCOMPARE(t.shownPage(), u"Body"_s);
        QVERIFY(t.body()->toPlainText().isEmpty());
        QCOMPARE(t.body()->placeholderText(), u"Enter request body..."_s);
        QCOMPARE(t.contentType()->currentText(), u"JSON (application/json)"_s);
        QStringList entries;
        for (int i = 0; i < t.contentType()->count(); ++i) entries << t.contentType()->itemText(i);
        QCOMPARE(entries, (QStringList{u"JSON (application/json)"_s, u"Text (text/plain)"_s,
                                       u"XML (application/xml)"_s, u"HTML (text/html)"_s,
                                       u"JavaScript (application/javascript)"_s,
                                       u"Form URL Encoded (application/x-www-form-urlencoded)"_s,
                                       u"Multipart Form (multipart/form-data)"_s, u"Binary File"_s,
                                       u"GraphQL"_s}));
        // "Consolas" 13 where installed, the system's fixed-width font otherwise. Which
        // family the font engine then matches is the machine's business (some monospace
        // fonts report themselves as proportional): the check is on the family chosen.
        const bool hasConsolas =
            QFontDatabase::families().contains(u"Consolas"_s, Qt::CaseInsensitive);
        const QString chosen = hasConsolas
                                   ? u"Consolas"_s
                                   : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        QCOMPARE(t.body()->font().family(), chosen);
        QCOMPARE(QFontInfo(t.body()->font()).pixelSize(), 13);
    }

    void typingBodyWritesEveryKeystroke() {
        Tabs t;
        t.open(u"Body"_s);
        QSignalSpy changes(t.ws.provider.get(), &RequestProvider::changed);
        const QStringList seen = typeAndRecord(t.body(), u"{}"_s, t.ws.p(), [](RequestProvider& p) {
            // "-" stands for a request with no body at all, which would otherwise look like an
            // empty one.
            return p.request().body.value_or(u"-"_s);
        });
        // One snapshot per key: "{" after the first and "{}" after the second. Writing only when
        // the field loses focus would fail here.
        QCOMPARE(seen, (QStringList{u"{"_s, u"{}"_s}));
        QCOMPARE(changes.count(), 2);
    }

    // What was stored comes back exactly after an edit: the keystroke at the end is the
    // only difference, whatever the body holds.
    void bodyRoundTripsExactly_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("typed");
        // QPlainTextEdit::toPlainText() turns U+00A0 into an ordinary blank, so a body read back
        // that way would fail this row.
        QTest::newRow("no-break space") << u"a\u00A0b"_s << u"a\u00A0bx"_s;
        // toPlainText() returns U+2028 as a line feed, which would put a raw line break inside the
        // string.
        QTest::newRow("U+2028 inside a JSON string")
            << u"{\"s\": \"a\u2028b\"}"_s << u"{\"s\": \"a\u2028b\"}x"_s;
        QTest::newRow("CR LF line ends, and a new line typed")
            << u"GET\r\nHost: x\r\n"_s << u"GET\r\nHost: x\r\nx"_s;
        // The document keeps one kind of block break, so the three kinds of line end can't be
        // recovered from its text alone.
        QTest::newRow("mixed line ends") << u"a\r\nb\nc\rd"_s << u"a\r\nb\nc\rdx"_s;
        QTest::newRow("trailing line feed") << u"a\n"_s << u"a\nx"_s;
        QTest::newRow("tabs and blanks") << u"\t a  \t"_s << u"\t a  \tx"_s;
    }
    void bodyRoundTripsExactly() {
        QFETCH(QString, body);
        QFETCH(QString, typed);
        Tabs t;
        t.ws.p().loadSample(withBody(u"u"_s, body));
        t.open(u"Body"_s);
        t.body()->setFocus();
        t.body()->moveCursor(QTextCursor::End);
        QTest::keyClick(t.body(), Qt::Key_X);
        QCOMPARE(t.ws.p().request().body, std::optional<QString>(typed));
        // Enter in a CR LF body adds a CR LF line.
        if (body.contains(u"\r\n"_s) && !body.contains(u"c\rd"_s)) {
            // The condition keeps this to the pure CR LF row; the mixed row also contains CR LF
            // and is excluded by its lone CR.
            QTest::keyClick(t.body(), Qt::Key_Return);
            QCOMPARE(t.ws.p().request().body, std::optional<QString>(typed + u"\r\n"_s));
        }
    }

    // Changes to other fields leave the body field, its caret and its selection alone.
    void otherChangesKeepTheBodyCaret() {
        Tabs t;
        // The no-break space and the CR LF ends make the field's plain text differ from the stored
        // body. A view that compared the two to decide on reloading would reset the text here and
        // lose the caret.
        t.ws.p().loadSample(withBody(u"u"_s, u"line one\u00A0\r\nline two\r\n"_s));
        t.open(u"Body"_s);
        QTextCursor cursor = t.body()->textCursor();
        // Sets anchor and position together; the next call moves the position alone, which selects
        // characters 5 to 7, "one".
        cursor.setPosition(5);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        t.body()->setTextCursor(cursor);
        t.ws.p().updateUrl(u"https://example.com"_s);
        t.ws.p().updateMethod(u"POST"_s);
        t.ws.p().updateHeaders(OrderedMap{{u"h"_s, u"v"_s}});
        QCOMPARE(t.body()->textCursor().anchor(), 5);
        QCOMPARE(t.body()->textCursor().position(), 8);
    }

    void switchingTabsShowsEachBodyWithoutWritingBack() {
        Tabs t;
        t.ws.p().loadSample(withBody(u"a"_s, u"body A"_s));
        const QString a = t.ws.p().activeTabId();
        t.ws.addTab(withBody(u"b"_s, u"body B"_s));
        t.open(u"Body"_s);
        QCOMPARE(t.body()->toPlainText(), u"body B"_s);

        QSignalSpy changes(t.ws.provider.get(), &RequestProvider::changed);
        t.ws.p().setActiveTab(a);
        // The one signal is the switch itself. Filling the field must not count as typing, or body
        // A would be written back with a second signal.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(t.body()->toPlainText(), u"body A"_s);
        QVERIFY(!t.body()->textCursor().hasSelection());
        QCOMPARE(t.shownPage(), u"Body"_s);  // the editor tab belongs to the view
        // Tab 1 is the one just left; refilling the shared field must not have touched its body.
        QCOMPARE(t.ws.p().tabs().at(1).request.body, std::optional<QString>(u"body B"_s));
    }

    void contentTypeSticksToItsTab() {
        Tabs t;
        t.open(u"Body"_s);
        t.contentType()->setFocus();
        QTest::keyClick(t.contentType(), Qt::Key_Down);
        QTest::keyClick(t.contentType(), Qt::Key_Down);
        QCOMPARE(t.ws.p().request().bodyContentType, u"application/xml"_s);
        const QString a = t.ws.p().activeTabId();
        t.ws.p().addNewTab();
        QCOMPARE(t.contentType()->currentText(), u"JSON (application/json)"_s);
        t.ws.p().setActiveTab(a);
        QCOMPARE(t.contentType()->currentText(), u"XML (application/xml)"_s);

        // A stored value outside the five is shown as it is.
        t.ws.p().updateBodyContentType(u"application/x-custom"_s);
        // With no entry selected a combo box shows its placeholder, which is how the stored value
        // stays readable.
        QCOMPARE(t.contentType()->currentIndex(), -1);
        QCOMPARE(t.contentType()->placeholderText(), u"application/x-custom"_s);
    }

    // A sample loaded into the same tab empties the body and selects JSON again.
    void sampleReloadsBodyPane() {
        Tabs t;
        t.open(u"Body"_s);
        QTest::keyClicks(t.body(), u"{\"x\": 1}"_s);
        t.ws.p().updateBodyContentType(u"text/plain"_s);
        // The active tab stays the same, so a view that reloaded only on a tab switch would keep
        // the old text.
        t.ws.p().loadSample(samples::request(samples::Endpoint::weather));
        QVERIFY(t.body()->toPlainText().isEmpty());
        QCOMPARE(t.contentType()->currentText(), u"JSON (application/json)"_s);
    }

    // The count follows the entries written from the Params page.
    void paramsCount() {
        Tabs t;
        auto* add = visibleNamed<QAbstractButton>(t.tabs, u"Add Param"_s).value(0);
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(!t.count()->isVisible());
        QCOMPARE(kv::rowCount(t.tabs), 2);
        QTest::keyClicks(kv::field(t.tabs, 0, u"Key"_s), u"a"_s);
        QTest::keyClicks(kv::field(t.tabs, 1, u"Key"_s), u"b"_s);
        QVERIFY(t.count()->isVisible());
        QCOMPARE(t.count()->text(), u"2"_s);

        for (int i = 0; i < 2; ++i) kv::deleteRow(t.tabs, 0);
        QVERIFY(!t.count()->isVisible());
        QVERIFY(t.ws.p().request().params.isEmpty());
    }

    // Showing the Params page again rebuilds its rows from the request: a row that added
    // nothing to the map is gone.
    void pageShownAgainReloads() {
        Tabs t;
        t.ws.p().updateParams(OrderedMap{{u"q"_s, u"1"_s}});
        QCOMPARE(kv::rowCount(t.tabs), 1);
        QTest::mouseClick(visibleNamed<QAbstractButton>(t.tabs, u"Add Param"_s).value(0),
                          Qt::LeftButton);
        QCOMPARE(kv::rowCount(t.tabs), 2);

        QSignalSpy changes(t.ws.provider.get(), &RequestProvider::changed);
        t.open(u"Headers"_s);
        t.open(u"Params"_s);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(kv::rows(t.tabs), QStringList{u"q=1"_s});
    }

    // The URL's ":name" segments are the rows; a value typed is kept by name, follows the
    // URL as it is edited, and the table goes when the path has none.
    void pathVariablesFollowTheUrl() {
        Tabs t;
        // Nothing is made for a path without variables.
        QVERIFY(!t.tabs.findChild<PathVariablesEditor*>());
        t.ws.p().updateUrl(u"http://h:8080/users/:id/posts/:post"_s);
        PathVariablesEditor* editor = t.tabs.findChild<PathVariablesEditor*>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(kv::rows(*editor), (QStringList{u"id="_s, u"post="_s}));
        // The name is the URL's: it opens no field, and Delete leaves the row.
        QVERIFY(!kv::field(*editor, 0, u"Key"_s));
        QTest::keyClick(kv::table(*editor), Qt::Key_Delete);
        QCOMPARE(kv::rowCount(*editor), 2);
        QLineEdit* value = kv::field(*editor, 0, u"Value"_s);
        QVERIFY(value);
        QTest::keyClicks(value, u"{{uid}}"_s);
        QCOMPARE(t.ws.p().request().pathVariables,
                 (OrderedMap{{u"id"_s, u"{{uid}}"_s}, {u"post"_s, QString()}}));
        t.ws.p().updateUrl(u"http://h:8080/users/:id"_s);
        QTRY_COMPARE(kv::rows(*editor), QStringList{u"id={{uid}}"_s});
        t.ws.p().updateUrl(u"http://h:8080/users"_s);
        QTRY_VERIFY(!editor->isVisible());
        QVERIFY(!t.tabs.findChild<QLabel*>(u"pathVariablesTitle"_s)->isVisible());
    }
};

QTEST_MAIN(TestRequestTabs)
#include "test_request_tabs.moc"
