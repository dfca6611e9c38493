// The body editors of the kinds beyond typed text, driven as a user drives them (the
// Content Type selector, keys, the file dialog), each followed by a send to the loopback
// server to see that what was entered is what goes out.
#include "editor_fixture.h"
#include "key_value_fixture.h"
#include "support/loopback_server.h"
#include "support/test_data.h"
#include "support/workspace.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/editor/request_panel.h"
#include "widgets/editor/request_tabs.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a shown set of request tabs over its own workspace, a local server and a folder
// for files. The constructor opens a tab with a POST to the server's "/in" and clicks the Body
// tab, so a test can start by picking a content type. The workspace comes first because the tabs
// refer to its provider.
struct Body {
    support::Workspace ws;
    RequestTabs tabs{ws.p()};
    LoopbackServer server;
    QTemporaryDir files;

    Body() {
        server.setDefaultHandler([](const RecordedRequest&) { return Reply::text(200, "ok"); });
        RequestModel r;
        r.url = server.url("/in");
        r.method = u"POST"_s;
        ws.addTab(r);
        QVERIFY(showView(tabs, QSize(1000, 600)));
        QTest::mouseClick(tabs.findChild<QAbstractButton*>(u"BodyTab"_s), Qt::LeftButton);
    }
    // Chooses the entry by its shown text. In Qt, setCurrentIndex() does not emit activated, which
    // is kept for choices made by the user, so the signal is emitted by hand; without it, code
    // that listens for a user's choice would not run. A text not in the list gives -1 and fails
    // the check.
    void pick(const QString& entry) {
        auto* selector = tabs.findChild<FlatComboBox*>(u"contentTypeSelector"_s);
        const int index = selector->findText(entry);
        QVERIFY(index >= 0);
        selector->setCurrentIndex(index);
        Q_EMIT selector->activated(index);
    }
    // The last visible match, which is the one created last: after two clicks on "Add Part", "Part
    // name" means the field of the second row. Gives null when nothing visible has the name, so a
    // caller that may find none must check first.
    template <typename T>
    T* named(const QString& name) {
        const QList<T*> found = visibleNamed<T>(tabs, name);
        return found.isEmpty() ? nullptr : found.last();
    }
    // Writes a file that lives as long as the fixture and returns its path, or an empty string
    // when it cannot be opened. The bytes are flushed when f closes at the end of the function, so
    // the caller can use the file at once.
    QString file(const QString& name, const QByteArray& bytes) {
        QFile f(files.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(bytes);
        return f.fileName();
    }
    // Answers the open file dialog with `path`, as a user picking it would.
    static bool answerDialog(const QString& path, const QString& name = u"chooseFileDialog"_s) {
        QFileDialog* dialog = nullptr;
        // The dialog may appear only after the click has been handled, so the event loop runs
        // until a visible top-level widget with this object name turns up. The cast gives null for
        // anything that is not a QFileDialog, which keeps the wait going until it times out.
        if (!QTest::qWaitFor([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == name && w->isVisible())
                        dialog = qobject_cast<QFileDialog*>(w);
                return dialog != nullptr;
            }))
            return false;
        dialog->selectFile(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    }
    // Earlier requests are cleared first, so what comes back can only belong to this send. When
    // the program refuses to send, or loading has not ended after 20 seconds, the result has an
    // empty method, which the tests below read as nothing sent.
    RecordedRequest send() {
        server.clearRequests();
        ws.p().sendRequest();
        if (!QTest::qWaitFor([&] { return !ws.p().isLoading(); }, 20000)) return {};
        return server.lastRequest();
    }
};

}  // namespace

