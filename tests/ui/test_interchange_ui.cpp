// Interchange as the user meets it: a curl command pasted into the URL field (every way
// of pasting) replaces the tab's request and Undo brings the old text back; the Import
// cURL dialog; Copy as cURL with and without secrets; a collection file imported with
// its report, a damaged one changing nothing.
#include "editor_fixture.h"
#include "models/folder_settings.h"
#include "models/request_auth.h"
#include "providers/environment_provider.h"
#include "support/loopback_server.h"
#include "support/test_data.h"
#include "widgets/editor/environments_dialog.h"
#include "widgets/editor/request_panel.h"
#include "widgets/editor/url_field.h"
#include "widgets/interchange/curl_import_dialog.h"
#include "widgets/interchange/import_notice.h"
#include "widgets/interchange/import_report_dialog.h"
#include "widgets/interchange/interchange_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Drives the real request panel and dialogs with synthetic keys, clicks and clipboard text, then
// compares the workspace before and after. Each test builds its own `Window`, so requests, folders
// and environments start afresh; the clipboard and the question handlers in `interchange_actions`
// are process-wide and outlive a test. Those handlers stand in for the user's answers and must be
// set before the action that may ask. File imports report through a callback, so the tests spin
// the event loop until it has run and look for the report or warning afterwards.
const QString kCommand =
    u"curl 'https://api.example.com/items' -X PUT -H 'X-Key: 1' --data-raw '{\"a\":1}' "
    "--compressed"_s;

// Member order matters: members are destroyed in reverse, so `window`, and with it the child
// `panel`, goes before `ws`, whose providers the panel was given.
struct Window {
    support::Workspace ws;
    QWidget window;
    RequestPanel* panel = new RequestPanel(ws.p(), ws.p().environments(), &window);
    Window() {
        window.resize(1000, 400);
        panel->resize(1000, 120);
        QVERIFY(showView(window, QSize(1000, 400)));
    }
    UrlField* url() { return panel->findChild<UrlField*>(u"urlField"_s); }
    // Searched from the window, not the panel, and looked up anew on each call. It is null while
    // no notice exists, which the plain-text paste test relies on.
    ImportNotice* notice() { return window.findChild<ImportNotice*>(u"importNotice"_s); }
};

// The dialogs under test are opened by the code being tested, so no pointer to them is handed
// back. Callers cast the result, and a null cast means that the expected dialog is not the active
// one.
QWidget* modal() {
    return QApplication::activeModalWidget();
}

}  // namespace

