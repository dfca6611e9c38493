// OpenAPI and Swagger descriptions read into the saved tree: the OpenAPI Initiative's own
// examples (tests/support/openapi, JSON and YAML of each), the details a user would check
// (names, URLs, parameters, bodies, auth, servers), and untrusted input that must give an
// error or a bounded result, never a crash or a hang.
#include "interchange/openapi/openapi_import.h"
#include "models/oauth2_settings.h"

#include "models/saved_tree.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The result is empty when the file is not there, which publishedExamples() checks so that a
// missing fixture is not mistaken for a failed import.
QString fixture(const QString& name) {
    return support::testData(u"openapi/"_s + name);
}

// Every request below the folder, depth first.
QList<SidebarItem> requests(const SidebarItem& folder) {
    QList<SidebarItem> out;
    // A std::function, because a lambda cannot call itself by name. Items without children count
    // as empty folders, and requests are collected in the order the tree shows them.
    std::function<void(const SidebarItem&)> walk = [&](const SidebarItem& item) {
        if (item.isFolder()) {
            for (const SidebarItem& child : item.children.value_or(QList<SidebarItem>()))
                walk(child);
        } else {
            out.append(item);
        }
    };
    walk(folder);
    return out;
}

// The first request named `name` (or, with a method given, the first of that method).
std::optional<RequestModel> request(const OpenApiImport& imported, const QString& name,
                                    const QString& method = {}) {
    // The folder is dereferenced unchecked, so a caller has to know that the import succeeded.
    // When a method is given the name is ignored, and when several requests match, the first in
    // tree order is returned.
    for (const SidebarItem& item : requests(*imported.folder))
        if (method.isEmpty() ? item.name == name : item.request->method == method)
            return *item.request;
    return std::nullopt;
}

std::optional<RequestModel> requestByMethod(const OpenApiImport& imported, const QString& method) {
    return request(imported, {}, method);
}

// Reads from memory, so the malformed inputs below need no files on disk.
OpenApiImport parseText(const QByteArray& text) {
    return openapi_import::parse(text);
}

}  // namespace