class TestBodyEditors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formFieldsFromTheKeyboard() {
        Body b;
        b.pick(u"Form URL Encoded (application/x-www-form-urlencoded)"_s);
        QCOMPARE(b.ws.p().request().bodyKind, u"form"_s);
        QCOMPARE(b.ws.p().request().bodyContentType, u"application/x-www-form-urlencoded"_s);
        auto* editor = b.tabs.findChild<QWidget*>(u"formFieldsEditor"_s);
        QVERIFY(editor && editor->isVisible());
        auto* add = b.named<QPushButton>(u"Add Field"_s);
        QVERIFY(add);
        for (const auto& [key, value] :
             {std::pair(u"user name"_s, u"ann & bob"_s), std::pair(u"off"_s, u"1"_s)}) {
            QTest::mouseClick(add, Qt::LeftButton);
            // A new row goes to the end, so its index is the count less one: 0 for "user name", 1
            // for "off".
            const int row = kv::rowCount(*editor) - 1;
            QTest::keyClicks(kv::field(*editor, row, u"Key"_s), key);
            QTest::keyClicks(kv::field(*editor, row, u"Value"_s), value);
        }
        kv::clickCell(*editor, 1, u"Enabled"_s);
        QCOMPARE(kv::rows(*editor), (QStringList{u"user name=ann & bob"_s, u"-off=1"_s}));
        QCOMPARE(b.ws.p().request().formFields,
                 (OrderedMap{{u"user name"_s, u"ann & bob"_s}, {u"off"_s, u"1"_s}}));
        // The switched-off field stays in formFields with its value; only its name in this second
        // list marks it.
        QCOMPARE(b.ws.p().request().disabledFormFields, QStringList{u"off"_s});
        // In form encoding a space becomes "+" and "&" becomes "%26", so "ann & bob" goes out as
        // "ann+%26+bob" and cannot be taken for a second field.
        const RecordedRequest got = b.send();
        QCOMPARE(got.body, "user+name=ann+%26+bob");  // the row switched off is not sent
        QCOMPARE(got.header("content-type"), "application/x-www-form-urlencoded");