// Qt Test calls a function once per row of the `_data` slot with the same name, and runs `cleanup`
// after each call. A failed check returns from the enclosing function, so later lines may rely on
// the earlier ones having held.
class TestInterchangeUi final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Several tests install a handler that captures locals by reference. Resetting it here also
    // covers a test that returned early on a failed check, so no later test can call into a dead
    // stack frame.
    void cleanup() { interchange_actions::setSecretsQuestion({}); }

    void pastedCommandReplacesTheRequest_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+V") << u"ctrl+v"_s;
        QTest::newRow("Shift+Insert") << u"shift+insert"_s;
        QTest::newRow("context menu Paste") << u"menu"_s;
    }
    // The three ways of pasting must end in the same state, so only the input step branches and
    // the checks after it are shared.
    void pastedCommandReplacesTheRequest() {
        Window t;
        const QString before = t.url()->text();
        QApplication::clipboard()->setText(kCommand);
        t.url()->setFocus();
        QFETCH(QString, how);
        if (how == u"ctrl+v") {
            QTest::keyClick(t.url(), Qt::Key_V, Qt::ControlModifier);
        } else if (how == u"shift+insert") {
            QTest::keyClick(t.url(), Qt::Key_Insert, Qt::ShiftModifier);
        } else {
            // The event needs both positions: the local one for the widget and the matching global
            // one, where a menu would open.
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    t.url()->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(t.url(), &event);
            QMenu* menu = nullptr;
            // The assignment sits inside the retried condition, so `menu` is looked up again on
            // each pass until a popup that really is a `QMenu` is open. The extra parentheses mark
            // the assignment as intended.
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
            // Found by object name, not by its text, so the check does not depend on the wording
            // or translation of the menu entry.
            QAction* paste = menu->findChild<QAction*>(u"edit-paste"_s);
            QVERIFY(paste);
            menu->close();
            paste->trigger();
        }
        // Read off the UI thread, then in place.
        QTRY_COMPARE(t.ws.p().request().method, u"PUT"_s);
        // The shell quoting must be gone by now: `'X-Key: 1'` has become the name X-Key with the
        // value 1, and the single-quoted data has become the plain JSON text. The whole header map
        // is compared, so an extra header would fail too.
        const RequestModel& r = t.ws.p().request();
        QCOMPARE(r.url, u"https://api.example.com/items"_s);
        QCOMPARE(r.headers, OrderedMap({{u"X-Key"_s, u"1"_s}}));
        QCOMPARE(r.body, std::optional<QString>(u"{\"a\":1}"_s));
        // The field held the whole command for a moment at most; what must remain is the bare URL,
        // equal to the one in the model.
        QCOMPARE(t.url()->text(), u"https://api.example.com/items"_s);

        QVERIFY(t.notice());
        QCOMPARE(t.notice()->accessibleName(), u"Imported from cURL"_s);
        const QLabel* notes = t.notice()->findChild<QLabel*>(u"importNoticeNotes"_s);
        QVERIFY(notes);
        // An option that was accepted but changes nothing is still reported. The text is read from
        // the accessible name, so this also proves that a screen reader gets the note.
        QVERIFY(notes->accessibleName().contains(u"--compressed: no effect here"));

        // Undo in the field: the previous text, and the tab's URL with it.
        QTest::keyClick(t.url(), Qt::Key_Z, Qt::ControlModifier);
        // One Ctrl+Z has to be enough, so the replacement must be a single step in the field's
        // undo history. The next check shows that the model follows the field and does not keep
        // the imported URL.
        QCOMPARE(t.url()->text(), before);
        QCOMPARE(t.ws.p().request().url, before);
    }

    void otherTextIsPastedAsText() {
        Window t;
        t.ws.p().updateUrl(u"https://h/"_s);
        // Contains the word curl followed by a space, but not at the start, so a test that merely
        // searched for the word would wrongly treat this as a command.
        QApplication::clipboard()->setText(u"items?q=curl x"_s);
        t.url()->setFocus();
        // Moves the cursor to the end without selecting, so the paste is appended to the URL and
        // does not replace it.
        t.url()->end(false);
        QTest::keyClick(t.url(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(t.ws.p().request().url, u"https://h/items?q=curl x"_s);
        QCOMPARE(t.ws.p().request().method, u"GET"_s);
        QVERIFY(!t.notice());
    }

    // Opening must return while the dialog is still up; the test then works on it from outside
    // through `modal()`. One dialog instance serves both attempts, first a refused command and
    // then a good one.
    void importDialog() {
        Window t;
        interchange_actions::openCurlImportDialog(t.ws.p(), &t.window);
        auto* dialog = qobject_cast<CurlImportDialog*>(modal());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"Import cURL"_s);
        auto* text = dialog->findChild<QPlainTextEdit*>(u"curlCommand"_s);
        auto* import = dialog->findChild<QPushButton*>(u"curlImportButton"_s);
        QVERIFY(text && import);
        QCOMPARE(text->accessibleName(), u"cURL command"_s);

        // Not a curl command: the error appears, the dialog stays open with its button enabled for
        // another try, and the tab's request is left as it was.
        text->setPlainText(u"wget https://h"_s);
        QTest::mouseClick(import, Qt::LeftButton);
        QTRY_VERIFY(dialog->findChild<QLabel*>(u"curlImportError"_s)->isVisible());
        QVERIFY(dialog->isVisible());
        QVERIFY(import->isEnabled());
        QCOMPARE(t.ws.p().request().method, u"GET"_s);

        // The form used by the Windows command prompt, where a caret escapes the quote after it
        // and a caret at the end of a line continues the command. No method is named, so the
        // expected POST follows from the presence of `--data-raw`.
        text->setPlainText(
            u"curl ^\"https://h/cmd^\" ^\n  -H ^\"a: b^\" ^\n  --data-raw ^\"x=1^\""_s);
        // The dialog may be hidden or deleted once it succeeds. The guarded pointer turns null on
        // deletion, so the wait below can accept either outcome without touching a dead object.
        QPointer<CurlImportDialog> watched(dialog);
        QTest::mouseClick(import, Qt::LeftButton);
        QTRY_VERIFY(watched.isNull() || !watched->isVisible());
        QCOMPARE(t.ws.p().request().url, u"https://h/cmd"_s);
        QCOMPARE(t.ws.p().request().method, u"POST"_s);
        QCOMPARE(t.url()->text(), u"https://h/cmd"_s);
    }

    void copyAsCurlAsksAboutSecrets_data() {
        QTest::addColumn<int>("answer");  // -1 cancel, 0 placeholders, 1 include
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("cancelled") << -1 << u"(unchanged)"_s;
        // The placeholder is in quotes because `<` and `>` would be redirections in a shell; the
        // plain `ann:hunter2` in the next row needs none.
        QTest::newRow("placeholders") << 0 << u"-u 'ann:<password>'"_s;
        QTest::newRow("include secrets") << 1 << u"-u ann:hunter2"_s;
    }
    void copyAsCurlAsksAboutSecrets() {
        Window t;
        RequestModel r;
        r.url = u"https://h/x"_s;
        r.authType = u"Basic Auth"_s;
        r.authUsername = u"ann"_s;
        r.authPassword = u"hunter2"_s;
        t.ws.p().loadSample(r);
        QFETCH(int, answer);
        int asked = 0;
        // Maps the row to the three possible answers: -1 gives an empty optional (cancel), 0 gives
        // false (placeholders) and 1 gives true (include). Counting the calls shows that one copy
        // asks once.
        interchange_actions::setSecretsQuestion([&](QWidget*, const QString& action) {
            ++asked;
            // `QCOMPARE` expands to a bare `return` on failure, which does not compile in a lambda
            // that returns a value. The inner lambda returns nothing, so the macro can be used
            // here.
            [&] { QCOMPARE(action, u"Copy as cURL"_s); }();
            return answer < 0 ? std::nullopt : std::optional<bool>(answer == 1);
        });
        // A known marker, so the cancelled row can prove that the clipboard was left alone and not
        // merely emptied.
        QApplication::clipboard()->setText(u"(unchanged)"_s);
        interchange_actions::copyTabAsCurl(t.ws.p(), t.ws.p().activeTabId(), &t.window);
        QCOMPARE(asked, 1);
        QFETCH(QString, clipboard);
        QVERIFY2(QApplication::clipboard()->text().contains(clipboard),
                 qPrintable(QApplication::clipboard()->text()));
        // Looks for the password anywhere in the text, since finding the placeholder does not rule
        // out a second, unmasked copy elsewhere in the command.
        if (answer != 1) QVERIFY(!QApplication::clipboard()->text().contains(u"hunter2"));
    }

    // Variables in force are written as their values; a secret one stays {{name}} unless
    // secrets are included.
    void copyAsCurlWritesVariables_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("clipboard");
        // `host` is not secret and is written as its value in both rows; only `token` differs
        // between them. Without secrets it keeps its braces, so the command still names the
        // variable to fill in.
        QTest::newRow("placeholders") << 0 << u"https://api.test/x -H 'X-Key: {{token}}'"_s;
        QTest::newRow("include secrets") << 1 << u"https://api.test/x -H 'X-Key: s3cr3t'"_s;
    }
    void copyAsCurlWritesVariables() {
        Window t;
        t.ws.p().environments().setVariables(
            std::nullopt, {Variable{.name = u"host"_s, .value = u"api.test"_s},
                           Variable{.name = u"token"_s, .value = u"s3cr3t"_s, .secret = true}});
        RequestModel r;
        r.url = u"https://{{host}}/x"_s;
        // The secret is reached only through a variable in a header, not through an auth field, so
        // the question must also be raised for secrets found by resolving variables.
        r.headers = {{u"X-Key"_s, u"{{token}}"_s}};
        r.bodyContentType.clear();
        t.ws.p().loadSample(r);
        QFETCH(int, answer);
        int asked = 0;
        interchange_actions::setSecretsQuestion([&](QWidget*, const QString&) {
            ++asked;
            return std::optional<bool>(answer == 1);
        });
        interchange_actions::copyTabAsCurl(t.ws.p(), t.ws.p().activeTabId(), &t.window);
        QCOMPARE(asked, 1);
        QFETCH(QString, clipboard);
        QString text = QApplication::clipboard()->text();
        // The copied command is spread over lines with a backslash, a line feed and two spaces.
        // Joining them lets the expected text be written on one line; it also means nothing may
        // stand between the URL and the X-Key header.
        text.replace(u" \\\n  "_s, u" "_s);
        QVERIFY2(text.contains(clipboard), qPrintable(text));
    }

    // The request itself has neither a usable host, a header nor a token: all three must come from
    // the folder it is saved in. If the folder were ignored, the URL check would fail first, as
    // `{{base}}` has no other definition.
    void copiedCodeTakesWhatTheFoldersGive() {
        Window t;
        RequestProvider& p = t.ws.p();
        FolderSettings settings;
        settings.headers = {{u"X-Team"_s, u"core"_s}};
        // The token is itself a variable, so two steps are needed: take the auth from the folder,
        // then resolve `{{tok}}` with the folder's own variables.
        settings.auth = RequestModel{.authType = u"Bearer Token"_s, .authToken = u"{{tok}}"_s};
        settings.variables = {{.name = u"base"_s, .value = u"http://127.0.0.1:9"_s},
                              {.name = u"tok"_s, .value = u"s3cr3t"_s, .secret = true}};
        RequestModel r;
        r.url = u"{{base}}/items"_s;
        // Marks the auth as taken from the enclosing folder; with a type of its own the request
        // would not show whether the folder's bearer token gets through.
        r.authType = request_auth::kInherit;
        r.bodyContentType.clear();
        SidebarItem folder{
            .id = u"f"_s,
            .name = u"Team"_s,
            .type = SidebarItemType::folder,
            .children = QList<SidebarItem>{{.id = u"r"_s, .name = u"Items"_s, .request = r}}};
        folder.settings = settings;
        p.addImportedFolder(folder);
        const SidebarItem& added = p.savedItems().last();
        // Loading with the saved item's id ties the tab to its place in the tree, which is how the
        // folder is found. The id is read back from the added item, not assumed to be still the
        // "r" given above.
        p.loadRequest(r, added.children->first().id);
        for (const bool include : {false, true}) {
            interchange_actions::setSecretsQuestion(
                [include](QWidget*, const QString&) { return std::optional<bool>(include); });
            interchange_actions::copyTabAsCurl(p, p.activeTabId(), &t.window);
            const QString text = QApplication::clipboard()->text();
            QVERIFY2(text.contains(u"http://127.0.0.1:9/items"_s), qPrintable(text));
            QVERIFY2(text.contains(u"X-Team: core"_s), qPrintable(text));
            QVERIFY2(text.contains(include ? u"Bearer s3cr3t"_s : u"Bearer <token>"_s),
                     qPrintable(text));
            // Checks both directions at once: the secret must be absent when `include` is false
            // and present when it is true.
            QCOMPARE(text.contains(u"s3cr3t"_s), include);
        }
    }

    void copyWithoutSecretsDoesNotAsk() {
        Window t;
        // Being asked at all is the failure, so the handler ends the run at once. Its return type
        // is spelled out because the body has no return statement to deduce it from.
        interchange_actions::setSecretsQuestion(
            [](QWidget*, const QString&) -> std::optional<bool> { qFatal("asked"); });
        interchange_actions::copyRequestAsCurl(t.ws.p().request(), &t.window);
        QVERIFY(QApplication::clipboard()->text().startsWith(u"curl "));
    }

    void collectionImportShowsItsReport() {
        Window t;
        const QList<SidebarItem> before = t.ws.p().savedItems();
        // Empty until the callback has run, which tells an import still in progress from one that
        // has finished.
        std::optional<PostmanImport> result;
        interchange_actions::importCollectionFile(
            t.ws.p(), support::testData(u"postman/v21_everything.json"_s), &t.window,
            [&](const PostmanImport& r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(t.ws.p().savedItems().size(), before.size() + 1);
        QCOMPARE(t.ws.p().savedItems().last().name, u"Shop API"_s);
        // Looked up without a further wait: the report must already be open when the wait for the
        // callback ends.
        auto* report = qobject_cast<ImportReportDialog*>(modal());
        QVERIFY(report);
        QVERIFY(report->findChild<QLabel*>(u"importSummary"_s)->text().contains(u"10 request"));
        QVERIFY(report->findChild<QPlainTextEdit*>(u"importNotes"_s)
                    ->toPlainText()
                    .contains(u"digest authentication not carried over"));
        report->close();
    }

    // More than 10,000 requests: the user is told how many and decides; up to that, no
    // question.
    void largeImportAsksFirst_data() {
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("added");
        // Sits exactly on the limit. The preset answer is false, yet the folder must be added, so
        // asking here by mistake would fail on both `asked` and `added`.
        QTest::newRow("10,000: not asked") << 10000 << false << false << true;
        QTest::newRow("10,001, declined") << 10001 << false << true << false;
        QTest::newRow("10,001, accepted") << 10001 << true << true << true;
    }
    void largeImportAsksFirst() {
        QFETCH(int, requests);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, added);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"large.json"_s);
        {
            // Built without raw strings: moc reads "//" inside them as a comment.
            QByteArray json = "{\"info\":{\"name\":\"Large\"},\"item\":[";
            // The first item gets no leading comma, so the array stays valid JSON; item 1, for
            // example, is written as a comma and then an object named r1. The plain string form of
            // a request keeps the file small.
            for (int i = 0; i < requests; ++i)
                json += QByteArray(i ? "," : "") + "{\"name\":\"r" + QByteArray::number(i) +
                        "\",\"request\":\"http:" + "//127.0.0.1:1/" + QByteArray::number(i) + "\"}";
            json += "]}";
            // The file object lives only in this block. Leaving it closes the file and flushes its
            // buffer, so the import below reads the complete text.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(json);
        }
        Window t;
        const qsizetype before = t.ws.p().savedItems().size();
        std::optional<qsizetype> askedWith;
        interchange_actions::setLargeImportQuestion(
            [&](QWidget*, const QString& name, qsizetype count) {
                // Remembers the count only if the question names the right collection, so a wrong
                // name shows up below as not having been asked.
                if (name == u"Large") askedWith = count;
                return answer;
            });
        std::optional<PostmanImport> result;
        interchange_actions::importCollectionFile(t.ws.p(), path, nullptr,
                                                  [&](const PostmanImport& r) { result = r; });
        // Parsing and adding ten thousand requests can take longer than the default wait, hence
        // the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        // Reset before the comparisons, because a failed one returns at once and the handler
        // refers to locals of this function.
        interchange_actions::setLargeImportQuestion({});
        QCOMPARE(askedWith.has_value(), asked);
        if (asked) QCOMPARE(*askedWith, qsizetype(requests));
        QCOMPARE(t.ws.p().savedItems().size(), before + (added ? 1 : 0));
    }

    // The files the export items write: a folder reads back as the same folder, the
    // history as one HAR entry per exchange.
    void exportsWriteFilesThatReadBack() {
        Window t;
        std::optional<PostmanImport> imported;
        interchange_actions::importCollectionFile(
            t.ws.p(), support::testData(u"postman/v21_everything.json"_s), nullptr,
            [&](const PostmanImport& r) { imported = r; });
        QTRY_VERIFY(imported.has_value());
        // A copy, so its id stays usable whatever happens to the saved list later.
        const SidebarItem folder = t.ws.p().savedItems().last();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.json"_s);
        // The result is an error text for the user, empty on success; the call with an unknown id
        // below shows the other case.
        QCOMPARE(interchange_actions::exportCollectionFile(t.ws.p(), folder.id, path, true),
                 QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const PostmanImport back = postman_import::parse(file.readAll());
        QVERIFY(back.folder);
        QCOMPARE(back.folder->name, u"Shop API"_s);
        // Compared with the count from the first import, not a fixed number, so the round trip is
        // checked independently of what the sample file holds.
        QCOMPARE(back.requestCount, imported->requestCount);
        QCOMPARE(interchange_actions::exportCollectionFile(t.ws.p(), u"no such id"_s, path, true),
                 u"The folder is gone."_s);

        t.ws.p().addToHistory(t.ws.p().request(), 200);
        t.ws.p().addToHistory(t.ws.p().request(), 404);
        const QString har = dir.filePath(u"history.har"_s);
        QCOMPARE(interchange_actions::exportHistoryFile(t.ws.p(), har, false), QString());
        QFile harFile(har);
        QVERIFY(harFile.open(QIODevice::ReadOnly));
        const QByteArray text = harFile.readAll();
        // A HAR log has one `startedDateTime` per entry, so counting the key counts the entries.
        // The exact 2 also requires that the workspace starts with an empty history.
        QCOMPARE(text.count("\"startedDateTime\""), 2);
        QVERIFY(text.contains("\"status\": 404"));
    }

    void harExportCarriesTheShownResponse() {
        Window t;
        LoopbackServer server;
        server.route("/items", [](const RecordedRequest&) {
            return Reply::json(201, "{\"id\":7}").withHeader("Set-Cookie", "sid=1; Path=/");
        });
        // The server's base address is known only at run time and goes in through a variable, so
        // the export can also be checked for holding the resolved URL and not `{{host}}`.
        t.ws.p().environments().setVariables(std::nullopt,
                                             {{.name = u"host"_s, .value = server.url("")}});
        t.ws.p().updateUrl(u"{{host}}/items"_s);
        const qsizetype before = t.ws.p().history().size();
        t.ws.p().sendRequest();
        // The history growing by one is the sign that the exchange is complete; exporting sooner
        // would find no response to write.
        QTRY_VERIFY_WITH_TIMEOUT(t.ws.p().history().size() == before + 1, 20000);
        t.ws.p().addToHistory(t.ws.p().request(), 500);  // an exchange no tab shows
        QTemporaryDir dir;
        const QString path = dir.filePath(u"h.har"_s);
        QCOMPARE(interchange_actions::exportHistoryFile(t.ws.p(), path, false), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The body is JSON stored as a string inside JSON, so its quotes appear escaped in the
        // file: `{"id":7}` is written as `{\"id\":7}`, and the C++ literal escapes that once more.
        QVERIFY2(text.contains("\"text\": \"{\\\"id\\\":7}\""), text.constData());
        // The `Set-Cookie` header must also have been split into a cookie entry with its own name,
        // not only listed among the headers.
        QVERIFY(text.contains("\"name\": \"sid\""));
        QVERIFY(text.contains(server.url("/items").toUtf8()));  // resolved as sent
        // Belongs to the entry added by hand with status 500: no tab holds its response, so the
        // export says so in a comment.
        QVERIFY(text.contains("\"comment\": \"The history keeps no responses"));
    }

    void openApiImportShowsItsReport() {
        Window t;
        const qsizetype before = t.ws.p().savedItems().size();
        const qsizetype environments = t.ws.p().environments().set().environments.size();
        bool finished = false;
        interchange_actions::importOpenApiFile(
            t.ws.p(), support::testData(u"openapi/v3.0/petstore.yaml"_s), &t.window,
            [&](const OpenApiImport&) { finished = true; });
        QTRY_VERIFY(finished);
        QCOMPARE(t.ws.p().savedItems().size(), before + 1);
        QCOMPARE(t.ws.p().savedItems().last().name, u"Swagger Petstore"_s);
        // The description's servers become one new environment, apart from the folder that holds
        // the requests.
        QCOMPARE(t.ws.p().environments().set().environments.size(), environments + 1);
        auto* report = qobject_cast<ImportReportDialog*>(modal());
        QVERIFY(report);
        const QLabel* summary = report->findChild<QLabel*>(u"importSummary"_s);
        QVERIFY(summary);
        QCOMPARE(
            summary->text(),
            u"Imported \u201cSwagger Petstore\u201d (OpenAPI 3.0.0): 3 request(s). Its servers "
            u"are in the new environment(s) \u201cSwagger Petstore\u201d, as baseUrl."_s);
        // Closes the first report, so that the later `modal()` call finds the warning and not this
        // dialog.
        report->accept();

        // Not a description: a warning, nothing changed.
        finished = false;
        interchange_actions::importOpenApiFile(
            t.ws.p(), support::testData(u"postman/v21_everything.json"_s), &t.window,
            [&](const OpenApiImport&) { finished = true; });
        QTRY_VERIFY(finished);
        // Still one more than at the start: that one is the folder from the first import, and the
        // refused file has added nothing.
        QCOMPARE(t.ws.p().savedItems().size(), before + 1);
        auto* warning = qobject_cast<QMessageBox*>(modal());
        QVERIFY(warning);
        QVERIFY(warning->text().contains(u"not an OpenAPI or Swagger description"));
        warning->close();
    }

    void importRecognisesTheFormat_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("recognised");
        // The last four columns are increases, not totals: how many folders, environments, globals
        // and tabs the file must add. The zeros count as much as the ones, as they show that
        // nothing landed in the wrong place.
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("environments");
        QTest::addColumn<int>("globals");
        QTest::addColumn<int>("tabs");
        QTest::newRow("Postman collection")
            << u"postman/v21_everything.json"_s << u"a Postman collection"_s << 1 << 0 << 0 << 0;
        QTest::newRow("OpenAPI") << u"openapi/v3.0/petstore.yaml"_s << u"an OpenAPI description"_s
                                 << 1 << 1 << 0 << 0;
        QTest::newRow("Swagger") << u"openapi/v2.0/json/petstore.json"_s
                                 << u"a Swagger description"_s << 1 << 1 << 0 << 0;
        QTest::newRow("Insomnia") << u"interchange/insomnia_v4.json"_s << u"an Insomnia export"_s
                                  << 1 << 1 << 0 << 0;
        QTest::newRow("HAR") << u"interchange/browser.har"_s << u"a HAR log"_s << 1 << 0 << 0 << 0;
        QTest::newRow("environment") << u"interchange/shop.postman_environment.json"_s
                                     << u"a Postman environment"_s << 0 << 1 << 0 << 0;
        QTest::newRow("globals") << u"interchange/workspace.postman_globals.json"_s
                                 << u"Postman globals"_s << 0 << 0 << 1 << 0;
        // A command is a single request, so it opens in a new tab and leaves the saved items
        // alone.
        QTest::newRow("cURL") << u"interchange/command.txt"_s << u"a cURL command"_s << 0 << 0 << 0
                              << 1;
    }
    void importRecognisesTheFormat() {
        QFETCH(QString, file);
        QFETCH(QString, recognised);
        QFETCH(int, folders);
        QFETCH(int, environments);
        QFETCH(int, globals);
        QFETCH(int, tabs);
        Window t;
        // Answered in advance for every row, so that no import stops to wait for a user.
        interchange_actions::setSkipAssetsQuestion([](QWidget*) { return std::optional(true); });
        RequestProvider& p = t.ws.p();
        const qsizetype savedBefore = p.savedItems().size();
        const qsizetype envsBefore = p.environments().set().environments.size();
        const qsizetype globalsBefore = p.environments().set().globals.size();
        const qsizetype tabsBefore = p.tabs().size();
        bool finished = false;
        // Starts non-empty, so the emptiness check below proves that the callback ran and gave no
        // reason for failure.
        QString problem = u"not called"_s;
        interchange_actions::importAnyFile(p, support::testData(file), &t.window,
                                           [&](import_format::Format, const QString& why) {
                                               problem = why;
                                               finished = true;
                                           });
        QTRY_VERIFY(finished);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(t.notice());
        QVERIFY(t.notice()->findChild<QLabel*>() != nullptr);
        bool said = false;
        // Any label of the notice may carry the sentence, so the test depends on the exact text
        // but not on the layout of the notice.
        for (const QLabel* label : t.notice()->findChildren<QLabel*>())
            // A command goes on into the tab, whose own notice says where it came from.
            said = said || label->text() ==
                               (tabs ? u"Imported from cURL"_s : u"Recognised as "_s + recognised);
        QVERIFY2(said, qPrintable(recognised));
        QCOMPARE(p.savedItems().size(), savedBefore + folders);
        QCOMPARE(p.environments().set().environments.size(), envsBefore + environments);
        QCOMPARE(p.environments().set().globals.size(), globalsBefore + globals);
        QCOMPARE(p.tabs().size(), tabsBefore + tabs);
        if (tabs) QCOMPARE(p.request().url, u"http://127.0.0.1:8080/items"_s);
        // Some imports leave a report open and others do not, so it is closed only if present; a
        // dialog left open would block input to its window.
        if (QWidget* report = modal()) report->close();
        interchange_actions::setSkipAssetsQuestion({});
    }

    void importOfAnUnknownFileChangesNothing() {
        Window t;
        QTemporaryDir dir;
        QFile f(dir.filePath(u"notes.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Valid JSON without the marks of any known format, so it has to be refused for its
        // content and not for a syntax error.
        f.write("{\"hello\": \"world\"}");
        f.close();
        const qsizetype before = t.ws.p().savedItems().size();
        bool finished = false;
        interchange_actions::importAnyFile(t.ws.p(), f.fileName(), &t.window,
                                           [&](import_format::Format format, const QString&) {
                                               // A failure here returns from the lambda only.
                                               // `finished` then stays false, so the wait below
                                               // fails as well and the test does not carry on.
                                               QCOMPARE(format, import_format::Format::unknown);
                                               finished = true;
                                           });
        QTRY_VERIFY(finished);
        auto* warning = qobject_cast<QMessageBox*>(modal());
        QVERIFY(warning);
        QVERIFY2(warning->text().contains(u"none of the formats read here"),
                 qPrintable(warning->text()));
        warning->close();
        QCOMPARE(t.ws.p().savedItems().size(), before);
    }

    void environmentExportedFromTheDialog() {
        Window t;
        EnvironmentProvider& envs = t.ws.p().environments();
        envs.addEnvironment(u"Staging"_s,
                            {{.name = u"baseUrl"_s, .value = u"http://127.0.0.1:1"_s},
                             {.name = u"token"_s, .value = u"s3cr3t"_s, .secret = true}});
        interchange_actions::setSecretsQuestion(
            [](QWidget*, const QString&) { return std::optional(false); });
        EnvironmentsDialog* dialog = EnvironmentsDialog::open(envs, &t.window);
        QVERIFY(dialog);
        // The new environment is expected at the end of the list. Selecting its row matters
        // because the export button acts on the current one.
        dialog->environmentList()->setCurrentRow(dialog->environmentList()->count() - 1);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"staging.postman_environment.json"_s);
        // The save dialog, answered as a user typing the name would.
        QTimer answer;
        answer.setInterval(20);
        // The click may not return until the save dialog is closed, so the answer has to come from
        // a timer started beforehand. It polls until a file dialog is the active modal, then stops
        // itself so that it answers only once.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* files = qobject_cast<QFileDialog*>(modal())) {
                answer.stop();
                files->selectFile(path);
                // `accept` is a protected slot of `QFileDialog`, hence the call by name. Queued,
                // it runs after this timer callback has returned, so the dialog is not closed from
                // inside it.
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            }
        });
        answer.start();
        auto* exportButton = dialog->findChild<QPushButton*>(u"exportEnvironmentButton"_s);
        QVERIFY(exportButton && exportButton->isVisible());
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(path));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const PostmanEnvironmentImport back = postman_environment::parse(written.readAll());
        QCOMPARE(back.name, u"Staging"_s);
        QCOMPARE(back.variables.size(), 2);
        // The secret's value is replaced by a placeholder, but the variable itself and its secret
        // flag must survive, so that whoever imports the file sees what to fill in.
        QCOMPARE(back.variables.at(1).value, u"<secret>"_s);
        QVERIFY(back.variables.at(1).secret);
        dialog->close();
    }

    void damagedCollectionChangesNothing() {
        Window t;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"broken.json"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Cut off in the middle of a string, after a valid name and the start of the item list, so
        // a reader that kept what it had parsed so far would leave a partial folder behind.
        f.write("{\"info\":{\"name\":\"x\"},\"item\":[{\"name\":\"cut");
        f.close();
        const QList<SidebarItem> before = t.ws.p().savedItems();
        std::optional<PostmanImport> result;
        interchange_actions::importCollectionFile(t.ws.p(), path, &t.window,
                                                  [&](const PostmanImport& r) { result = r; });
        QTRY_VERIFY(result.has_value());
        // Compares the whole tree and not just its size, so a change inside an existing folder
        // would be noticed too.
        QCOMPARE(t.ws.p().savedItems(), before);
        auto* box = qobject_cast<QMessageBox*>(modal());
        QVERIFY(box);
        QVERIFY(box->text().contains(u"not valid JSON"));
        QVERIFY(box->text().contains(u"Nothing was changed."));
        box->close();
    }
};

// Supplies `main` with a `QApplication`, which the widgets and the clipboard need. The moc output
// is included below because the `Q_OBJECT` class is defined in this source file and not in a
// header.
QTEST_MAIN(TestInterchangeUi)
#include "test_interchange_ui.moc"
