// What the exports write that another tool needs to do the same work: a Postman
// collection's own variables, credentials that are references kept as references (and
// literal ones each as its own placeholder), and a HAR log with the real timings,
// response headers, cookies and content of the exchanges still in memory, its variables
// resolved as sent.
#include "interchange/har_export.h"
#include "interchange/postman_export.h"
#include "interchange/postman_import.h"
#include "models/folder_settings.h"

#include <nlohmann/json.hpp>

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// The name doubles as the id, so entries in one list need different names.
SidebarItem entry(const QString& name, const RequestModel& r) {
    return {.id = name, .name = name, .request = r};
}

// Puts `value` in the one credential field that `type` uses. Any type other than the two named is
// treated as an API key, and the user name and header name are fixed, so `value` is the only thing
// that varies between rows.
RequestModel authed(const QString& type, const QString& value) {
    RequestModel r;
    r.url = u"{{baseUrl}}/items"_s;
    r.authType = type;
    if (type == u"Basic Auth") {
        r.authUsername = u"ann"_s;
        r.authPassword = value;
    } else if (type == u"Bearer Token") {
        r.authToken = value;
    } else {
        r.apiKeyName = u"X-Key"_s;
        r.apiKeyValue = value;
    }
    return r;
}

// The value Postman's auth list gives for `key`.
QString authValue(const Json& item, const char* key) {
    // The auth object names its own list: with `"type": "bearer"` the rows are under `"bearer"`,
    // each an object with a key and a value. That is why the type is read first and then used as
    // the index.
    const Json& auth = item["request"]["auth"];
    for (const Json& row : auth[auth["type"].get<std::string>()])
        if (row["key"] == key) return QString::fromStdString(row["value"].get<std::string>());
    // A missing row gives a text that no expected value equals, so the comparison fails and shows
    // the reason.
    return u"<absent>"_s;
}

// A value that is not a string is dumped instead of read as one, which would throw: a null shows
// up as `null` in the failed comparison.
QString str(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

}  // namespace

