// The history as a HAR 1.2 log: each entry's request as the program sends it, its
// status, and the Basic password only when asked for.
#include "interchange/har_export.h"
#include "models/request_body.h"

#include <nlohmann/json.hpp>

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

class TestHarExport final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entriesAsSent() {
        RequestModel post;
        post.url = u"api.example.com/items?x=1"_s;
        post.method = u"POST"_s;
        post.params = {{u"y"_s, u"a b"_s}};
        post.headers = {{u"X-A"_s, u"1"_s}};
        post.body = u"{\"k\":\"é\"}"_s;
        post.authType = u"Basic Auth"_s;
        post.authUsername = u"ann"_s;
        post.authPassword = u"hunter2"_s;
        RequestModel get;
        get.url = u"http://h/"_s;
        get.bodyContentType.clear();
        const QList<HistoryItem> history = {
            {u"2"_s, post, Timestamp::fromLocal(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123))),
             201},
            {u"1"_s, get, Timestamp::fromLocal(QDateTime(QDate(2026, 3, 4), QTime(9, 0))),
             std::nullopt}};
        QVERIFY(har_export::hasSecrets(history));

        const QByteArray text = har_export::log(history, false);
        QVERIFY(!text.contains("hunter2"));
        QVERIFY(!text.contains(QByteArray("ann:hunter2").toBase64()));
        const Json doc = Json::parse(text.toStdString());
        QCOMPARE(doc["log"]["version"].get<std::string>(), "1.2");
        const Json& entries = doc["log"]["entries"];
        QCOMPARE(entries.size(), std::size_t(2));

        const Json& first = entries[0];
        QVERIFY(first["startedDateTime"].get<std::string>().starts_with("2026-03-05T14:07:09.123"));
        const Json& request = first["request"];
        QCOMPARE(request["method"].get<std::string>(), "POST");
        QCOMPARE(request["url"].get<std::string>(), "https://api.example.com/items?x=1&y=a+b");
        QCOMPARE(request["queryString"].dump(),
                 R"([{"name":"x","value":"1"},{"name":"y","value":"a+b"}])");
        QCOMPARE(
            request["headers"].dump(),
            R"([{"name":"X-A","value":"1"},{"name":"authorization","value":"Basic <password>"},)"
            R"({"name":"content-type","value":"application/json"}])");
        QCOMPARE(request["postData"]["text"].get<std::string>(), "{\"k\":\"é\"}");
        QCOMPARE(request["bodySize"].get<int>(), 10);
        QCOMPARE(first["response"]["status"].get<int>(), 201);
        QCOMPARE(first["response"]["bodySize"].get<int>(), -1);

        QVERIFY(!entries[1]["request"].contains("postData"));
        QCOMPARE(entries[1]["response"]["status"].get<int>(), 0);

        QVERIFY(har_export::log(history, true).contains(QByteArray("ann:hunter2").toBase64()));
    }

    // Forms list their fields as params beside the text sent; a multipart form its parts
    // (files by name and type, not their bytes); rows switched off are left out.
    void formsListTheirParams() {
        RequestModel form;
        form.url = u"http://h/f"_s;
        form.method = u"POST"_s;
        form.bodyKind = request_body::kForm;
        form.bodyContentType = request_body::kFormType;
        form.formFields = {{u"q"_s, u"a b&c"_s}, {u"off"_s, u"1"_s}};
        form.disabledFormFields = {u"off"_s};
        RequestModel multipart = form;
        multipart.bodyKind = request_body::kMultipart;
        multipart.multipartParts = {
            {.name = u"note"_s, .isFile = false, .value = u"hi"_s, .contentType = {}},
            {.name = u"doc"_s, .isFile = true, .value = u"/nowhere/a.png"_s, .contentType = {}},
            {.name = u"off"_s,
             .isFile = false,
             .value = u"x"_s,
             .contentType = {},
             .enabled = false}};
        const QList<HistoryItem> history = {{u"1"_s, form, Timestamp::now(), 200},
                                            {u"2"_s, multipart, Timestamp::now(), 200}};
        const Json doc = Json::parse(har_export::log(history, false).toStdString());
        const Json& formData = doc["log"]["entries"][0]["request"]["postData"];
        QCOMPARE(formData.dump(), R"({"mimeType":"application/x-www-form-urlencoded",)"
                                  R"("params":[{"name":"q","value":"a b&c"}],"text":"q=a+b%26c"})");
        const Json& parts = doc["log"]["entries"][1]["request"]["postData"];
        QCOMPARE(parts.dump(),
                 R"({"mimeType":"multipart/form-data","params":[{"name":"note","value":"hi"},)"
                 R"({"name":"doc","fileName":"a.png","contentType":"image/png"}]})");
    }

    // A Bearer token and an API key (header or query) are written as placeholders too.
    void tokensAndKeysHidden() {
        RequestModel bearer;
        bearer.url = u"https://h/a"_s;
        bearer.authType = u"Bearer Token"_s;
        bearer.authToken = u"t0k-77"_s;
        RequestModel header = bearer;
        header.authType = u"API Key"_s;
        header.apiKeyName = u"X-Key"_s;
        header.apiKeyValue = u"k3y-77"_s;
        RequestModel query = header;
        query.apiKeyIn = u"query"_s;
        RequestModel oauth = bearer;
        oauth.authType = u"OAuth 2.0"_s;
        oauth.authToken.reset();
        oauth.oauth2->accessToken = u"oauth-t0k-88"_s;
        const Timestamp at = Timestamp::fromLocal(QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
        const QList<HistoryItem> history = {{u"1"_s, bearer, at, 200},
                                            {u"2"_s, header, at, 200},
                                            {u"3"_s, query, at, 200},
                                            {u"4"_s, oauth, at, 200}};
        QVERIFY(har_export::hasSecrets(history));
        const QByteArray hidden = har_export::log(history, false);
        QVERIFY(!hidden.contains("oauth-t0k-88"));
        QVERIFY(!hidden.contains("t0k-77"));
        QVERIFY(!hidden.contains("k3y-77"));
        QVERIFY(hidden.contains("Bearer <token>"));
        QVERIFY(hidden.contains("<api-key>"));
        const QByteArray shown = har_export::log(history, true);
        QVERIFY(shown.contains("Bearer t0k-77"));
        const Json keyHeader =
            Json::parse(shown.toStdString())["log"]["entries"][1]["request"]["headers"];
        QVERIFY(std::any_of(keyHeader.begin(), keyHeader.end(), [](const Json& h) {
            return h["name"] == "X-Key" && h["value"] == "k3y-77";
        }));
        QVERIFY(shown.contains("X-Key=k3y-77"));
    }
};

QTEST_GUILESS_MAIN(TestHarExport)
#include "test_har_export.moc"
