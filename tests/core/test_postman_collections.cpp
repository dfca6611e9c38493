// Postman collections in and out: hand-written v2.1 and v2.0 files read into one folder
// with a report of what was left behind, damaged files refused with the tree untouched,
// and export followed by import giving the same requests back.
#include "interchange/postman_export.h"
#include "interchange/postman_import.h"
#include "models/request_auth.h"
#include "models/request_body.h"
#include "models/saved_tree.h"
#include "providers/request_provider.h"
#include "scripting/folder_chain.h"
#include "services/password_protector.h"
#include "support/test_data.h"
#include "support/workspace.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Gives an empty array when the file cannot be opened, so a wrong fixture name surfaces in the
// caller's checks on the import and not here.
QByteArray fixture(const QString& name) {
    QFile f(support::testData(u"postman/"_s + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entry at a path of names ("Products/Nested/Create product (json)").
const SidebarItem* at(const SidebarItem& root, const QString& path) {
    // Walks down one level per name and returns a pointer into `root`, so the tree passed in must
    // outlive the result and stay unchanged while it is used. A name that itself holds a slash
    // cannot be reached. The path always splits into at least one name, so an empty path looks for
    // a child with an empty name and never yields the root.
    const SidebarItem* node = &root;
    for (const QString& name : path.split(u'/')) {
        if (!node->children) return nullptr;
        const SidebarItem* next = nullptr;
        // The loop has no early exit: among siblings of the same name the last one wins.
        for (const SidebarItem& child : *node->children)
            if (child.name == name) next = &child;
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

// "-" marks a row switched off.
QString headerLines(const RequestModel& r) {
    // One "name: value" line per header, in the order of the map. An Accept row that is on and an
    // X-Debug row that is off give "Accept: application/json\n-X-Debug: 1"; no headers give an
    // empty string.
    QStringList lines;
    for (const auto& [k, v] : r.headers)
        lines.append((r.disabledHeaders.contains(k) ? u"-"_s : QString()) + k + u": " + v);
    return lines.join(u'\n');
}

// The body of whichever kind the request sends, as one line; "-" marks a row switched off.
QString bodyOf(const RequestModel& r) {
    // Only the fields of the kind in `bodyKind` are read, so content left in another kind's fields
    // does not show. The prefix ("form: ", "file: " and so on) makes a wrong kind fail the
    // comparison even where the content would match.
    QStringList rows;
    if (r.bodyKind == request_body::kForm) {
        for (const auto& [k, v] : r.formFields)
            rows.append((r.disabledFormFields.contains(k) ? u"-"_s : QString()) + k + u'=' + v);
        return u"form: "_s + rows.join(u", "_s);
    }
    if (r.bodyKind == request_body::kMultipart) {
        // A file part is told from a text part by "=@", and the type is added only when there is
        // one: part "file" with the value "/home/me/a.png" and no type reads
        // "file=@/home/me/a.png".
        for (const MultipartPart& p : r.multipartParts)
            rows.append((p.enabled ? QString() : u"-"_s) + p.name + (p.isFile ? u"=@"_s : u"="_s) +
                        p.value +
                        (p.contentType.isEmpty() ? QString() : u";type="_s + p.contentType));
        return u"multipart: "_s + rows.join(u", "_s);
    }
    if (r.bodyKind == request_body::kFile) return u"file: "_s + r.bodyFile.value_or(u"(none)"_s);
    if (r.bodyKind == request_body::kGraphql)
        return u"graphql: "_s + r.graphqlQuery.value_or(QString()) + u" | "_s +
               r.graphqlVariables.value_or(u"(none)"_s);
    // Any other kind falls through to the raw body. An unset body reads "(none)" while one set to
    // empty text reads "", so the two stay distinct in a comparison.
    return r.body.value_or(u"(none)"_s);
}

// Ids aside, which every import makes afresh.
SidebarItem withoutIds(SidebarItem item) {
    // Works on its own copy, level by level, so the caller's tree keeps its ids. Everything but
    // the ids is left in, including the expanded state and the name.
    item.id.clear();
    // Unset children stay unset and an empty list stays an empty list; otherwise an empty folder
    // could compare equal to an item without children.
    if (item.children) {
        QList<SidebarItem> children;
        for (const SidebarItem& c : *item.children) children.append(withoutIds(c));
        item.children = children;
    }
    return item;
}

}  // namespace

// A slot whose name ends in _data fills the table for the slot it is named after, which Qt Test
// then runs once per row. The tests hold no members and parse their input anew, so none depends on
// another having run.
class TestPostmanCollections final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void importsV21_data() {
        // The columns after `path` are expected texts in the forms that headerLines, bodyOf and
        // the auth expression in importsV21 produce. A change to one of those forms has to be made
        // in these rows too.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("auth");

        const QString none = u"(none)"_s;
        // The auth column spells out type, user name and password but no token, so a bearer row
        // checks only which type is sent. The token itself is checked in reportsWhatWasLeftBehind.
        QTest::newRow("folder bearer inherited, disabled header switched off")
            << u"Products/List products"_s << u"GET"_s
            << u"{{baseUrl}}/products?page={{page}}&limit=20"_s
            << u"Accept: application/json\n-X-Debug: 1"_s << none << u""_s << u"Bearer Token"_s;
        QTest::newRow("url built from parts, raw json")
            << u"Products/Nested/Create product (json)"_s << u"POST"_s
            << u"https://shop.example.com:8443/v1/products?dry=1"_s << u""_s
            << u"{\n  \"name\": \"Lamp\"\n}"_s << u"application/json"_s << u"Bearer Token"_s;
        // Without the stop this request would end up with the collection's "Basic Auth shop
        // s3cret", as its siblings in Bodies do.
        QTest::newRow("noauth stops inheritance")
            << u"Bodies/XML"_s << u"PUT"_s << u"https://h/xml"_s << u""_s << u"<a/>"_s
            << u"application/xml"_s << u"No Auth"_s;
        // The content type column is empty here because the type stands in the header;
        // bodyContentType does not repeat it.
        QTest::newRow("own content type header wins")
            << u"Bodies/Text with own type"_s << u"POST"_s << u"https://h/t"_s
            << u"Content-Type: text/csv"_s << u"a,b\n1,2"_s << u""_s << u"Basic Auth shop s3cret"_s;
        QTest::newRow("urlencoded as a form, row switched off")
            << u"Bodies/Form"_s << u"POST"_s << u"https://h/form"_s << u""_s
            << u"form: q=a b&c, -skip=x, é=ü"_s << u"application/x-www-form-urlencoded"_s
            << u"Basic Auth shop s3cret"_s;
        QTest::newRow("form-data file part")
            << u"Bodies/Multipart"_s << u"POST"_s << u"https://h/upload"_s << u""_s
            << u"multipart: file=@/home/me/a.png"_s << u"multipart/form-data"_s
            << u"Basic Auth shop s3cret"_s;
        QTest::newRow("file, its type guessed")
            << u"Bodies/Binary"_s << u"POST"_s << u"https://h/bin"_s << u""_s
            << u"file: /tmp/x.bin"_s << u"application/octet-stream"_s
            << u"Basic Auth shop s3cret"_s;
        QTest::newRow("graphql") << u"Bodies/GraphQL"_s << u"POST"_s << u"https://h/graphql"_s
                                 << u""_s << u"graphql: { me { id } } | {\"a\": 1}"_s
                                 << u"application/json"_s << u"Basic Auth shop s3cret"_s;
        // As newman sends it: a request given as its URL alone has the collection's auth.
        QTest::newRow("request as a plain string")
            << u"Plain string request"_s << u"GET"_s << u"https://h/plain"_s << u""_s << none
            << u""_s << u"Basic Auth shop s3cret"_s;
    }
    void importsV21() {
        const PostmanImport imported = postman_import::parse(fixture(u"v21_everything.json"_s));
        QVERIFY2(imported.folder, qPrintable(imported.error));
        QCOMPARE(imported.folder->name, u"Shop API"_s);
        QFETCH(QString, path);
        const SidebarItem* item = at(*imported.folder, path);
        // Both halves are needed: `at` gives null for a path that leads nowhere, and a folder is
        // found but has no request to dereference.
        QVERIFY2(item && item->request, qPrintable(path));
        // A reference into `imported`, which therefore has to stay alive and unchanged to the end
        // of the test.
        const RequestModel& r = *item->request;
        QCOMPARE(r.name, std::optional<QString>(item->name));
        QTEST(r.method, "method");
        QTEST(r.url, "url");
        QTEST(headerLines(r), "headers");
        QTEST(bodyOf(r), "body");
        QTEST(r.bodyContentType, "contentType");
        // The auth that is sent: a request without its own takes its folders'.
        const RequestModel sent =
            folder_chain::apply({}, folder_chain::ancestors({*imported.folder}, item->id), r)
                .request;
        // Joined with spaces, and a part that is unset leaves no gap: type "Basic Auth", user
        // "shop" and password "s3cret" read "Basic Auth shop s3cret", a bearer request just
        // "Bearer Token".
        QTEST(QString(sent.authType + (sent.authUsername ? u' ' + *sent.authUsername : QString()) +
                      (sent.authPassword ? u' ' + *sent.authPassword : QString())),
              "auth");
    }

    // A query row switched off waits in Params, switched off; the URL holds those that are on.
    void switchedOffQueryRowsComeAlong() {
        const PostmanImport imported = postman_import::parse(fixture(u"v21_everything.json"_s));
        QVERIFY(imported.folder);
        const SidebarItem* item = at(*imported.folder, u"Products/List products"_s);
        QVERIFY(item && item->request);
        // The rows that are on (page and limit) are already in the URL, as the first row of
        // importsV21_data shows. Listing them here as well would give them two places, so Params
        // holds nothing but the row that is off.
        QCOMPARE(item->request->params, (OrderedMap{{u"off"_s, u"x"_s}}));
        QCOMPARE(item->request->disabledParams, QStringList{u"off"_s});
        // The one row is disabled, so nothing is left to add to the URL when sending.
        QVERIFY(item->request->sentParams().isEmpty());
    }

    void reportsWhatWasLeftBehind() {
        const PostmanImport imported = postman_import::parse(fixture(u"v21_everything.json"_s));
        QVERIFY(imported.folder);
        QCOMPARE(imported.requestCount, 10);
        // The notes are joined so that each expected phrase may stand in any note, at any
        // position; other notes do not make the test fail.
        const QString report = imported.notes.join(u'\n');
        for (const QString& expected :
             {u"Shop API / Products / List products: 1 saved example response"_s,
              u"Shop API / Bodies / Digest: digest authentication not carried over"_s}) {
            QVERIFY2(report.contains(expected), qPrintable(expected + u"\nnot in:\n"_s + report));
        }
        // Scripts, auth and variables of requests, folders and the collection are carried
        // over, so the report does not list them.
        QVERIFY2(!report.contains(u"script not carried over"_s), qPrintable(report));
        QVERIFY2(!report.contains(u"variable page"_s), qPrintable(report));
        // The collection's own script, auth and variables become the settings of the folder that
        // stands for it. The reference points into `imported` and is used again further down as an
        // argument to the export.
        const FolderSettings& collection = *imported.folder->settings;
        QCOMPARE(collection.preRequestScript, u"pm.variables.set('t', Date.now());"_s);
        QCOMPARE(collection.auth.authType, u"Basic Auth"_s);
        QCOMPARE(collection.variables,
                 (QList<Variable>{
                     Variable{.name = u"baseUrl"_s, .value = u"https://api.example.com"_s}}));
        const FolderSettings& products = *at(*imported.folder, u"Products"_s)->settings;
        QCOMPARE(products.auth.authToken, std::optional<QString>(u"tok-123"_s));
        QCOMPARE(products.variables,
                 (QList<Variable>{Variable{.name = u"page"_s, .value = u"1"_s}}));
        // The model keeps the wish to inherit, not the folder's auth copied in. importsV21 sees
        // "Bearer Token" for this same request only because it resolves the folder chain first.
        QCOMPARE(at(*imported.folder, u"Products/List products"_s)->request->authType,
                 request_auth::kInherit);
        const SidebarItem* created =
            at(*imported.folder, u"Products/Nested/Create product (json)"_s);
        QVERIFY(created);
        QCOMPARE(created->request->testScript,
                 u"pm.test('ok', () => pm.response.to.have.status(201));"_s);
        QVERIFY(created->request->preRequestScript.isEmpty());
        // And they go out again with an export, and come back.
        const PostmanImport back = postman_import::parse(
            postman_export::collection(u"Shop API"_s, *imported.folder->children, false));
        // This export is made without secrets, which is enough because only the scripts are
        // compared afterwards.
        QVERIFY2(back.folder, qPrintable(back.error));
        QCOMPARE(at(*back.folder, u"Products/Nested/Create product (json)"_s)->request->testScript,
                 created->request->testScript);
        // Folder settings go out and come back too (headers in the program's own member).
        SidebarItem shop = *imported.folder;
        // `shop`, `kids` and `withHeaders` are copies, so `imported` still holds what the file
        // said when its variables and order are checked below.
        QList<SidebarItem> kids = *shop.children;
        // Index 0 is the Products folder, by the order that the last check of this test confirms.
        FolderSettings withHeaders = *kids[0].settings;
        // A header that is off is listed twice, with its value here and by name in
        // disabledHeaders; both have to return for the settings to compare equal.
        withHeaders.headers = {{u"X-Team"_s, u"a"_s}, {u"X-Off"_s, u"b"_s}};
        withHeaders.disabledHeaders = {u"X-Off"_s};
        withHeaders.testScript = u"pm.test('folder', () => {});\nconsole.log(1);"_s;
        kids[0] = kids[0].copyWith({.settings = withHeaders});
        // Secrets are written this time, since the settings compared below include a password and
        // a token that a placeholder would replace. The export takes only a list of children, so
        // the collection's own settings go along as a separate argument.
        const PostmanImport again = postman_import::parse(
            postman_export::collection(u"Shop API"_s, kids, true, collection));
        QVERIFY2(again.folder, qPrintable(again.error));
        QCOMPARE(*again.folder->settings, collection);
        QCOMPARE(*at(*again.folder, u"Products"_s)->settings, withHeaders);
        QCOMPARE(at(*again.folder, u"Products/List products"_s)->request->authType,
                 request_auth::kInherit);
        // The collection's own variables are also handed back apart, for a runner.
        QCOMPARE(imported.variables,
                 (QList<Variable>{
                     Variable{.name = u"baseUrl"_s, .value = u"https://api.example.com"_s}}));
        // Order kept: folders and requests as in the file.
        QStringList top;
        // Compared as a list, so a missing, extra or reordered entry at the top level fails alike.
        for (const SidebarItem& c : *imported.folder->children) top.append(c.name);
        QCOMPARE(top, QStringList({u"Products"_s, u"Bodies"_s, u"Plain string request"_s}));
    }

    // Path variables come with the URL that names them, and go out as Postman's own.
    void pathVariablesComeAndGo() {
        const PostmanImport imported = postman_import::parse(fixture(u"v21_bodies.json"_s));
        QVERIFY2(imported.folder, qPrintable(imported.error));
        const SidebarItem* item = at(*imported.folder, u"Get post"_s);
        QVERIFY(item && item->request);
        // The URL keeps its :userId and :postId placeholders; the values stay apart in
        // pathVariables and are not written into the path.
        QCOMPARE(item->request->url, u"{{base}}/users/:userId/posts/:postId?full=1"_s);
        // Those of names the path has, in its order.
        QCOMPARE(item->request->pathVariables,
                 (OrderedMap{{u"userId"_s, u"{{me}}"_s}, {u"postId"_s, u"a b"_s}}));
        QVERIFY2(imported.notes.isEmpty(), qPrintable(imported.notes.join(u'\n')));

        // Dereferencing the item puts a copy of this one request at the top level of the new
        // collection, which is why index 0 finds it below.
        const QByteArray file = postman_export::collection(u"Out"_s, {*item}, false);
        const auto doc = nlohmann::ordered_json::parse(file.toStdString());
        // The dumped text is compared, so the order of members counts too: ordered_json keeps them
        // as the file has them, "key" before "value". The value "a b" goes out unencoded.
        QCOMPARE(doc["item"][0]["request"]["url"]["variable"].dump(),
                 R"([{"key":"userId","value":"{{me}}"},{"key":"postId","value":"a b"}])");
        const PostmanImport back = postman_import::parse(file);
        QVERIFY(back.folder);
        QCOMPARE(back.folder->children->at(0).request->pathVariables,
                 (OrderedMap{{u"userId"_s, u"{{me}}"_s}, {u"postId"_s, u"a b"_s}}));
    }

    // Forms newman reads that hand-written collections use: no "info" (the name at the top),
    // a request given as its URL alone (which still inherits the collection's auth), and
    // one event standing alone instead of in a list.
    void sdkForms() {
        // The adjacent raw strings join into one JSON document with no breaks between them.
        const PostmanImport imported = postman_import::parse(
            R"({"name":"Bare","auth":{"type":"bearer","bearer":[{"key":"token","value":"t"}]},)"
            R"("item":[{"name":"Plain","request":"http://127.0.0.1/x",)"
            R"("event":{"listen":"test","script":{"exec":["pm.test('a', () => {});"]}}}]})");
        QVERIFY2(imported.folder, qPrintable(imported.error));
        QCOMPARE(imported.folder->name, u"Bare"_s);
        const SidebarItem* plain = at(*imported.folder, u"Plain"_s);
        QVERIFY(plain && plain->request);
        QCOMPARE(plain->request->url, u"http://127.0.0.1/x"_s);
        // The bearer auth at the top is not copied into the request; it is only marked as
        // inheriting.
        QCOMPARE(plain->request->authType, request_auth::kInherit);
        QCOMPARE(plain->request->testScript, u"pm.test('a', () => {});"_s);
    }

    void importsV20() {
        const PostmanImport imported = postman_import::parse(fixture(u"v20_forms.json"_s));
        QVERIFY2(imported.folder, qPrintable(imported.error));
        const SidebarItem* basic = at(*imported.folder, u"Basic as object"_s);
        QVERIFY(basic && basic->request);
        QCOMPARE(basic->request->method, u"DELETE"_s);
        // The second value contains a colon of its own: "two: parts" has to come through whole,
        // not cut at its colon.
        QCOMPARE(headerLines(*basic->request), u"X-One: 1\nX-Two: two: parts"_s);
        QCOMPARE(basic->request->authUsername, std::optional<QString>(u"ann"_s));
        QCOMPARE(basic->request->authPassword, std::optional<QString>(u"pw"_s));
        const SidebarItem* bearer = at(*imported.folder, u"Bearer as object"_s);
        QVERIFY(bearer && bearer->request);
        // No headers at all gives an empty string, so this also fails if the token were turned
        // into a header row.
        QCOMPARE(headerLines(*bearer->request), QString());
        QCOMPARE(bearer->request->authToken, std::optional<QString>(u"abc"_s));
    }

    void damagedFilesRefused_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // Half of a good file leaves its outermost object open, which makes it invalid JSON
        // wherever the cut happens to fall.
        const QByteArray good = fixture(u"v21_everything.json"_s);
        QTest::newRow("cut short") << good.left(good.size() / 2) << u"not valid JSON"_s;
        QTest::newRow("not json") << QByteArray("curl https://h") << u"not valid JSON"_s;
        // From here the text parses, and the refusal is about its shape: first an array where an
        // object belongs, then an object with "info" but no "item".
        QTest::newRow("an array") << QByteArray("[1,2]") << u"not a Postman collection"_s;
        QTest::newRow("no items") << QByteArray(R"({"info":{"name":"x"}})")
                                  << u"not a Postman collection"_s;
        // This form has "requests" in place of "item" and gets a message of its own, not the
        // general one about not being a collection.
        QTest::newRow("format v1")
            << QByteArray(R"({"id":"1","name":"x","requests":[]})") << u"format v1"_s;
        // The brackets balance, so this is well-formed JSON and only its depth can be the reason
        // for refusing it.
        QTest::newRow("nested 100,000 deep")
            << QByteArray(100000, '[') + QByteArray(100000, ']') << u"nested too deeply"_s;
        // One byte over the limit. Blanks alone are not valid JSON either, so getting the message
        // about size shows that the size is judged before the content.
        QTest::newRow("over 50 MB")
            << QByteArray(postman_import::kMaxBytes + 1, ' ') << u"larger than 50 MB"_s;
    }
    void damagedFilesRefused() {
        QFETCH(QByteArray, text);
        const PostmanImport imported = postman_import::parse(text);
        // A refused file must leave no folder at all, not a partial one: callers tell success from
        // failure by `folder`.
        QVERIFY(!imported.folder);
        QFETCH(QString, error);
        // Only a part of the message is compared, so its wording around the phrase can change
        // without touching the rows.
        QVERIFY2(imported.error.contains(error), qPrintable(imported.error));
    }

    // Wrong kinds where strings, lists and objects belong: read as far as they make sense.
    // A hostile collection of many bare requests: its stored tree stays within twice the
    // size of the file it came from.
    void storedTreeStaysNearTheImportedSize() {
        // Built by hand with no spare blanks, which keeps the input small and makes the ratio
        // below as strict as it can be for these requests.
        QByteArray file =
            "{\"info\":{\"name\":\"Many\",\"schema\":\"https://schema.getpostman.com/"
            "json/collection/v2.1.0/collection.json\"},\"item\":[";
        constexpr int kItems = 20000;
        for (int i = 0; i < kItems; ++i) {
            const QByteArray n = QByteArray::number(i);
            // A comma goes before every item but the first, as JSON allows none after the last.
            if (i) file += ',';
            // Item 12345 takes 67 bytes, 68 with its comma, so about 136 are left for its stored
            // form. A field written for every request even at its default value would soon use
            // that up.
            file += "{\"name\":\"r" + n + "\",\"request\":{\"method\":\"GET\",\"url\":\"http://h/" +
                    n + "\"}}";
        }
        file += "]}";
        const PostmanImport imported = postman_import::parse(file);
        QVERIFY2(imported.error.isEmpty(), qPrintable(imported.error));
        QCOMPARE(imported.requestCount, kItems);
        support::Workspace ws;
        // Dumped without indentation, so the count holds data and not layout. The sealer is the
        // one toJson needs for passwords, though these requests have none.
        const std::string stored = imported.folder->toJson(*ws.sealer).dump();
        // One size is unsigned and the other signed; as doubles they compare without a sign
        // conversion.
        QVERIFY2(
            double(stored.size()) <= 2.0 * double(file.size()),
            qPrintable(u"%1 bytes stored for %2 imported"_s.arg(stored.size()).arg(file.size())));
    }

    // Numbers, text and null stand where items belong, and objects or lists where text does. An
    // exception leaving parse would fail the test, so reaching the checks is most of what is
    // tested.
    void oddMembersDoNotThrow() {
        const QByteArray odd = R"({"info":{"name":7},"item":[1,"x",null,{"name":["a"],
            "request":{"method":5,"url":{"host":5,"path":[{"value":"p"},3],"query":"q"},
            "header":[{"key":1,"value":{}}],"body":{"mode":"raw","raw":[1]},
            "auth":{"type":"basic","basic":"nope"}}},{"item":{"not":"a list"}}]})";
        const PostmanImport imported = postman_import::parse(odd);
        QVERIFY2(imported.folder, qPrintable(imported.error));
        // A number in place of the name is taken as its text, so 7 becomes "7"; the import does
        // not fail over it.
        QCOMPARE(imported.folder->name, u"7"_s);
    }

    void exportThenImportIsEqual() {
        // Each request below covers a kind of its own. Whatever the export drops or the import
        // reads differently shows up as inequality, so a new field of RequestModel is covered only
        // once one of them sets it to something other than its default.
        RequestModel a;
        a.name = u"Hostile"_s;
        a.url = u"https://api.example.com/v1/x?y=1&z='q'#frag"_s;
        a.method = u"PATCH"_s;
        // The Content-Type header and bodyContentType differ on purpose: both have to come back,
        // neither overwriting the other.
        a.headers = {{u"X-One"_s, u"\"quoted\" $v `b`"_s},
                     {u"X-Off"_s, u"1"_s},
                     {u"Content-Type"_s, u"text/csv"_s}};
        // The URL already has a query and a fragment, so these rows must be placed between the
        // two. The value of q holds a blank, "&", "=" and a non-ASCII letter, which would split or
        // garble the query if written as they are.
        a.params = {{u"page"_s, u"2"_s}, {u"off"_s, u"x y"_s}, {u"q"_s, u"a b&c=ü"_s}};
        a.disabledHeaders = {u"X-Off"_s};
        a.disabledParams = {u"off"_s};
        a.body = u"line 1\nline 2 é 🚀"_s;
        a.bodyContentType = u"application/vnd.custom+json"_s;
        a.authType = u"Basic Auth"_s;
        a.authUsername = u"ann"_s;
        a.authPassword = u"p:w'\""_s;
        // Only name and URL are set, so every other field has to return at its default.
        RequestModel b;
        b.name = u"Defaults"_s;
        b.url = u"example.com"_s;
        RequestModel c;
        c.name = u"Empty body, auth kept while off"_s;
        c.url = u"http://h/"_s;
        c.method = u"OPTIONS"_s;
        // Set but empty, which is not the same as unset; the password below is treated likewise.
        // The user name must survive although the type is "No Auth".
        c.body = QString();
        c.bodyContentType.clear();
        c.authType = u"No Auth"_s;
        c.authUsername = u"kept"_s;
        c.authPassword = QString();
        RequestModel d;
        d.name = u"Bearer"_s;
        d.url = u"https://h/me"_s;
        d.authType = u"Bearer Token"_s;
        d.authToken = u"{{token}}"_s;
        RequestModel e;
        e.name = u"API key in the query"_s;
        e.url = u"https://h/q"_s;
        e.authType = u"API Key"_s;
        e.apiKeyName = u"api_key"_s;
        e.apiKeyValue = u"k-1"_s;
        e.apiKeyIn = u"query"_s;
        RequestModel f;
        f.name = u"Form, path variables"_s;
        f.url = u"https://h/users/:id/:tab"_s;
        // The empty value of `tab` has to return as a row and not vanish.
        f.pathVariables = {{u"id"_s, u"{{me}}"_s}, {u"tab"_s, QString()}};
        f.method = u"POST"_s;
        f.bodyKind = request_body::kForm;
        f.bodyContentType = request_body::kFormType;
        f.formFields = {{u"q"_s, u"a b&c"_s}, {u"off"_s, u"1"_s}};
        f.disabledFormFields = {u"off"_s};
        RequestModel g;
        g.name = u"Multipart"_s;
        g.url = u"https://h/up"_s;
        g.method = u"PUT"_s;
        g.bodyKind = request_body::kMultipart;
        g.bodyContentType = request_body::kMultipartType;
        // The last part is off and is a file part with no path chosen; it must keep both its place
        // and its kind.
        g.multipartParts = {
            {.name = u"note"_s, .isFile = false, .value = u"é\n\"x\""_s, .contentType = {}},
            {.name = u"doc"_s,
             .isFile = true,
             .value = u"/tmp/a b.json"_s,
             .contentType = u"application/json"_s},
            {.name = u"off"_s, .isFile = true, .value = {}, .contentType = {}, .enabled = false}};
        RequestModel h;
        h.name = u"File"_s;
        h.url = u"https://h/bin"_s;
        h.method = u"POST"_s;
        h.bodyKind = request_body::kFile;
        h.bodyFile = u"/data/x.tar.gz"_s;
        // A given type has to be kept as it is and not replaced by one guessed from the file name.
        h.bodyContentType = u"application/x-custom"_s;
        RequestModel i;
        i.name = u"GraphQL"_s;
        i.url = u"https://h/graphql"_s;
        i.method = u"POST"_s;
        i.bodyKind = request_body::kGraphql;
        i.graphqlQuery = u"query Me($n: Int) { me { id } }"_s;
        i.graphqlVariables = u"{\"n\": 1}"_s;
        i.graphqlOperationName = u"Me"_s;
        // Dereferences the name, so a request must have one before it is passed in. The ids need
        // only differ within this tree, as withoutIds clears them before the comparison.
        auto request = [](const RequestModel& r) {
            return SidebarItem{.id = u"r"_s + *r.name, .name = *r.name, .request = r};
        };
        // The order fixes the indices used on the exported JSON below: 0 is Outer, 1 is b, 2 is d,
        // 3 is e, 4 is f, 5 is g, 6 is h and 7 is i. New entries belong at the end.
        const QList<SidebarItem> tree = {
            SidebarItem{
                .id = u"f1"_s,
                .name = u"Outer"_s,
                .type = SidebarItemType::folder,
                .children = QList<SidebarItem>{request(a),
                                               SidebarItem{.id = u"f2"_s,
                                                           .name = u"Inner (empty, folded)"_s,
                                                           .type = SidebarItemType::folder,
                                                           .children = QList<SidebarItem>(),
                                                           .isExpanded = false},
                                               request(c)},
                .isExpanded = true},
            request(b),
            request(d),
            request(e),
            request(f),
            request(g),
            request(h),
            request(i)};

        // With secrets, since a placeholder in place of a password or token would make the
        // requests unequal.
        const QByteArray file = postman_export::collection(u"Everything"_s, tree, true);
        const PostmanImport back = postman_import::parse(file);
        QVERIFY2(back.folder, qPrintable(back.error));
        QVERIFY2(back.notes.isEmpty(), qPrintable(back.notes.join(u'\n')));
        QCOMPARE(back.folder->name, u"Everything"_s);
        QList<SidebarItem> expected, actual;
        for (const SidebarItem& i : tree) expected.append(withoutIds(i));
        for (const SidebarItem& i : *back.folder->children) actual.append(withoutIds(i));
        // Checked before the loop, which indexes both lists by the length of `expected`.
        QCOMPARE(actual.size(), expected.size());
        // Compared one by one and not as whole lists, so that a failure names the entry that
        // differs.
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(actual.at(i) == expected.at(i), qPrintable(expected.at(i).name));

        // What Postman itself reads: the published members.
        const auto doc = nlohmann::ordered_json::parse(file.toStdString());
        QCOMPARE(doc["info"]["schema"].get<std::string>(),
                 "https://schema.getpostman.com/json/collection/v2.1.0/collection.json");
        const auto& hostile = doc["item"][0]["item"][0]["request"];
        // The query already in the URL stays as typed, then come the rows that are on, encoded: in
        // "a b&c=ü" the blank becomes "+", "&" becomes "%26", "=" becomes "%3D" and "ü" becomes
        // "%C3%BC". The fragment stays last.
        QCOMPARE(hostile["url"]["raw"].get<std::string>(),
                 "https://api.example.com/v1/x?y=1&z='q'&page=2&q=a+b%26c%3D%C3%BC#frag");
        QCOMPARE(hostile["auth"]["type"].get<std::string>(), "basic");
        QCOMPARE(hostile["body"]["mode"].get<std::string>(), "raw");
        // Rows switched off are Postman's disabled rows, and not in the raw URL.
        QCOMPARE(hostile["header"][1].dump(), R"({"key":"X-Off","value":"1","disabled":true})");
        // The row that is off comes last although it stands between page and q in Params, and its
        // value is encoded like the others: "x y" becomes "x+y".
        QCOMPARE(hostile["url"]["query"].back().dump(),
                 R"({"key":"off","value":"x+y","disabled":true})");
        // The body kinds as Postman writes them.
        const auto& items = doc["item"];
        // Unlike the query rows, form values are written as typed: "a b&c" keeps its blank and its
        // "&".
        QCOMPARE(items[4]["request"]["body"].dump(),
                 R"({"mode":"urlencoded","urlencoded":[{"key":"q","value":"a b&c"},)"
                 R"({"key":"off","value":"1","disabled":true}]})");
        QCOMPARE(
            items[5]["request"]["body"]["formdata"][1].dump(),
            R"({"key":"doc","type":"file","src":"/tmp/a b.json","contentType":"application/json"})");
        QCOMPARE(items[6]["request"]["body"].dump(),
                 R"({"mode":"file","file":{"src":"/data/x.tar.gz"}})");
        QCOMPARE(items[7]["request"]["body"]["mode"].get<std::string>(), "graphql");
    }

    void exportWritesSecretsOnlyWhenAsked() {
        RequestModel r;
        r.name = u"Login"_s;
        r.url = u"https://h/login"_s;
        r.authType = u"Basic Auth"_s;
        r.authUsername = u"ann"_s;
        r.authPassword = u"hunter2"_s;
        const QList<SidebarItem> tree = {
            SidebarItem{.id = u"1"_s, .name = u"Login"_s, .request = r}};
        QVERIFY(postman_export::hasSecrets(tree));
        // Both checks are needed: the secret must be gone, and a placeholder must stand in its
        // place so the file still shows that a password belongs there.
        const QByteArray hidden = postman_export::collection(u"C"_s, tree, false);
        QVERIFY(!hidden.contains("hunter2"));
        QVERIFY(hidden.contains("<password>"));
        QVERIFY(postman_export::collection(u"C"_s, tree, true).contains("hunter2"));

        // Both variants are copies of `r` and differ from it in type and in the secret that goes
        // with that type.
        RequestModel bearer = r;
        bearer.authType = u"Bearer Token"_s;
        bearer.authToken = u"t0ken-9"_s;
        RequestModel key = r;
        key.authType = u"API Key"_s;
        key.apiKeyName = u"X-Key"_s;
        key.apiKeyValue = u"k3y-9"_s;
        for (const RequestModel& m : {bearer, key}) {
            const QList<SidebarItem> one = {
                SidebarItem{.id = u"1"_s, .name = u"x"_s, .request = m}};
            // Only the bearer variant sets a token, so the presence of one tells which secret this
            // round has to look for.
            const QByteArray secret = m.authToken ? "t0ken-9" : "k3y-9";
            QVERIFY(postman_export::hasSecrets(one));
            QVERIFY(!postman_export::collection(u"C"_s, one, false).contains(secret));
            QVERIFY(postman_export::collection(u"C"_s, one, true).contains(secret));
        }
    }

    // The import is one store of one new folder at the end; nothing else changes.
    void providerAddsOneFolderInOneStore() {
        support::Workspace ws;
        RequestProvider& provider = ws.p();
        // A copy taken ahead of the import, so that the entries that were there can be compared
        // afterwards.
        const QList<SidebarItem> before = provider.savedItems();
        const PostmanImport imported = postman_import::parse(fixture(u"v21_everything.json"_s));
        QVERIFY(imported.folder);
        // The spies are set up just before the call and count only what addImportedFolder emits:
        // one added entry, and no replacement of the whole tree.
        QSignalSpy tree(&provider, &RequestProvider::savedItemAdded);
        QSignalSpy replaced(&provider, &RequestProvider::savedItemsReplaced);
        provider.addImportedFolder(*imported.folder);
        QCOMPARE(tree.count(), 1);
        // The signal carries the id of the new folder, which is the last entry of the saved items.
        QCOMPARE(tree.at(0).at(0).toString(), provider.savedItems().last().id);
        QCOMPARE(replaced.count(), 0);
        QCOMPARE(provider.savedItems().size(), before.size() + 1);
        QCOMPARE(provider.savedItems().mid(0, before.size()), before);
        QCOMPARE(provider.savedItems().last().name, u"Shop API"_s);
        // The new folder's id must not occur anywhere in the earlier tree, or looking an entry up
        // by id would be ambiguous.
        QVERIFY(!saved_tree::usesAnyId(before, {provider.savedItems().last().id}));
        const QList<SidebarItem> after = provider.savedItems();
        // After a restart the items come from what was stored, so equality shows that the import
        // was written out and not just held in memory. `after` is a copy made beforehand.
        QCOMPARE(ws.restart().savedItems(), after);
    }
};

// Makes a main function with a QCoreApplication, so no display is needed. The .moc file is
// included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPostmanCollections)
#include "test_postman_collections.moc"