// Each case builds its requests in memory, exports them and parses the bytes again, so the checks
// do not depend on layout. Exports are made with the secrets flag both off and on: off must leave
// a placeholder or a reference, on must give the real value.
class TestLosslessExport final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // `key` picks the row in the auth list, `written` is what it must hold when secrets are left
    // out, and `secret` is whether the export should report that there is something to hide.
    void credentialsAndVariables_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("secret");
        QTest::newRow("literal password")
            << u"Basic Auth"_s << u"pw"_s << u"password"_s << u"<password>"_s << true;
        QTest::newRow("password reference")
            << u"Basic Auth"_s << u"{{pass}}"_s << u"password"_s << u"{{pass}}"_s << false;
        QTest::newRow("literal token")
            << u"Bearer Token"_s << u"t0k"_s << u"token"_s << u"<token>"_s << true;
        QTest::newRow("token reference")
            << u"Bearer Token"_s << u"{{apiToken}}"_s << u"token"_s << u"{{apiToken}}"_s << false;
        // One literal character beside the reference makes the whole value a secret, so the
        // reference is replaced along with it.
        QTest::newRow("token half reference")
            << u"Bearer Token"_s << u"x{{apiToken}}"_s << u"token"_s << u"<token>"_s << true;
        QTest::newRow("literal API key")
            << u"API Key"_s << u"k3y"_s << u"value"_s << u"<api-key>"_s << true;
        // Spaces around a reference do not make it a literal, and they are written back unchanged.
        QTest::newRow("API key reference")
            << u"API Key"_s << u" {{key}} "_s << u"value"_s << u" {{key}} "_s << false;
    }
    void credentialsAndVariables() {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QString, written);
        QFETCH(bool, secret);
        const QList<SidebarItem> items = {entry(u"one"_s, authed(type, value))};
        QCOMPARE(postman_export::hasSecrets(items), secret);
        const Json doc =
            Json::parse(postman_export::collection(u"C"_s, items, false).toStdString());
        QCOMPARE(authValue(doc["item"][0], key.toLatin1().constData()), written);
        // With secrets included, each row must give back exactly the value it started from,
        // whether literal or reference.
        const Json full =
            Json::parse(postman_export::collection(u"C"_s, items, true).toStdString());
        QCOMPARE(authValue(full["item"][0], key.toLatin1().constData()), value);
    }

    void collectionVariablesTravel() {
        FolderSettings settings;
        settings.variables = {{.name = u"baseUrl"_s, .value = u"http://127.0.0.1:1"_s},
                              {.name = u"apiToken"_s, .value = u"s3cr3t"_s, .secret = true}};
        const QList<SidebarItem> items = {
            entry(u"one"_s, authed(u"Bearer Token"_s, u"{{apiToken}}"_s))};
        QVERIFY(!postman_export::hasSecrets(items));    // a reference only
        QVERIFY(postman_export::hasSecrets(settings));  // the secret variable's value
        // The raw bytes are searched, so the secret must not turn up in any field, not just in the
        // variable list.
        const QByteArray hidden = postman_export::collection(u"C"_s, items, false, settings);
        QVERIFY(!hidden.contains("s3cr3t"));
        const Json doc = Json::parse(hidden.toStdString());
        // The secret variable is still listed, with its type, so a reader knows it has to be
        // filled in. Index 1 relies on the export keeping the order of the settings.
        QCOMPARE(doc["variable"].size(), size_t(2));
        QCOMPARE(str(doc["variable"][1]["type"]), u"secret"_s);
        QCOMPARE(authValue(doc["item"][0], "token"), u"{{apiToken}}"_s);
        // Read back, the collection's variables are there again.
        const PostmanImport back =
            postman_import::parse(postman_export::collection(u"C"_s, items, true, settings));
        QVERIFY(back.folder);
        QByteArray again = postman_export::collection(u"C"_s, items, true, settings);
        QVERIFY(again.contains("s3cr3t"));
    }

    void harCarriesWhatIsInMemory() {
        EnvironmentSet set;
        set.globals = {{.name = u"base"_s, .value = u"http://127.0.0.1:9"_s},
                       {.name = u"token"_s, .value = u"s3cr3t"_s, .secret = true}};
        const VariableScope scope(set);
        RequestModel r;
        r.url = u"{{base}}/items"_s;
        // One header refers to the secret variable; the other packs two cookies into one line,
        // which the log must list separately.
        r.headers = {{u"X-Token"_s, u"{{token}}"_s}, {u"Cookie"_s, u"a=1; b=two"_s}};
        // Both entries share the request and differ in what is left of the response: `lookup`
        // finds one for `h1` only.
        const HistoryItem kept{
            .id = u"h1"_s, .request = r, .timestamp = Timestamp::now(), .responseStatus = 201};
        const HistoryItem old{
            .id = u"h2"_s, .request = r, .timestamp = Timestamp::now(), .responseStatus = 500};

        auto details = std::make_shared<ResponseDetails>();
        details->raw = "{\"ok\":true}";
        details->contentType = "application/json";
        details->httpVersion = "HTTP/1.1";
        details->hops = {ResponseHop{.statusLine = "HTTP/1.1 201 Created",
                                     .statusCode = 201,
                                     .headers = {{"Content-Type", "application/json"},
                                                 {"Set-Cookie", "sid=abc; Path=/; HttpOnly"}}}};
        // These are microseconds, while HAR counts milliseconds: `wait` 10000 must come out as
        // 10.0. The five phases add up to the total of 15000.
        details->timing = {.dns = 1000,
                           .connect = 2000,
                           .send = 500,
                           .wait = 10000,
                           .download = 1500,
                           .total = 15000};
        ResponseModel response{.statusCode = 201,
                               .body = details->raw,
                               .durationMs = 15,
                               .sizeBytes = 11,
                               .details = details};
        // Stands in for the store of responses in memory: null means that the response is no
        // longer held. The pointer refers to the local `response`, which outlives both exports.
        const auto lookup = [&](const QString& id) { return id == u"h1" ? &response : nullptr; };

        // The request itself holds only `{{token}}`, so the secret can be found only by way of the
        // scope.
        QVERIFY(har_export::hasSecrets({kept}, &scope));  // through the secret variable
        const QByteArray text = har_export::log({kept, old}, false, lookup, &scope);
        QVERIFY(!text.contains("s3cr3t"));
        // `log` has to be a copy: the parsed document is a temporary, and a reference into it
        // would dangle after this line.
        const Json log = Json::parse(text.toStdString())["log"];
        const Json& e = log["entries"][0];
        QCOMPARE(str(e["request"]["url"]), u"http://127.0.0.1:9/items"_s);  // resolved as sent
        // Starts false, so the check also fails when the header is missing altogether.
        bool tokenKept = false;
        for (const Json& h : e["request"]["headers"])
            if (h["name"] == "X-Token") tokenKept = h["value"] == "{{token}}";
        QVERIFY(tokenKept);  // the secret stays a reference
        QCOMPARE(e["request"]["cookies"].size(), size_t(2));
        QCOMPARE(str(e["request"]["cookies"][1]["value"]), u"two"_s);
        QCOMPARE(e["time"].get<double>(), 15.0);
        QCOMPARE(e["timings"]["dns"].get<double>(), 1.0);
        QCOMPARE(e["timings"]["connect"].get<double>(), 2.0);
        QCOMPARE(e["timings"]["wait"].get<double>(), 10.0);
        QCOMPARE(e["timings"]["receive"].get<double>(), 1.5);
        // The reason phrase comes from the status line `HTTP/1.1 201 Created`.
        QCOMPARE(str(e["response"]["statusText"]), u"Created"_s);
        // `Set-Cookie` stays among the headers although it is also parsed into the cookie list.
        QCOMPARE(e["response"]["headers"].size(), size_t(2));
        QCOMPARE(str(e["response"]["cookies"][0]["name"]), u"sid"_s);
        QVERIFY(e["response"]["cookies"][0]["httpOnly"] == true);
        QCOMPARE(str(e["response"]["content"]["text"]), u"{\"ok\":true}"_s);
        QCOMPARE(str(e["response"]["content"]["mimeType"]), u"application/json"_s);
        QCOMPARE(e["response"]["content"]["size"].get<int>(), 11);
        // The other exchange's response is gone: its status alone, and the log says so.
        QCOMPARE(log["entries"][1]["response"]["status"].get<int>(), 500);
        // HAR uses -1 for a size that is not known; 0 would claim an empty body.
        QCOMPARE(log["entries"][1]["response"]["content"]["size"].get<int>(), -1);
        QVERIFY(QString::fromStdString(log["comment"].get<std::string>())
                    .contains(u"keeps no responses"));

        // Included: the secret's value; a binary body as base64.
        details->raw = QByteArray("\x00\xff\x10", 3);
        response.details = details;
        const Json full = Json::parse(har_export::log({kept}, true, lookup, &scope).toStdString());
        QVERIFY(full["log"]["entries"][0]["request"].dump().find("s3cr3t") != std::string::npos);
        QCOMPARE(str(full["log"]["entries"][0]["response"]["content"]["encoding"]), u"base64"_s);
        // The bytes 00 ff 10 split into the six-bit groups 0, 15, 60 and 16, which base64 writes
        // as A, P, 8 and Q.
        QCOMPARE(str(full["log"]["entries"][0]["response"]["content"]["text"]), u"AP8Q"_s);
        // Only the entry with a response was exported this time, so the log has no gap to explain.
        QVERIFY(!full["log"].contains("comment"));
    }
};

QTEST_GUILESS_MAIN(TestLosslessExport)
#include "test_lossless_export.moc"