        // Back to JSON: the typed body is sent again, the fields are kept for later.
        b.pick(u"JSON (application/json)"_s);
        QCOMPARE(b.ws.p().request().bodyKind, QString());
        QCOMPARE(b.ws.p().request().formFields.size(), 2);
        QVERIFY(b.tabs.findChild<QPlainTextEdit*>(u"bodyField"_s)->isVisible());
    }

    void multipartTextAndFileParts() {
        Body b;
        const QString path = b.file(u"notes.txt"_s, "line one\r\nline two\n");
        b.pick(u"Multipart Form (multipart/form-data)"_s);
        QTest::mouseClick(b.named<QPushButton>(u"Add Part"_s), Qt::LeftButton);
        QTest::keyClicks(b.named<QLineEdit>(u"Part name"_s), u"title"_s);
        QTest::keyClicks(b.named<QLineEdit>(u"Part value"_s), u"Hello"_s);
        QTest::mouseClick(b.named<QPushButton>(u"Add Part"_s), Qt::LeftButton);
        // Both rows now have a field with this name; named() gives the newer one, so the first
        // part stays as typed.
        QTest::keyClicks(b.named<QLineEdit>(u"Part name"_s), u"doc"_s);
        auto* kind = b.named<QComboBox>(u"Part kind"_s);
        // Entry 1 makes the part a file. As in pick(), the signal is sent by hand, and only then
        // is the file button expected to show.
        kind->setCurrentIndex(1);
        Q_EMIT kind->activated(1);
        auto* choose = b.named<QToolButton>(u"Choose file for the part"_s);
        QVERIFY(choose);
        QTest::mouseClick(choose, Qt::LeftButton);
        QVERIFY(Body::answerDialog(path));
        QTRY_COMPARE(b.ws.p().request().multipartParts.size(), 2);
        const MultipartParts parts = b.ws.p().request().multipartParts;
        QCOMPARE(parts.at(0), (MultipartPart{.name = u"title"_s, .value = u"Hello"_s}));
        QCOMPARE(parts.at(1).name, u"doc"_s);
        QVERIFY(parts.at(1).isFile);
        QCOMPARE(parts.at(1).value, path);

        RecordedRequest got = b.send();
        QVERIFY(got.header("content-type").value_or("").startsWith("multipart/form-data"));
        QVERIFY(got.body.contains("name=\"title\"\r\n\r\nHello\r\n"));
        // The file must arrive byte for byte: its CRLF after "line one" and bare LF after "line
        // two" both stay, and the last CRLF belongs to the multipart format, not to the file.
        QVERIFY(
            got.body.contains("filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\n"
                              "line one\r\nline two\n\r\n"));

        // Switched off: kept in the table, not sent.
        auto* enabled = visibleNamed<QCheckBox>(b.tabs, u"Enabled"_s).value(1);
        QVERIFY(enabled && enabled->isChecked());
        enabled->click();
        QVERIFY(!b.ws.p().request().multipartParts.at(1).enabled);
        got = b.send();
        QVERIFY(!got.body.contains("notes.txt"));
        QVERIFY(got.body.contains("Hello"));
    }

    void binaryFileChosenAndTyped() {
        Body b;
        // 100,000 bytes of 0x7f do not form a PNG image, so the type guessed below follows from
        // the file name.
        const QByteArray bytes(100'000, '\x7f');
        const QString path = b.file(u"picture.png"_s, bytes);
        b.pick(u"Binary File"_s);
        QCOMPARE(b.ws.p().request().bodyKind, u"file"_s);
        QCOMPARE(b.named<QLabel>(u"Body file: No file chosen"_s)->text(), u"No file chosen"_s);
        QTest::mouseClick(b.named<QPushButton>(u"Choose file"_s), Qt::LeftButton);
        QVERIFY(Body::answerDialog(path));
        QTRY_COMPARE(b.ws.p().request().bodyFile, std::optional(path));
        QCOMPARE(b.ws.p().request().bodyContentType, u"image/png"_s);  // guessed
        auto* type = b.named<QLineEdit>(u"File content type"_s);
        QCOMPARE(type->text(), u"image/png"_s);
        type->selectAll();
        QTest::keyClicks(type, u"application/x-thing"_s);
        QCOMPARE(b.ws.p().request().bodyContentType, u"application/x-thing"_s);
        const RecordedRequest got = b.send();
        QVERIFY(got.body == bytes);
        QCOMPARE(got.header("content-type"), "application/x-thing");

        // Gone from disk: refused before anything is sent, and said so.
        QVERIFY(QFile::remove(path));
        const RecordedRequest none = b.send();
        QVERIFY(none.method.isEmpty());
        QCOMPARE(b.ws.p().response()->bodyText(), u"Error: File not found: "_s + path);
    }

    // Checks both sides of one rule: variables that do not parse are marked in the editor and stop
    // the send, and once corrected they go out with the query.
    void graphqlVariablesMarkedAndRefused() {
        Body b;
        b.pick(u"GraphQL"_s);
        QCOMPARE(b.ws.p().request().bodyContentType, u"application/json"_s);
        auto* query = b.named<QPlainTextEdit>(u"GraphQL query"_s);
        auto* variables = b.named<QPlainTextEdit>(u"GraphQL variables"_s);
        QVERIFY(query && variables);
        QTest::keyClicks(query, u"{ me { id } }"_s);
        QTest::keyClicks(variables, u"{\"a\": }"_s);
        auto* error = b.tabs.findChild<QLabel*>(u"graphqlVariablesError"_s);
        QVERIFY(error->isVisible());
        QVERIFY2(error->text().contains(u"not valid JSON"_s), qPrintable(error->text()));
        QCOMPARE(variables->accessibleDescription(), error->text());
        const RecordedRequest none = b.send();
        QVERIFY(none.method.isEmpty());
        QVERIFY(b.ws.p().response()->bodyText().startsWith(u"Error: GraphQL: Variables are not"_s));

        variables->selectAll();
        QTest::keyClicks(variables, u"{\"a\": 1}"_s);
        QVERIFY(!error->isVisible());
        QTest::keyClicks(b.named<QLineEdit>(u"Operation name"_s), u"Me"_s);
        const RecordedRequest got = b.send();
        // The variables are nested as an object, not sent as a quoted string, and the comparison
        // also fixes the order of the three keys.
        QCOMPARE(got.body, R"({"query":"{ me { id } }","variables":{"a":1},"operationName":"Me"})");
    }

    // "Fetch Schema" asks the URL's server; then the query editor offers the fields of the
    // selection being typed in, and Return takes the one chosen.
    void graphqlSchemaCompletes() {
        Body b;
        QFile schema(support::testData(u"graphql/schema.json"_s));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        const QByteArray answer = schema.readAll();
        b.server.route("/graphql",
                       [answer](const RecordedRequest&) { return Reply::json(200, answer); });
        b.ws.p().updateUrl(b.server.url("/graphql"));
        b.pick(u"GraphQL"_s);
        auto* fetch = b.named<QPushButton>(u"Fetch Schema"_s);
        auto* state = b.tabs.findChild<QLabel*>(u"graphqlSchemaState"_s);
        QVERIFY(fetch && state);
        QTest::mouseClick(fetch, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), u"Schema: 7 types"_s, 20000);
        QCOMPARE(fetch->accessibleDescription(), state->text());
        QVERIFY(b.ws.p().history().isEmpty());  // a fetch is no exchange of the user's

        auto* query = b.named<QPlainTextEdit>(u"GraphQL query"_s);
        query->setFocus();
        QTest::keyClicks(query, u"{ users { na"_s);
        QCompleter* completer = query->findChild<QCompleter*>();
        QVERIFY(completer);
        QTRY_VERIFY(completer->popup()->isVisible());
        QCOMPARE(completer->popup()->model()->rowCount(), 1);
        // The key goes to the popup, which holds the keyboard while open. The completion replaces
        // the typed "na" and adds no line break.
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QCOMPARE(query->toPlainText(), u"{ users { name"_s);
        QVERIFY(!completer->popup()->isVisible());
        QCOMPARE(b.ws.p().request().graphqlQuery, u"{ users { name"_s);
        // Ctrl+Space lists all there is at the caret.
        QTest::keyClicks(query, u" "_s);
        // After the space no part of a name is typed, so nothing is filtered out.
        QTest::keyClick(query, Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY(completer->popup()->isVisible());
        QCOMPARE(completer->popup()->model()->rowCount(), 4);  // id, name, posts, __typename
        QTest::keyClick(completer->popup(), Qt::Key_Escape);
        QVERIFY(!completer->popup()->isVisible());
        QCOMPARE(query->toPlainText(), u"{ users { name "_s);

        // Another URL has no schema yet; a server that refuses says why.
        b.ws.p().updateUrl(b.server.url("/nothing"));
        QTRY_COMPARE(state->text(), QString());
        // No route is set for "/nothing", so the default handler answers with a plain "ok", which
        // holds no schema.
        QTest::mouseClick(fetch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(state->text().startsWith(u"Schema not fetched: "_s), 20000);
    }

    // Beside Send: the body goes to the chosen file, the viewer says where; the limit on
    // bodies held in memory does not apply.
    void sendAndSaveToFile() {
        Body b;
        b.server.route("/big", [](const RecordedRequest&) { return Reply::generated(3'000'000); });
        b.ws.p().updateUrl(b.server.url("/big"));
        b.ws.p().updateMethod(u"GET"_s);
        // 100 << 20 is 104,857,600, well above the 3,000,000 bytes of the answer, so the plain
        // Send at the end can hold it whole.
        b.ws.p().setResponseLimit(qint64(100) << 20);
        RequestPanel panel(b.ws.p(), b.ws.p().environments());
        QVERIFY(showView(panel, QSize(1000, 120)));
        auto* button = panel.findChild<QToolButton*>(u"sendAndSaveButton"_s);
        QVERIFY(button);
        QCOMPARE(button->accessibleName(), u"Send and Save to File\u2026"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        const QString target = b.files.filePath(u"big.bin"_s);
        QVERIFY(Body::answerDialog(target, u"saveToFileDialog"_s));
        // isLoading() is also false before the send begins, so a response is required too;
        // otherwise the wait could end at once.
        QTRY_VERIFY_WITH_TIMEOUT(b.ws.p().response().has_value() && !b.ws.p().isLoading(), 20000);
        QCOMPARE(b.ws.p().response()->statusCode, 200);
        QCOMPARE(b.ws.p().response()->bodyText(), u"Saved to "_s + target + u" (3000000 bytes)"_s);
        QCOMPARE(QFileInfo(target).size(), qint64(3'000'000));
        // The next plain Send holds the body as before.
        b.ws.p().sendRequest();
        QTRY_VERIFY_WITH_TIMEOUT(!b.ws.p().isLoading(), 20000);
        // The full size shows that this is the new answer held in memory and not the saved one.
        QCOMPARE(b.ws.p().response()->body.size(), 3'000'000);
    }
};

QTEST_MAIN(TestBodyEditors)
#include "test_body_editors.moc"
