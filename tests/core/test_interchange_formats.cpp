// The other tools' files read into the saved tree and the environments: Insomnia exports
// (v4 JSON, v5 YAML), a browser's HAR log, Postman environment and globals files (and
// the file an environment is exported as), and the recognition of a file's format from
// its content. Each also against untrusted input that must give an error, never a crash.
#include "interchange/environment/postman_environment.h"
#include "interchange/har/har_import.h"
#include "interchange/import_format.h"
#include "interchange/insomnia/insomnia_import.h"
#include "models/request_body.h"
#include "support/test_data.h"

#include <QFile>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a missing fixture
// shows up as a parse error in the calling test.
QByteArray fixture(const QString& name) {
    QFile f(support::testData(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Requests under `folder` by name, at any depth.
std::optional<RequestModel> find(const SidebarItem& folder, const QString& name) {
    // The walk is depth first and the first request of that name wins. A folder's own name is
    // never matched, so asking for "Users" finds nothing unless a request is called that too. The
    // lambda is held in a std::function because it has to call itself by name.
    std::optional<RequestModel> found;
    std::function<void(const SidebarItem&)> walk = [&](const SidebarItem& item) {
        if (item.isFolder()) {
            for (const SidebarItem& child : item.children.value_or(QList<SidebarItem>()))
                walk(child);
        } else if (item.name == name && !found) {
            found = item.request;
        }
    };
    walk(folder);
    return found;
}

// Direct children only, folders and requests alike, in stored order. That makes the result fit for
// checking sibling order; a folder without a child list gives an empty list.
QStringList names(const SidebarItem& folder) {
    QStringList out;
    for (const SidebarItem& child : folder.children.value_or(QList<SidebarItem>()))
        out << child.name;
    return out;
}

// A missing variable gives a marker text instead of an empty string, so a failed comparison tells
// "not imported" apart from "imported with an empty value".
QString variable(const QList<Variable>& vars, const QString& name) {
    for (const Variable& v : vars)
        if (v.name == name) return v.value;
    return u"<absent>"_s;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after. QVERIFY and QCOMPARE return from the slot when they fail, so later lines
// may rely on what was checked above them. The slots share no state; each parses its own input.
class TestInterchangeFormats final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void insomniaVersion4() {
        const InsomniaImport imported =
            insomnia_import::parse(fixture(u"interchange/insomnia_v4.json"_s));
        QVERIFY2(imported.error.isEmpty(), qPrintable(imported.error));
        QCOMPARE(imported.format, u"Insomnia v4"_s);
        // The size is checked before first() is called, which must not be used on an empty list.
        QCOMPARE(imported.folders.size(), 1);
        const SidebarItem& shop = imported.folders.first();
        QCOMPARE(shop.name, u"Shop API"_s);
        // Siblings in Insomnia's order; the socket and the cookie jar are not requests.
        QCOMPARE(names(shop), (QStringList{u"Query"_s, u"Users"_s, u"Raw"_s}));
        // Index 1 is "Users", as the comparison above has just established.
        QCOMPARE(names(shop.children->at(1)),
                 (QStringList{u"Log in"_s, u"List users"_s, u"Admin"_s}));
        // Two requests at the top (Query, Raw), two in Users (Log in, List users) and one inside
        // Admin (Upload avatar) make 5; folders are not counted.
        QCOMPARE(imported.requestCount, 5);

        const std::optional<RequestModel> list = find(shop, u"List users"_s);
        QVERIFY(list);
        QCOMPARE(list->url, u"{{baseUrl}}/users"_s);
        // The comparison depends on order, and "page" before "debug" is not alphabetical, so the
        // parameters must keep the order they were read in. A disabled parameter stays among them
        // and is also named in disabledParams.
        QCOMPARE(list->params.keys(), (QStringList{u"page"_s, u"debug"_s}));
        QCOMPARE(list->disabledParams, QStringList{u"debug"_s});
        QCOMPARE(list->headers.value(u"Accept"_s), std::optional<QString>(u"application/json"_s));
        QCOMPARE(list->authType, u"Bearer Token"_s);
        // The placeholder is kept as text and not replaced by the token variable's value, though
        // the import has one.
        QCOMPARE(list->authToken, std::optional<QString>(u"{{token}}"_s));
        QVERIFY(!list->body);

        const std::optional<RequestModel> login = find(shop, u"Log in"_s);
        QCOMPARE(login->bodyKind, request_body::kForm);
        QCOMPARE(login->formFields.keys(), (QStringList{u"user"_s, u"remember"_s}));
        QCOMPARE(login->disabledFormFields, QStringList{u"remember"_s});

        const std::optional<RequestModel> avatar = find(shop, u"Upload avatar"_s);
        QCOMPARE(avatar->method, u"PUT"_s);
        QCOMPARE(avatar->bodyKind, request_body::kMultipart);
        // Whole parts are compared, so any field not named here must have its default value. For a
        // file part the value holds the path.
        QCOMPARE(avatar->multipartParts,
                 (MultipartParts{{.name = u"title"_s, .value = u"me"_s},
                                 {.name = u"file"_s, .isFile = true, .value = u"/tmp/me.png"_s}}));
        QCOMPARE(avatar->authType, u"API Key"_s);
        QCOMPARE(avatar->apiKeyIn, u"query"_s);
        QCOMPARE(avatar->apiKeyName, std::optional<QString>(u"X-Key"_s));

        const std::optional<RequestModel> query = find(shop, u"Query"_s);
        QCOMPARE(query->bodyKind, request_body::kGraphql);
        QCOMPARE(query->graphqlQuery, std::optional<QString>(u"{ me { id } }"_s));
        // The variables come back as indented JSON text, so the line breaks and the two spaces are
        // part of what is compared.
        QCOMPARE(query->graphqlVariables, std::optional<QString>(u"{\n  \"a\": 1\n}"_s));

        const std::optional<RequestModel> raw = find(shop, u"Raw"_s);
        QCOMPARE(raw->method, u"PATCH"_s);
        // The placeholder uses the dotted name "nested.id", which is the name the flattened
        // variable is checked under below; the two must agree for the request to resolve.
        QCOMPARE(*raw->body, u"{\"id\": \"{{nested.id}}\"}"_s);
        QCOMPARE(raw->bodyContentType, u"application/json"_s);

        // Base under each sub-environment; nested data flattened with dots.
        QCOMPARE(imported.environments.size(), 1);
        // The name is built from the workspace's name with the sub-environment's in brackets.
        QCOMPARE(imported.environments.first().name, u"Shop API (Production)"_s);
        const QList<Variable>& vars = imported.environments.first().variables;
        QCOMPARE(variable(vars, u"baseUrl"_s), u"http://127.0.0.2:8080"_s);
        QCOMPARE(variable(vars, u"token"_s), u"t-base"_s);
        QCOMPARE(variable(vars, u"nested.id"_s), u"7"_s);

        // Joined into one text, so the checks depend neither on the order of the notes nor on
        // which others there are. A failure prints the expected piece and then all the notes.
        const QString notes = imported.notes.join(u'\n');
        for (const QString& expected :
             {u"Raw: a template tag"_s, u"Raw: digest auth not carried over"_s,
              u"Admin: the folder's auth not carried over"_s,
              u"Socket: websocket_request not carried over"_s})
            QVERIFY2(notes.contains(expected), qPrintable(expected + u"\n---\n"_s + notes));
    }

    void insomniaVersion5() {
        const InsomniaImport imported =
            insomnia_import::parse(fixture(u"interchange/insomnia_v5.yaml"_s));
        QVERIFY2(imported.error.isEmpty(), qPrintable(imported.error));
        QCOMPARE(imported.format, u"Insomnia v5"_s);
        const SidebarItem& shop = imported.folders.first();
        // Here "Log in" stands beside the Users folder, not inside it as in the version 4 fixture,
        // and its body is raw JSON instead of a form.
        QCOMPARE(names(shop), (QStringList{u"Users"_s, u"Log in"_s}));
        const std::optional<RequestModel> list = find(shop, u"List users"_s);
        QVERIFY(list);
        QCOMPARE(list->url, u"{{baseUrl}}/users"_s);
        QCOMPARE(list->disabledParams, QStringList{u"debug"_s});
        QCOMPARE(list->authToken, std::optional<QString>(u"{{token}}"_s));
        QCOMPARE(*find(shop, u"Log in"_s)->body, u"{\"user\": \"ann\"}"_s);
        QCOMPARE(imported.environments.size(), 1);
        QCOMPARE(variable(imported.environments.first().variables, u"baseUrl"_s),
                 u"http://127.0.0.2:8080"_s);
    }

    void harLog() {
        const QByteArray text = fixture(u"interchange/browser.har"_s);
        // The last argument says whether page assets are left out. Success is told by the folder
        // being set, and its name is the second argument.
        HarImport all = har_import::parse(text, u"browser"_s, false);
        QVERIFY2(all.folder, qPrintable(all.error));
        QCOMPARE(all.folder->name, u"browser"_s);
        QCOMPARE(all.requestCount, 6);  // the data: URL and the entry without a request left out

        const HarImport imported = har_import::parse(text, u"browser"_s, true);
        QCOMPARE(imported.requestCount, 4);
        // The 6 requests of the full import less the 4 kept here are the 2 that the note must
        // report.
        QVERIFY(imported.notes.join(u'\n').contains(u"2 image, style sheet, script and font"));
        const QStringList entries = names(*imported.folder);
        // An entry is named by method, host and path: the port 8080 and the query "tab=1" of the
        // URL checked below do not appear in the name.
        QCOMPARE(entries.first(), u"GET 127.0.0.1/app"_s);
        // Entries are looked up by the name at their position. As find returns the first match,
        // this reaches the right one only while the names differ.
        const std::optional<RequestModel> page = find(*imported.folder, entries.at(0));
        QCOMPARE(page->url, u"http://127.0.0.1:8080/app?tab=1"_s);
        QVERIFY(page->params.isEmpty());  // the query is in the URL as sent
        QCOMPARE(page->headers.keys(), QStringList{u"accept"_s});  // no pseudo, hop or Host

        const std::optional<RequestModel> login = find(*imported.folder, entries.at(1));
        QCOMPARE(login->bodyKind, request_body::kForm);
        // The ampersand belongs to the value. Were it taken as a separator between fields, "pw"
        // would come out as just "a".
        QCOMPARE(login->formFields.value(u"pw"_s), std::optional<QString>(u"a&b"_s));
        QCOMPARE(login->headers.keys(), QStringList{u"Content-Type"_s});

        const std::optional<RequestModel> put = find(*imported.folder, entries.at(2));
        QCOMPARE(*put->body, u"{\"name\":\"x\"}"_s);
        QCOMPARE(put->headers.value(u"Cookie"_s), std::optional<QString>(u"s=1"_s));

        const std::optional<RequestModel> upload = find(*imported.folder, entries.at(3));
        QCOMPARE(upload->bodyKind, request_body::kMultipart);
        QVERIFY(upload->headers.isEmpty());  // the browser's boundary is not kept
        QCOMPARE(upload->multipartParts.size(), 2);
        // The log gives no file to send for this part, so the import marks it as a file and a note
        // asks the user to choose one.
        QVERIFY(upload->multipartParts.at(1).isFile);
        QVERIFY(imported.notes.join(u'\n').contains(u"choose it for part \"pic\""));
    }

    void postmanEnvironments() {
        const PostmanEnvironmentImport env =
            postman_environment::parse(fixture(u"interchange/shop.postman_environment.json"_s));
        QVERIFY2(env.error.isEmpty(), qPrintable(env.error));
        QCOMPARE(env.name, u"Shop (staging)"_s);
        QVERIFY(!env.globals);
        // Order, the secret mark and the disabled state all have to survive; a disabled variable
        // is kept, not dropped.
        QCOMPARE(env.variables,
                 (QList<Variable>{{.name = u"baseUrl"_s, .value = u"http://127.0.0.1:9090"_s},
                                  {.name = u"apiToken"_s, .value = u"s3cr3t"_s, .secret = true},
                                  {.name = u"retries"_s, .value = u"3"_s, .enabled = false}}));
        QCOMPARE(env.notes.size(), 2);  // the value without a key, the repeated key

        const PostmanEnvironmentImport globals =
            postman_environment::parse(fixture(u"interchange/workspace.postman_globals.json"_s));
        QVERIFY(globals.globals);
        QCOMPARE(globals.variables.size(), 1);

        // Written and read back: the same, the secret as a placeholder unless included.
        for (const bool include : {true, false}) {
            const QByteArray file = postman_environment::write(env.name, env.variables, include);
            const PostmanEnvironmentImport back = postman_environment::parse(file);
            QCOMPARE(back.name, env.name);
            QList<Variable> expected = env.variables;
            // Index 1 is apiToken, the only variable marked secret, so it alone changes when
            // secrets are left out.
            if (!include) expected[1].value = u"<secret>"_s;
            QCOMPARE(back.variables, expected);
            // Searching the raw bytes proves more than reading the file back would: the value must
            // not occur anywhere in it, even in a field the parser ignores.
            QCOMPARE(file.contains("s3cr3t"), include);
        }
        // The fourth argument makes it a globals file; the calls above leave it at its default.
        const QByteArray asGlobals =
            postman_environment::write(u"Globals"_s, globals.variables, false, true);
        QVERIFY(postman_environment::parse(asGlobals).globals);
    }

    // The enum is carried as an int, so the column needs no registered type of its own.
    void formatRecognised_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        using F = import_format::Format;
        QTest::newRow("Postman collection")
            << u"postman/v21_everything.json"_s << int(F::postmanCollection);
        QTest::newRow("Postman v2.0") << u"postman/v20_forms.json"_s << int(F::postmanCollection);
        QTest::newRow("environment")
            << u"interchange/shop.postman_environment.json"_s << int(F::postmanEnvironment);
        QTest::newRow("globals") << u"interchange/workspace.postman_globals.json"_s
                                 << int(F::postmanGlobals);
        QTest::newRow("OpenAPI YAML") << u"openapi/v3.0/petstore.yaml"_s << int(F::openApi);
        QTest::newRow("OpenAPI JSON") << u"openapi/v3.1/webhook-example.json"_s << int(F::openApi);
        QTest::newRow("Swagger") << u"openapi/v2.0/json/petstore.json"_s << int(F::swagger);
        QTest::newRow("Insomnia v4") << u"interchange/insomnia_v4.json"_s << int(F::insomnia);
        QTest::newRow("Insomnia v5") << u"interchange/insomnia_v5.yaml"_s << int(F::insomnia);
        QTest::newRow("HAR") << u"interchange/browser.har"_s << int(F::har);
        // Only the bytes are passed to detect, so the name and extension of a file give it no
        // hint.
        QTest::newRow("cURL") << u"interchange/command.txt"_s << int(F::curl);
    }
    void formatRecognised() {
        QFETCH(QString, file);
        QFETCH(int, format);
        const QByteArray text = fixture(file);
        // Checked first because fixture returns nothing for a missing file, which would otherwise
        // look like a failure to recognise the format.
        QVERIFY(!text.isEmpty());
        const import_format::Detected detected = import_format::detect(text);
        QVERIFY2(detected.error.isEmpty(), qPrintable(detected.error));
        QCOMPARE(int(detected.format), format);
    }

    // The second column is a piece of the expected message, not the whole of it.
    void untrustedInput_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << u"no object"_s;
        QTest::newRow("a list") << QByteArray("[1, 2]") << u"no object"_s;
        // It begins like a HAR log but breaks off, so the syntax error is what must be reported.
        QTest::newRow("broken JSON") << QByteArray("{\"log\": {") << u"not valid JSON"_s;
        // Without a depth limit, a parser that recurses for each bracket could run out of stack on
        // 100000 of them.
        QTest::newRow("deep") << QByteArray(100000, '[') << u"deeper than 256"_s;
        QTest::newRow("other JSON") << QByteArray("{\"hello\": 1}") << u"none of the formats"_s;
        QTest::newRow("text") << QByteArray("GET / HTTP/1.1\n") << u"no object"_s;
    }
    void untrustedInput() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const import_format::Detected detected = import_format::detect(text);
        QCOMPARE(detected.format, import_format::Format::unknown);
        QVERIFY2(detected.error.contains(error), qPrintable(detected.error));
        // Each importer refuses it with a reason.
        QVERIFY(!insomnia_import::parse(text).error.isEmpty());
        QVERIFY(!har_import::parse(text, u"x"_s, true).error.isEmpty());
        QVERIFY(!postman_environment::parse(text).error.isEmpty());
    }

    void oversizedTextRefused() {
        // 50 * 1024 * 1024 is 52,428,800, so this is one byte over the limit. Spaces alone hold no
        // JSON value, so getting exactly the size message shows that the length is tested before
        // any parsing error is reported.
        const QByteArray big(50 * 1024 * 1024 + 1, ' ');
        const QString message = u"The file is larger than 50 MB and was not read."_s;
        QCOMPARE(insomnia_import::parse(big).error, message);
        QCOMPARE(har_import::parse(big, u"x"_s, true).error, message);
        QCOMPARE(postman_environment::parse(big).error, message);
    }

    void malformedButRecognised() {
        // Entries of the wrong shapes are skipped, never a crash.
        const InsomniaImport v4 = insomnia_import::parse(
            R"({"_type":"export","__export_format":4,"resources":[1,"x",{"_type":"request","parentId":"wrk","url":5,"headers":{"a":1},"body":[]},{"_id":"wrk","_type":"workspace"}]})");
        QVERIFY2(v4.error.isEmpty(), qPrintable(v4.error));
        // The number and the string among the resources are skipped. The request still counts
        // despite its numeric url, object headers and list body, and although the workspace it
        // names as parent comes after it.
        QCOMPARE(v4.requestCount, 1);
        // The export is known as Insomnia's, but its format number is refused, and the message
        // names that number.
        QCOMPARE(insomnia_import::parse(R"({"_type":"export","__export_format":9,"resources":[]})")
                     .error,
                 u"Insomnia exports of format 9 are not read here."_s);
        // A numeric method, a header that is no object, a header with a numeric name and a text in
        // place of postData: the import must still give a folder.
        const HarImport har = har_import::parse(
            R"({"log":{"entries":[{"request":{"method":1,"headers":[1,{"name":2}],"postData":"x"}}]}})",
            u"x"_s, true);
        QVERIFY2(har.folder, qPrintable(har.error));
        const PostmanEnvironmentImport env = postman_environment::parse(
            R"({"name":"e","values":[null,{"key":{"a":1}},{"key":"k","value":{"a":1}}]})");
        QVERIFY2(env.error.isEmpty(), qPrintable(env.error));
        // The null entry and the one whose key is an object are dropped, which leaves only "k".
        // Its object value is kept as compact JSON text.
        QCOMPARE(env.variables.size(), 1);
        QCOMPARE(env.variables.first().value, u"{\"a\":1}"_s);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestInterchangeFormats)
#include "test_interchange_formats.moc"