class TestOpenApiImport final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void publishedExamples_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("operations");
        QTest::addColumn<QString>("format");
        // One entry for each OpenAPI 3 example, used for both its YAML and its JSON form, which
        // must give the same title, number of operations and version. The webhook example has no
        // paths to call, hence 0 operations.
        const struct {
            const char* file;
            const char* title;
            int operations;
            const char* format;
        } rows[] = {
            {"v3.0/petstore", "Swagger Petstore", 3, "OpenAPI 3.0.0"},
            {"v3.0/petstore-expanded", "Swagger Petstore", 4, "OpenAPI 3.0.0"},
            {"v3.0/uspto", "USPTO Data Set API", 3, "OpenAPI 3.0.1"},
            {"v3.0/link-example", "Link Example", 6, "OpenAPI 3.0.0"},
            {"v3.0/callback-example", "Callback Example", 1, "OpenAPI 3.0.0"},
            {"v3.0/api-with-examples", "Simple API overview", 2, "OpenAPI 3.0.0"},
            {"v3.1/webhook-example", "Webhook Example", 0, "OpenAPI 3.1.0"},
        };
        // Seven entries with two extensions give 14 rows; the Swagger 2.0 loop below adds six and
        // the split description one, 21 in all. The row name is the file name, so a failure points
        // at the file.
        for (const auto& r : rows)
            for (const char* ext : {".yaml", ".json"})
                QTest::newRow(QByteArray(QByteArray(r.file) + ext).constData())
                    << QString::fromLatin1(QByteArray(r.file) + ext) << QString::fromUtf8(r.title)
                    << r.operations << QString::fromLatin1(r.format);
        // The 2.0 examples are sorted into folders by format, so the extension follows from the
        // folder: "v2.0/yaml/" and "uber" give "v2.0/yaml/uber.yaml".
        for (const char* f : {"petstore", "petstore-expanded", "uber"})
            for (const char* dir : {"v2.0/yaml/", "v2.0/json/"}) {
                const QByteArray file =
                    QByteArray(dir) + f + (QByteArray(dir).contains("yaml") ? ".yaml" : ".json");
                QTest::newRow(file.constData())
                    << QString::fromLatin1(file)
                    << (QByteArray(f) == "uber" ? u"Uber API"_s : u"Swagger Petstore"_s)
                    << (QByteArray(f) == "uber"       ? 5
                        : QByteArray(f) == "petstore" ? 3
                                                      : 4)
                    << u"Swagger 2.0"_s;
            }
        // The same API spread over several files, which can be read in full only if references to
        // neighbouring files are followed from the place of the main one.
        QTest::newRow("v2.0 split over files") << u"v2.0/yaml/petstore-separate/api/swagger.yaml"_s
                                               << u"Swagger Petstore"_s << 4 << u"Swagger 2.0"_s;
    }
    void publishedExamples() {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QFETCH(int, operations);
        QFETCH(QString, format);
        const QString path = fixture(file);
        QVERIFY2(!path.isEmpty(), qPrintable(file));
        const OpenApiImport imported = openapi_import::parseFile(path);
        QVERIFY2(imported.folder, qPrintable(imported.error));
        QCOMPARE(imported.folder->name, title);
        QCOMPARE(imported.format, format);
        // The count the importer reports and the requests really found in the tree are compared
        // separately, so neither can drift from the other unnoticed.
        QCOMPARE(imported.requestCount, qsizetype(operations));
        QCOMPARE(requests(*imported.folder).size(), qsizetype(operations));
        // Each request goes through the baseUrl variable instead of a fixed server, so changing
        // the environment moves the whole collection. For the webhook example this loop has
        // nothing to visit.
        for (const SidebarItem& item : requests(*imported.folder)) {
            QVERIFY(item.request->url.startsWith(u"{{baseUrl}}/"));
            QVERIFY(!item.name.isEmpty());
        }
        // Holds even for a description without operations: the variable the URLs use must be
        // defined somewhere.
        QVERIFY(!imported.environments.isEmpty());
        // Everything referenced beside the file was found.
        for (const QString& note : imported.notes)
            QVERIFY2(!note.contains(u"not found"), qPrintable(note));
    }

    void petstoreAsAUserSeesIt() {
        const OpenApiImport imported = openapi_import::parseFile(fixture(u"v3.0/petstore.yaml"_s));
        QVERIFY(imported.folder);
        // A reference into the import result, which therefore has to outlive it; imported is a
        // local of this test for that reason as well.
        const QList<SidebarItem>& top = *imported.folder->children;
        QCOMPARE(top.size(), 1);
        QCOMPARE(top.first().name, u"pets"_s);  // the first tag
        const std::optional<RequestModel> list = request(imported, u"List all pets"_s);
        QVERIFY(list);
        QCOMPARE(list->method, u"GET"_s);
        QCOMPARE(list->url, u"{{baseUrl}}/pets"_s);
        QVERIFY(list->params.contains(u"limit"_s));
        QCOMPARE(list->disabledParams, QStringList{u"limit"_s});  // optional: present, off
        const std::optional<RequestModel> one = request(imported, u"Info for a specific pet"_s);
        QVERIFY(one);
        // The braces of the description's path become the colon form, {petId} to :petId, and the
        // same name appears as a path variable for the user to fill in.
        QCOMPARE(one->url, u"{{baseUrl}}/pets/:petId"_s);
        QCOMPARE(one->pathVariables.keys(), QStringList{u"petId"_s});
        // One server gives one environment, named after the API's title alone. With several
        // servers the name has to tell them apart, as the "Shapes (Production)" check further down
        // shows.
        QCOMPARE(imported.environments.size(), 1);
        QCOMPARE(imported.environments.first().name, u"Swagger Petstore"_s);
        QCOMPARE(imported.environments.first().variables.first().name, u"baseUrl"_s);
        QCOMPARE(imported.environments.first().variables.first().value,
                 u"http://petstore.swagger.io/v1"_s);
    }

    void bodiesServersAndFiles() {
        // Server variables take their defaults; a form body from its schema's defaults.
        OpenApiImport imported = openapi_import::parseFile(fixture(u"v3.0/uspto.yaml"_s));
        // The variable's value below is the server address after its placeholders were filled in,
        // so no brace may be left in it.
        QVERIFY(imported.folder);
        QCOMPARE(imported.environments.first().variables.first().value,
                 u"https://developer.uspto.gov/ds-api"_s);
        const std::optional<RequestModel> search = requestByMethod(imported, u"POST"_s);
        QVERIFY(search);
        QCOMPARE(search->bodyContentType, u"application/x-www-form-urlencoded"_s);
        QCOMPARE(search->bodyKind, u"form"_s);
        // The value comes from the default that the schema gives this field, so the form can be
        // sent without typing anything.
        QCOMPARE(search->formFields.value(u"criteria"_s), std::optional<QString>(u"*:*"_s));

        // A JSON body sampled from a referenced schema.
        imported = openapi_import::parseFile(fixture(u"v3.0/petstore-expanded.json"_s));
        std::optional<RequestModel> add = requestByMethod(imported, u"POST"_s);
        QVERIFY(add);
        QCOMPARE(add->bodyContentType, u"application/json"_s);
        // A property with no example or default is filled with a placeholder named after its type.
        // The text is compared exactly, so the two-space indent and the order of the properties
        // are part of the expectation.
        QCOMPARE(*add->body, u"{\n  \"name\": \"string\",\n  \"tag\": \"string\"\n}"_s);

        // Swagger 2.0 split over files: parameters and the body schema from beside it.
        imported =
            openapi_import::parseFile(fixture(u"v2.0/yaml/petstore-separate/api/swagger.yaml"_s));
        QVERIFY(imported.folder);
        // Swagger 2.0 has no list of servers; the address is put together from the scheme, host
        // and base path of the description.
        QCOMPARE(imported.environments.first().variables.first().value,
                 u"http://petstore.swagger.io/api"_s);
        const std::optional<RequestModel> find = request(imported, u"findPets"_s);
        add = requestByMethod(imported, u"POST"_s);
        QVERIFY(find);
        // The order is that of the description. Sorted by name, "limit" would come before "tags".
        QCOMPARE(find->params.keys(), (QStringList{u"tags"_s, u"limit"_s}));
        // The property is declared in a file beside the main one, so finding it in the body shows
        // that the schema reference was followed.
        QVERIFY2(add->body->contains(u"\"name\""), qPrintable(*add->body));

        // What is left behind is said.
        imported = openapi_import::parseFile(fixture(u"v3.0/callback-example.yaml"_s));
        // A callback is a call made by the server, so it cannot become a request to send; the note
        // names it so that the user knows it was left out.
        QVERIFY(imported.notes.join(u'\n').contains(u"callback \"onData\""));
        imported = openapi_import::parseFile(fixture(u"v3.1/webhook-example.yaml"_s));
        QVERIFY(imported.notes.join(u'\n').contains(u"webhook"));
    }

    // One description made for this test packs the schema and security cases together; each
    // operation in it covers a few of them.
    void schemasAndSecurity() {
        const OpenApiImport imported = openapi_import::parseFile(fixture(u"cases/shapes.json"_s));
        QVERIFY2(imported.folder, qPrintable(imported.error));
        const std::optional<RequestModel> put = request(imported, u"putNode"_s);
        QVERIFY(put);
        QCOMPARE(put->url, u"{{baseUrl}}/nodes/:id"_s);
        // The header takes the value given in the description and is switched on, in contrast to
        // the optional "limit" of the pet store, which is present but off.
        QCOMPARE(put->headers.value(u"X-Trace"_s), std::optional<QString>(u"t-1"_s));
        QVERIFY(put->disabledHeaders.isEmpty());
        QCOMPARE(put->authType, u"API Key"_s);
        // An API key scheme carries over both its name and its place. Here the place is the query,
        // so sending the key as a header would be wrong.
        QCOMPARE(put->apiKeyName, std::optional<QString>(u"api_key"_s));
        QCOMPARE(put->apiKeyIn, u"query"_s);
        // allOf merged, enum's first, formats given plausible values, first of oneOf, and the
        // cycle through "child" cut at its second visit.
        QCOMPARE(*put->body, QString::fromUtf8(nlohmann::ordered_json::parse(R"({
            "name": "root", "kind": "leaf", "when": "2024-01-01T12:00:00Z",
            "id": "3fa85f64-5717-4562-b3fc-2c963f66afa6", "shape": 0,
            "child": null, "children": []})")
                                                   .dump(2)
                                                   .c_str()));
        // This operation is found by method and path, with the braces of the original path,
        // although the URL of the request itself uses the colon form.
        QCOMPARE(request(imported, u"GET /nodes/{id}"_s)->authType, u"Bearer Token"_s);
        QCOMPARE(request(imported, u"Remove"_s)->authType, u"Basic Auth"_s);
        // A multipart body: its parts, a binary one as a file part left for the user.
        const std::optional<RequestModel> upload = request(imported, u"upload"_s);
        QVERIFY(upload);
        QCOMPARE(upload->bodyKind, u"multipart"_s);
        // The file part has no value, because a description cannot name a file on the user's disk;
        // the text part is filled in.
        QCOMPARE(upload->multipartParts, (MultipartParts{{.name = u"title"_s, .value = u"cat"_s},
                                                         {.name = u"picture"_s, .isFile = true}}));
        // Whatever cannot be carried over has to be named in a note. The last of these checks also
        // shows that a reference to another host is reported and not downloaded.
        const QString notes = imported.notes.join(u'\n');
        QVERIFY2(notes.contains(u"cookie parameter \"session\""), qPrintable(notes));
        QVERIFY2(notes.contains(u"(oauth2) not carried over"), qPrintable(notes));
        QVERIFY2(notes.contains(u"Remote reference not fetched: https://remote.example/body.json"),
                 qPrintable(notes));
        // Two servers give two environments in the order of the description, and both define the
        // same variable, so the user switches between them without touching a request.
        QCOMPARE(imported.environments.size(), 2);
        QCOMPARE(imported.environments.at(0).name, u"Shapes (Production)"_s);
        QCOMPARE(imported.environments.at(0).variables.first().value, u"https://a.example/v1"_s);
        QCOMPARE(imported.environments.at(1).variables.first().value, u"https://staging.example"_s);
    }

    // An oauth2 scheme becomes the OAuth 2.0 settings of its first flow that is a grant
    // here, with the scopes the operation asks for; an implicit flow alone is left behind.
    void oauth2FlowsBecomeOAuthSettings() {
        const OpenApiImport v3 = openapi_import::parseFile(fixture(u"cases/oauth.json"_s));
        QVERIFY2(v3.folder, qPrintable(v3.error));
        const std::optional<RequestModel> me = request(v3, u"me"_s);
        QVERIFY(me);
        QCOMPARE(me->authType, u"OAuth 2.0"_s);
        QCOMPARE(me->oauth2->grantType, OAuth2Settings::kAuthorizationCode);
        QCOMPARE(me->oauth2->authUrl, u"https://id.example/authorize"_s);
        QCOMPARE(me->oauth2->tokenUrl, u"https://id.example/token"_s);
        // The scopes come from the operation's own security requirement and are joined by a space,
        // which is how OAuth 2.0 sends them.
        QCOMPARE(me->oauth2->scope, u"read profile"_s);
        QCOMPARE(request(v3, u"jobs"_s)->oauth2->grantType, OAuth2Settings::kClientCredentials);
        // With nothing but an implicit flow there is no grant to choose, so the request falls back
        // to no authentication and the note names the scheme.
        QCOMPARE(request(v3, u"old"_s)->authType, u"No Auth"_s);
        QVERIFY(v3.notes.join(u'\n').contains(u"\"implicitOnly\" (oauth2) not carried over"));

        // Swagger 2.0 describes its flows in another layout than OpenAPI 3, but they have to end
        // up in the same settings.
        const OpenApiImport v2 = openapi_import::parseFile(fixture(u"cases/oauth_swagger.json"_s));
        QVERIFY2(v2.folder, qPrintable(v2.error));
        const std::optional<RequestModel> pets = request(v2, u"pets"_s);
        QVERIFY(pets);
        QCOMPARE(pets->oauth2->grantType, OAuth2Settings::kPassword);
        QCOMPARE(pets->oauth2->tokenUrl, u"https://id.example/token"_s);
        QCOMPARE(pets->oauth2->scope, u"read:pets"_s);
    }

    // Each text must be refused as a whole; the second column is a part of the message that tells
    // which check stopped it.
    void untrustedInput_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("not OpenAPI") << QByteArray("{\"info\": {}}") << u"not an OpenAPI"_s;
        QTest::newRow("version 4") << QByteArray("openapi: 4.0.0\n") << u"not read here"_s;
        QTest::newRow("broken YAML") << QByteArray("openapi: [3.0\n  : -") << u"valid YAML"_s;
        QTest::newRow("broken JSON") << QByteArray("{\"openapi\": ") << u"not valid JSON"_s;
        // A parser that recursed once per bracket could run out of stack long before 100000
        // levels. The limit of 256 ends the reading early, with a message.
        QTest::newRow("deep JSON") << QByteArray(100000, '[') << u"deeper than 256"_s;
        // The "a: " in front makes this YAML and not JSON, so that the YAML reader's own depth
        // check is exercised.
        QTest::newRow("deep YAML flow")
            << QByteArray("a: ") + QByteArray(100000, '[') << u"deeper than 256"_s;
        QByteArray dashes;
        // Each dash opens a list inside the one before, so "- - - x" is three levels deep and this
        // text reaches 50000 levels without a single bracket.
        for (int i = 0; i < 50000; ++i) dashes += "- ";
        QTest::newRow("deep YAML block") << dashes + "x\n" << u"deeper than 256"_s;
        // Each line repeats the one before it ten times by alias: a holds 10 items, b stands for
        // 100, and k, the eleventh, for 10 to the power of 11. The text itself is only about 500
        // bytes, so a limit on file size would not catch it; the repeated aliases have to be
        // counted.
        QByteArray laughs = "openapi: 3.0.0\na: &a [x, x, x, x, x, x, x, x, x, x]\n";
        for (char c = 'b'; c <= 'k'; ++c)
            laughs += QByteArray(1, c) + ": &" + c + " [*" + char(c - 1) + ", *" + char(c - 1) +
                      ", *" + char(c - 1) + ", *" + char(c - 1) + ", *" + char(c - 1) + ", *" +
                      char(c - 1) + ", *" + char(c - 1) + ", *" + char(c - 1) + ", *" +
                      char(c - 1) + ", *" + char(c - 1) + "]\n";
        QTest::newRow("billion laughs") << laughs << u"aliases repeated"_s;
        // An empty text is no syntax error, so it is expected to fail the check for a description
        // and not the parser.
        QTest::newRow("empty") << QByteArray() << u"not an OpenAPI"_s;
        // The position counts from zero: the first line takes 15 bytes with its line break, and
        // the text up to and including the opening quote takes another 15, so the bad byte is at
        // 30.
        QTest::newRow("YAML not UTF-8") << QByteArray("openapi: 3.0.0\ninfo: {title: \"\xff\"}\n")
                                        << u"neither JSON nor UTF-8 text (byte 30)"_s;
    }
    void untrustedInput() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const OpenApiImport imported = parseText(text);
        // A failed import leaves the folder unset, which is what a caller tests before using
        // anything else in the result.
        QVERIFY(!imported.folder);
        QVERIFY2(imported.error.contains(error), qPrintable(imported.error));
    }

    // References that loop, or that point nowhere, end with a note, never a hang.
    void referenceCycles() {
        const OpenApiImport imported = openapi_import::parseFile(fixture(u"cases/loops.yaml"_s));
        QVERIFY2(imported.folder, qPrintable(imported.error));
        // The bad references do not sink the import: the one operation is still there, and each
        // problem turns into a note.
        QCOMPARE(imported.requestCount, 1);
        // The list that would lead back into its own schema is left empty, so the body stays
        // finite and valid JSON.
        QCOMPARE(*request(imported, u"POST /c"_s)->body, u"{\n  \"b\": []\n}"_s);
        const QString notes = imported.notes.join(u'\n');
        QVERIFY2(notes.contains(u"a cycle of references"), qPrintable(notes));
        QVERIFY2(notes.contains(u"reference not found: #/nowhere"), qPrintable(notes));
        QVERIFY2(notes.contains(u"referenced file not read: other.yaml"), qPrintable(notes));
    }

    void oversizedFileRefused() {
        QTemporaryDir dir;
        QFile big(dir.filePath(u"big.yaml"_s));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Sets the length without writing any data, one byte above the limit, so the test needs no
        // buffer of that size in memory.
        QVERIFY(big.resize(openapi_import::kMaxBytes + 1));
        big.close();
        const OpenApiImport imported = openapi_import::parseFile(big.fileName());
        QVERIFY(!imported.folder);
        // The exact message shows that the size was the reason. Had the content been parsed, a
        // file of zero bytes would have failed with a different error.
        QCOMPARE(imported.error, u"The file is larger than 200 MB and was not read."_s);
    }
};

// Runs the tests with a QCoreApplication, as importing needs no window or display.
QTEST_GUILESS_MAIN(TestOpenApiImport)
#include "test_openapi_import.moc"
