// HttpService: the pure request builder and body decoder in tables, then whole exchanges
// against the loopback server, asserting what the server received and what came back.
#include "services/http_client.h"
#include "services/http_service.h"
#include "support/loopback_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RequestModel)
Q_DECLARE_METATYPE(OrderedMap)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

RequestModel makeRequest(const QString& url, const QString& method = u"GET"_s) {
    RequestModel r;
    r.url = url;
    r.method = method;
    return r;
}

// Result of one sendRequest, shared with the completion so a late call cannot dangle.
struct Outcome {
    std::optional<ResponseModel> response;
    int calls = 0;
    std::function<void()> onDone;
};

std::shared_ptr<Outcome> start(const RequestModel& request,
                               const std::shared_ptr<HttpClient>& client, int timeoutSeconds = 0) {
    auto outcome = std::make_shared<Outcome>();
    HttpService service;
    service.setTimeoutSeconds(timeoutSeconds);
    service.sendRequest(request, client, [outcome](ResponseModel r) {
        ++outcome->calls;
        outcome->response = std::move(r);
        if (outcome->onDone) outcome->onDone();
    });
    return outcome;
}

// Runs the event loop until the exchange reports. A plain QEventLoop, since qWaitFor
// sleeps between passes and would slow a large download to a crawl.
bool waitFor(const std::shared_ptr<Outcome>& outcome, int timeoutMs = 20000) {
    if (outcome->calls > 0) return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    outcome->onDone = [&loop] { loop.quit(); };
    loop.exec();
    outcome->onDone = nullptr;
    return outcome->calls > 0;
}

// Sends and waits for the answer; nullopt when none came within the time-out.
std::optional<ResponseModel> exchange(const RequestModel& request) {
    auto outcome = start(request, std::make_shared<HttpClient>());
    if (!waitFor(outcome)) return std::nullopt;
    return outcome->response;
}

QByteArray lower(const QByteArray& b) {
    return b.toLower();
}

// The header's value as received, or "(absent)".
QByteArray headerOf(const RecordedRequest& request, const QByteArray& name) {
    return request.header(name).value_or(QByteArrayLiteral("(absent)"));
}

// A self-signed certificate for 127.0.0.1 that no trust store knows.
constexpr char kSelfSignedCert[] = R"(-----BEGIN CERTIFICATE-----
MIIBjzCCATagAwIBAgIUJ3ujQpIUo3U9H1+0n1BMzKratIQwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNjAxNDY1MloYDzIxMjYxMTIy
MDE0NjUyWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAARMukDChiJWTanWyA3JtEyBNOOH2g7RPKj8iscPRvpiDAzh6N8CEUab
xw8r1xBnrrcwXbWU+FrZko8Z9bCWVZa7o2QwYjAdBgNVHQ4EFgQU3Fc2DOP/r0fe
DiWim9D0Dpa5SJswHwYDVR0jBBgwFoAU3Fc2DOP/r0feDiWim9D0Dpa5SJswDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0cAMEQC
IEmhLHMy94F2Qz3DiNQTr23sNxWsf0Jq5t0oPPyY4ShZAiA+Yd18H1icwH+lIOBI
jzV2rGISANTlbamRKbHX80RWNQ==
-----END CERTIFICATE-----
)";
constexpr char kSelfSignedKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgiwEj00CvaG+oEKtW
OL6mHGOInE87gZbbnJsVf4L2/cShRANCAARMukDChiJWTanWyA3JtEyBNOOH2g7R
PKj8iscPRvpiDAzh6N8CEUabxw8r1xBnrrcwXbWU+FrZko8Z9bCWVZa7
-----END PRIVATE KEY-----
)";

}  // namespace

class TestHttpService final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { _server = std::make_unique<LoopbackServer>(); }
    void cleanup() { _server.reset(); }

    // ---- buildRequest: no network ----

    void url_data();
    void url();
    void wireHeaders_data();
    void wireHeaders();
    void unsupportedMethodAndBadHeaders_data();
    void unsupportedMethodAndBadHeaders();

    // ---- decodeBody ----

    void decode_data();
    void decode();
    void decodeKeepsUtf8BufferShared();

    // ---- exchanges against the loopback server ----

    void sendsExactlyTheseHeaders();
    void userAgentAndAcceptEncodingOfTheUserReplaceOurs();
    void lengthAndFramingAreTheProgramsOwn_data();
    void lengthAndFramingAreTheProgramsOwn();
    void methodsAndBodies_data();
    void methodsAndBodies();
    void headEndsWithTheHead();
    void paramsReachTheServerReEncoded();
    void switchedOffRowsAreNotSent();
    void errorStatusIsANormalResult();
    void decodesByCharset_data();
    void decodesByCharset();
    void undoesContentCodingAndCountsDecodedBytes();
    void followsAtMostFiveRedirects();
    void failuresBecomeStatusZero();
    void keepsEveryHopsHeadersInWireOrder();
    void keepsTheRawBytesBesideTheText_data();
    void keepsTheRawBytesBesideTheText();
    void timingPhasesFollowTheServer();
    void parsesCookies_data();
    void parsesCookies();
    void oversizedHeadLinesAreNamed();
    void completesLaterEvenWhenItFailsAtOnce();
    void capitalSchemeReachesNoServer();
    void closingTheClientEndsTheExchange();
    void timeOutEndsAnExchangeThatNeverFinishes();
    void closedClientCanBeDroppedMidExchange();
    void exchangesRunSideBySide();
    void largeBodyArrivesWhole_data();
    void largeBodyArrivesWhole();
    void largeBodyAsksForHugePages();
    void verifiesTlsCertificates();
    void progressIsRateLimitedOnTheCallingThread_data();
    void progressIsRateLimitedOnTheCallingThread();
    void closingAtAnyMomentReportsOnce();
    void exchangeStillRunningAtExitIsDropped();  // last: its server lives until exit

private:
    std::unique_ptr<LoopbackServer> _server;
};

// ---- buildRequest ----

void TestHttpService::url_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<OrderedMap>("params");
    QTest::addColumn<QByteArray>("expected");  // the URL, or "!" and the error text

    const OrderedMap none;
    QTest::newRow("bare host gets https")
        << u"example.com/path"_s << none << QByteArray("https://example.com/path");
    QTest::newRow("http kept") << u"http://example.com/a"_s << none
                               << QByteArray("http://example.com/a");
    QTest::newRow("https kept") << u"https://example.com/a"_s << none
                                << QByteArray("https://example.com/a");
    // Case-sensitive test: the capital scheme becomes a host named "HTTP".
    QTest::newRow("capital scheme")
        << u"HTTP://example.com/x"_s << none << QByteArray("https://HTTP//example.com/x");
    QTest::newRow("host starting with http has no scheme")
        << u"httpbin.org/get"_s << none << QByteArray("!URL rejected: Bad scheme");
    QTest::newRow("empty") << QString() << none
                           << QByteArray("!URL rejected: No host part in the URL");
    QTest::newRow("query as typed without params") << u"http://h/p?b=2&a=1&b=3&c=x,y%2c"_s << none
                                                   << QByteArray("http://h/p?b=2&a=1&b=3&c=x,y%2c");
    QTest::newRow("fragment not sent")
        << u"http://h/p?a=1#top"_s << none << QByteArray("http://h/p?a=1");
    QTest::newRow("space in the query without params: %20, a typed + kept")
        << u"http://h/p?q=a b&r=c+d"_s << none << QByteArray("http://h/p?q=a%20b&r=c+d");
    QTest::newRow("space in the query with params: form-encoded")
        << u"http://h/?a=x y"_s << OrderedMap{{u"b"_s, u"1"_s}}
        << QByteArray("http://h/?a=x+y&b=1");
    QTest::newRow("bare question mark kept")
        << u"http://h/p?"_s << none << QByteArray("http://h/p?");
    QTest::newRow("bare question mark before a fragment")
        << u"http://h/p?#top"_s << none << QByteArray("http://h/p?");
    QTest::newRow("space and non-ASCII encoded")
        << u"http://h/a b/é"_s << none << QByteArray("http://h/a%20b/%c3%a9");
    QTest::newRow("one param, no query") << u"http://h/p"_s << OrderedMap{{u"q"_s, u"a b&c=d"_s}}
                                         << QByteArray("http://h/p?q=a+b%26c%3Dd");
    QTest::newRow("crypto-price comma re-encoded")
        << u"https://api.example.com/api/v3/simple/price?ids=bitcoin,ethereum&vs_currencies=usd"_s
        << OrderedMap{{u"vs_currencies"_s, u"eur"_s}}
        << QByteArray(
               "https://api.example.com/api/v3/simple/"
               "price?ids=bitcoin%2Cethereum&vs_currencies=eur");
    QTest::newRow("param replaces in place, new ones appended")
        << u"http://h/?x=1&y=2"_s << OrderedMap{{u"z"_s, u"ü"_s}, {u"x"_s, u"9"_s}}
        << QByteArray("http://h/?x=9&y=2&z=%C3%BC");
    QTest::newRow("repeated name: last value, first place")
        << u"http://h/?a=1&b=2&a=3"_s << OrderedMap{{u"c"_s, u""_s}}
        << QByteArray("http://h/?a=3&b=2&c=");
    QTest::newRow("form decoding of the URL's query")
        << u"http://h/?n+1=%41%2b&flag&&=e"_s << OrderedMap{{u"k"_s, u"*~-._"_s}}
        << QByteArray("http://h/?n+1=A%2B&flag=&=e&k=%2A~-._");
    QTest::newRow("file scheme refused in the user's terms")
        << u"file:///etc/passwd"_s << none
        << QByteArray("!URL rejected: only http and https URLs are sent, not file://");
    QTest::newRow("any other scheme too")
        << u"FTP://h/x"_s << none
        << QByteArray("!URL rejected: only http and https URLs are sent, not ftp://");
    QTest::newRow("a port is not a scheme")
        << u"localhost:8080/a"_s << none << QByteArray("https://localhost:8080/a");
    QTest::newRow("10 MB URL: too long, not malformed")
        << u"http://h/"_s + QString(10 << 20, u'a') << none
        << QByteArray(
               "!Request too long: its URL and headers take 10241 KB, at most 1024 KB can be "
               "sent");
    QTest::newRow("1.1 MB URL: too long, not out of memory")
        << u"http://h/?q="_s + QString(1100000, u'a') << none
        << QByteArray(
               "!Request too long: its URL and headers take 1075 KB, at most 1024 KB can be "
               "sent");
    QTest::newRow("non-UTF-8 bytes survive the merge")
        << u"http://h/?a=%FF"_s << OrderedMap{{u"b"_s, u"1"_s}}
        << QByteArray("http://h/?a=%FF&b=1");
}

void TestHttpService::url() {
    QFETCH(QString, typed);
    QFETCH(OrderedMap, params);
    QFETCH(QByteArray, expected);
    RequestModel request = makeRequest(typed);
    request.params = params;
    const OutgoingRequest out = HttpService::buildRequest(request);
    if (expected.startsWith('!')) {
        QCOMPARE(out.error, QString::fromUtf8(expected.mid(1)));
    } else {
        QCOMPARE(out.error, QString());
        QCOMPARE(out.url, expected);
    }
}

void TestHttpService::wireHeaders_data() {
    QTest::addColumn<RequestModel>("request");
    QTest::addColumn<HeaderList>("headers");
    QTest::addColumn<std::optional<QByteArray>>("body");

    const RequestModel get = makeRequest(u"http://h/"_s);
    const RequestModel post = makeRequest(u"http://h/"_s, u"POST"_s);
    auto with = [](RequestModel r, const RequestModel::Changes& c) { return r.copyWith(c); };
    const std::optional<QByteArray> noBody;

    QTest::newRow("GET: default content type, no body")
        << with(get, {.body = u"ignored"_s}) << HeaderList{{"content-type", "application/json"}}
        << noBody;
    QTest::newRow("GET: empty content type sends none")
        << with(get, {.bodyContentType = u""_s}) << HeaderList{} << noBody;
    QTest::newRow("user headers in order, then the added ones")
        << with(get, {.headers = OrderedMap{{u"X-B"_s, u"2"_s}, {u"X-A"_s, u""_s}},
                      .authType = u"Basic Auth"_s,
                      .authUsername = u"alice"_s,
                      .authPassword = u"päss"_s})
        << HeaderList{{"X-B", "2"},
                      {"X-A", ""},
                      {"authorization", "Basic YWxpY2U6cMOkc3M="},
                      {"content-type", "application/json"}}
        << noBody;
    QTest::newRow("Basic with empty credentials")
        << with(get, {.bodyContentType = u""_s,
                      .authType = u"Basic Auth"_s,
                      .authUsername = u""_s,
                      .authPassword = u""_s})
        << HeaderList{{"authorization", "Basic Og=="}} << noBody;
    QTest::newRow("Basic without user name adds nothing")
        << with(get,
                {.bodyContentType = u""_s, .authType = u"Basic Auth"_s, .authPassword = u"x"_s})
        << HeaderList{} << noBody;
    QTest::newRow("other auth types add nothing") << with(get, {.bodyContentType = u""_s,
                                                                .authType = u"Bearer"_s,
                                                                .authUsername = u"a"_s,
                                                                .authPassword = u"b"_s})
                                                  << HeaderList{} << noBody;
    QTest::newRow("Basic replaces the user's Authorization in its place")
        << with(get, {.headers = OrderedMap{{u"Authorization"_s, u"Bearer t"_s}, {u"X"_s, u"1"_s}},
                      .bodyContentType = u""_s,
                      .authType = u"Basic Auth"_s,
                      .authUsername = u"u"_s,
                      .authPassword = u"p"_s})
        << HeaderList{{"authorization", "Basic dTpw"}, {"X", "1"}} << noBody;
    QTest::newRow("names differing in case: the later value, once")
        << with(get,
                {.headers =
                     OrderedMap{{u"X-Trace"_s, u"1"_s}, {u"Y"_s, u"y"_s}, {u"x-trace"_s, u"2"_s}},
                 .bodyContentType = u""_s})
        << HeaderList{{"x-trace", "2"}, {"Y", "y"}} << noBody;
    QTest::newRow("user content type of other case, XML gets charset")
        << with(post, {.headers = OrderedMap{{u"Content-TYPE"_s, u"Application/XML"_s}},
                       .body = u"<a/>"_s})
        << HeaderList{{"Content-TYPE", "Application/XML; charset=utf-8"}}
        << std::optional(QByteArray("<a/>"));
    QTest::newRow("no content type at all: text/plain utf-8")
        << with(post, {.body = u"ü"_s, .bodyContentType = u""_s})
        << HeaderList{{"content-type", "text/plain; charset=utf-8"}}
        << std::optional(QByteArray("\xc3\xbc"));
    QTest::newRow("textual types get charset")
        << with(post, {.body = u""_s, .bodyContentType = u"image/svg+xml"_s})
        << HeaderList{{"content-type", "image/svg+xml; charset=utf-8"}}
        << std::optional(QByteArray(""));
    QTest::newRow("text with charset unchanged")
        << with(post, {.body = u"x"_s, .bodyContentType = u"text/csv; Charset=iso-8859-1"_s})
        << HeaderList{{"content-type", "text/csv; Charset=iso-8859-1"}}
        << std::optional(QByteArray("x"));
    QTest::newRow("JSON unchanged")
        << with(post, {.body = u"{}"_s}) << HeaderList{{"content-type", "application/json"}}
        << std::optional(QByteArray("{}"));
    QTest::newRow("POST without body: no body, no charset")
        << with(post, {.bodyContentType = u"text/plain"_s})
        << HeaderList{{"content-type", "text/plain"}} << noBody;
}

void TestHttpService::wireHeaders() {
    QFETCH(RequestModel, request);
    QFETCH(HeaderList, headers);
    QFETCH(std::optional<QByteArray>, body);
    const OutgoingRequest out = HttpService::buildRequest(request);
    QCOMPARE(out.error, QString());
    QCOMPARE(out.headers, headers);
    QCOMPARE(out.body, body);
}

void TestHttpService::unsupportedMethodAndBadHeaders_data() {
    QTest::addColumn<RequestModel>("request");
    QTest::addColumn<QString>("error");
    QTest::newRow("space in the method")
        << makeRequest(u"http://h/"_s, u"GE T"_s) << u"Exception: Unsupported method: GE T"_s;
    QTest::newRow("empty method") << makeRequest(u"http://h/"_s, QString())
                                  << u"Exception: Unsupported method: "_s;
    QTest::newRow("line break in the method") << makeRequest(u"http://h/"_s, u"GET\r\nX: 1"_s)
                                              << u"Exception: Unsupported method: GET\r\nX: 1"_s;
    QTest::newRow("URL fails before method")
        << makeRequest(u"httpx"_s, u"G T"_s) << u"URL rejected: Bad scheme"_s;
    QTest::newRow("space in header name")
        << makeRequest(u"http://h/"_s).copyWith({.headers = OrderedMap{{u"X Y"_s, u"1"_s}}})
        << u"Invalid HTTP header field name: \"X Y\""_s;
    QTest::newRow("line break in header value")
        << makeRequest(u"http://h/"_s)
               .copyWith({.headers = OrderedMap{{u"X"_s, u"1\r\nInjected: yes"_s}}})
        << u"Invalid HTTP header field value for \"X\": line breaks are not allowed"_s;
}

void TestHttpService::unsupportedMethodAndBadHeaders() {
    QFETCH(RequestModel, request);
    QFETCH(QString, error);
    QCOMPARE(HttpService::buildRequest(request).error, error);
}

// ---- decodeBody ----

void TestHttpService::decode_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("utf8");  // "!" when decoding must fail

    const QByteArray eAcuteLatin1("caf\xe9");
    const QByteArray eAcuteUtf8("caf\xc3\xa9");
    QTest::newRow("JSON without charset is UTF-8")
        << QByteArray("application/json") << eAcuteUtf8 << eAcuteUtf8;
    QTest::newRow("JSON with invalid UTF-8 fails")
        << QByteArray("application/json") << eAcuteLatin1 << QByteArray("!");
    QTest::newRow("JSON with latin1 charset")
        << QByteArray("application/json; charset=ISO-8859-1") << eAcuteLatin1 << eAcuteUtf8;
    QTest::newRow("other type without charset is latin1")
        << QByteArray("text/html") << eAcuteUtf8 << QByteArray("caf\xc3\x83\xc2\xa9");
    QTest::newRow("no content type is latin1") << QByteArray() << eAcuteLatin1 << eAcuteUtf8;
    QTest::newRow("unknown charset is latin1")
        << QByteArray("text/plain; charset=koi8-r") << eAcuteLatin1 << eAcuteUtf8;
    QTest::newRow("alias utf8, no space")
        << QByteArray("text/plain;charset=utf8") << eAcuteUtf8 << eAcuteUtf8;
    QTest::newRow("quoted, upper case")
        << QByteArray("text/plain; charset=\"UTF-8\"") << eAcuteUtf8 << eAcuteUtf8;
    QTest::newRow("alias latin1") << QByteArray("text/plain; format=flowed; charset=latin1")
                                  << eAcuteLatin1 << eAcuteUtf8;
    QTest::newRow("alias l1") << QByteArray("text/plain; charset=l1") << eAcuteLatin1 << eAcuteUtf8;
    QTest::newRow("ascii") << QByteArray("text/plain; charset=us-ascii") << QByteArray("abc")
                           << QByteArray("abc");
    QTest::newRow("ascii rejects high bytes")
        << QByteArray("text/plain; charset=ascii") << eAcuteLatin1 << QByteArray("!");
    QTest::newRow("four-byte UTF-8")
        << QByteArray("application/json") << QByteArray("\xf0\x9f\x98\x80")
        << QByteArray("\xf0\x9f\x98\x80");
    QTest::newRow("overlong UTF-8")
        << QByteArray("application/json") << QByteArray("\xc0\xaf") << QByteArray("!");
    QTest::newRow("surrogate in UTF-8")
        << QByteArray("application/json") << QByteArray("\xed\xa0\x80") << QByteArray("!");
    QTest::newRow("above U+10FFFF")
        << QByteArray("application/json") << QByteArray("\xf4\x90\x80\x80") << QByteArray("!");
    QTest::newRow("truncated at the end")
        << QByteArray("application/json") << QByteArray("0123456789\xe2\x82") << QByteArray("!");
    QTest::newRow("empty body") << QByteArray("application/json") << QByteArray() << QByteArray();
}

void TestHttpService::decode() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, utf8);
    QByteArray out;
    QString error;
    const bool ok = HttpService::decodeBody(bytes, contentType, &out, &error);
    if (utf8 == "!") {
        QVERIFY(!ok);
        QVERIFY(!error.isEmpty());
    } else {
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(out, utf8);
    }
}

void TestHttpService::decodeKeepsUtf8BufferShared() {
    const QByteArray body(1 << 20, 'x');
    for (const QByteArray& type : {QByteArray("application/json"), QByteArray("text/plain")}) {
        QByteArray out;
        QVERIFY(HttpService::decodeBody(body, type, &out));
        QCOMPARE(out.constData(), body.constData());
    }
}

// ---- exchanges ----

void TestHttpService::sendsExactlyTheseHeaders() {
    _server->route("/echo", [](const RecordedRequest&) { return Reply::text(201, "made"); });
    // Larger than the size at which libcurl would otherwise ask "Expect: 100-continue".
    const QString body(2 * 1024 * 1024, u'z');
    const RequestModel request =
        makeRequest(_server->url("/echo"), u"POST"_s)
            .copyWith({.headers = OrderedMap{{u"X-Second"_s, u"2"_s}, {u"x-first"_s, u"1"_s}},
                       .body = body,
                       .authType = u"Basic Auth"_s,
                       .authUsername = u"u"_s,
                       .authPassword = u"p"_s});
    const auto response = exchange(request);
    QVERIFY(response);
    QCOMPARE(response->statusCode, 201);

    const RecordedRequest got = _server->lastRequest();
    QCOMPARE(got.method, "POST");
    QCOMPARE(got.body.size(), body.size());
    QList<QByteArray> names;
    for (const auto& [name, value] : got.headers) names.append(name.toLower());
    std::sort(names.begin(), names.end());
    const QList<QByteArray> expected = {"accept-encoding", "authorization", "content-length",
                                        "content-type",    "host",          "user-agent",
                                        "x-first",         "x-second"};
    QCOMPARE(names, expected);
    QCOMPARE(headerOf(got, "user-agent"), "Brindlewick-API-Editor/" BRINDLEWICK_VERSION);
    QVERIFY(got.header("accept-encoding")->contains("gzip"));
    QCOMPARE(headerOf(got, "authorization"), "Basic dTpw");
    QCOMPARE(headerOf(got, "content-type"), "application/json");
    QCOMPARE(headerOf(got, "content-length"), QByteArray::number(body.size()));
    // The user's headers keep their order and their case.
    const QList<QByteArray> sent = got.headerNames();
    QVERIFY(sent.indexOf("X-Second") >= 0);
    QVERIFY(sent.indexOf("X-Second") < sent.indexOf("x-first"));
}

void TestHttpService::userAgentAndAcceptEncodingOfTheUserReplaceOurs() {
    const RequestModel request =
        makeRequest(_server->url("/"))
            .copyWith({.headers = OrderedMap{{u"user-agent"_s, u"probe/1"_s},
                                             {u"Accept-Encoding"_s, u"identity"_s},
                                             {u"Accept"_s, u"text/csv"_s}},
                       .bodyContentType = u""_s});
    QVERIFY(exchange(request));
    const RecordedRequest got = _server->lastRequest();
    QList<QByteArray> names = got.headerNames();
    std::transform(names.begin(), names.end(), names.begin(), lower);
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (QList<QByteArray>{"accept", "accept-encoding", "host", "user-agent"}));
    QCOMPARE(headerOf(got, "user-agent"), "probe/1");
    QCOMPARE(headerOf(got, "accept-encoding"), "identity");
    QCOMPARE(headerOf(got, "accept"), "text/csv");
}

// A user's Content-Length or Transfer-Encoding that disagrees with the body used to hang the
// exchange (the server waited for bytes never sent); the true length goes out instead.
void TestHttpService::lengthAndFramingAreTheProgramsOwn_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::optional<QString>>("body");
    QTest::addColumn<std::optional<QByteArray>>("contentLength");
    QTest::newRow("length larger than the body")
        << u"POST"_s << u"Content-Length"_s << u"100"_s << std::optional(u"abc"_s)
        << std::optional<QByteArray>("3");
    QTest::newRow("length smaller, any case")
        << u"PUT"_s << u"content-LENGTH"_s << u"1"_s << std::optional(u"abcdef"_s)
        << std::optional<QByteArray>("6");
    QTest::newRow("chunked asked for") << u"POST"_s << u"Transfer-Encoding"_s << u"chunked"_s
                                       << std::optional(u"abc"_s) << std::optional<QByteArray>("3");
    QTest::newRow("length on a GET") << u"GET"_s << u"Content-Length"_s << u"10"_s
                                     << std::optional<QString>() << std::optional<QByteArray>();
}

void TestHttpService::lengthAndFramingAreTheProgramsOwn() {
    QFETCH(QString, method);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(std::optional<QString>, body);
    QFETCH(std::optional<QByteArray>, contentLength);
    RequestModel request =
        makeRequest(_server->url("/len"), method)
            .copyWith({.headers = OrderedMap{{name, value}, {u"X-A"_s, u"1"_s}}});
    request.body = body;
    _server->route("/len", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
    const auto response = exchange(request);
    QVERIFY(response);
    QCOMPARE(response->statusCode, 200);
    const RecordedRequest got = _server->lastRequest();
    QCOMPARE(got.header("content-length"), contentLength);
    QVERIFY(!got.header("transfer-encoding"));
    QCOMPARE(got.body, body.value_or(QString()).toUtf8());
    QCOMPARE(headerOf(got, "x-a"), "1");
}

void TestHttpService::methodsAndBodies_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<std::optional<QString>>("body");
    QTest::addColumn<QByteArray>("sentBody");
    QTest::addColumn<std::optional<QByteArray>>("contentLength");
    const std::optional<QString> none;
    QTest::newRow("GET ignores the body")
        << u"GET"_s << std::optional(u"x"_s) << QByteArray() << std::optional<QByteArray>();
    QTest::newRow("POST") << u"POST"_s << std::optional(u"é"_s) << QByteArray("\xc3\xa9")
                          << std::optional<QByteArray>("2");
    QTest::newRow("PUT") << u"PUT"_s << std::optional(u"p"_s) << QByteArray("p")
                         << std::optional<QByteArray>("1");
    QTest::newRow("PATCH") << u"PATCH"_s << std::optional(u""_s) << QByteArray()
                           << std::optional<QByteArray>("0");
    QTest::newRow("DELETE with body") << u"DELETE"_s << std::optional(u"d"_s) << QByteArray("d")
                                      << std::optional<QByteArray>("1");
    QTest::newRow("DELETE without body")
        << u"DELETE"_s << none << QByteArray() << std::optional<QByteArray>();
    QTest::newRow("POST without body")
        << u"POST"_s << none << QByteArray() << std::optional<QByteArray>("0");
    QTest::newRow("HEAD ignores the body")
        << u"HEAD"_s << std::optional(u"x"_s) << QByteArray() << std::optional<QByteArray>();
    QTest::newRow("OPTIONS without body")
        << u"OPTIONS"_s << none << QByteArray() << std::optional<QByteArray>();
    QTest::newRow("OPTIONS with body") << u"OPTIONS"_s << std::optional(u"o"_s) << QByteArray("o")
                                       << std::optional<QByteArray>("1");
    QTest::newRow("a WebDAV method with body")
        << u"PROPFIND"_s << std::optional(u"<a/>"_s) << QByteArray("<a/>")
        << std::optional<QByteArray>("4");
    QTest::newRow("lower-case get is a method of its own")
        << u"get"_s << none << QByteArray() << std::optional<QByteArray>();
}

void TestHttpService::methodsAndBodies() {
    QFETCH(QString, method);
    QFETCH(std::optional<QString>, body);
    QFETCH(QByteArray, sentBody);
    QFETCH(std::optional<QByteArray>, contentLength);
    RequestModel request = makeRequest(_server->url("/m"), method);
    request.body = body;
    const auto response = exchange(request);
    QVERIFY(response);
    QCOMPARE(response->statusCode, 404);
    const RecordedRequest got = _server->lastRequest();
    QCOMPARE(QString::fromLatin1(got.method), method);
    QCOMPARE(got.body, sentBody);
    QCOMPARE(got.header("content-length"), contentLength);
    QVERIFY(!got.header("transfer-encoding"));
}

// HEAD is answered with the length of a body that never comes: the exchange must end with
// the head, reading nothing, not wait for those bytes.
void TestHttpService::headEndsWithTheHead() {
    _server->route("/big", [](const RecordedRequest&) { return Reply::generated(10'000'000); });
    const auto response = exchange(makeRequest(_server->url("/big"), u"HEAD"_s));
    QVERIFY(response);
    QCOMPARE(response->statusCode, 200);
    QCOMPARE(response->body, QByteArray());
    QCOMPARE(response->sizeBytes, qint64(0));
    QVERIFY(response->details);
    QCOMPARE(response->details->headerValues("content-length").value(0), "10000000");
    QCOMPARE(_server->lastRequest().method, "HEAD");
}

void TestHttpService::paramsReachTheServerReEncoded() {
    RequestModel request =
        makeRequest(_server->url("/price?ids=bitcoin,ethereum&vs_currencies=usd"));
    QVERIFY(exchange(request));
    QCOMPARE(_server->lastRequest().target, "/price?ids=bitcoin,ethereum&vs_currencies=usd");
    request.params = OrderedMap{{u"vs_currencies"_s, u"eur"_s}, {u"note"_s, u"a b"_s}};
    QVERIFY(exchange(request));
    QCOMPARE(_server->lastRequest().target,
             "/price?ids=bitcoin%2Cethereum&vs_currencies=eur&note=a+b");

    // Without params the query goes as typed: a space as %20 (not "+", which would read
    // as a typed "+"), and a bare "?" stays.
    QVERIFY(exchange(makeRequest(_server->url("/q?a=x y&b=1+2"))));
    QCOMPARE(_server->lastRequest().target, "/q?a=x%20y&b=1+2");
    QVERIFY(exchange(makeRequest(_server->url("/q?"))));
    QCOMPARE(_server->lastRequest().target, "/q?");
}

void TestHttpService::switchedOffRowsAreNotSent() {
    RequestModel request =
        makeRequest(_server->url("/d?u=1"))
            .copyWith({.headers = OrderedMap{{u"X-On"_s, u"1"_s}, {u"X-Off"_s, u"{{missing}}"_s}},
                       .params = OrderedMap{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"c"_s, u"3"_s}},
                       .disabledHeaders = QStringList{u"X-Off"_s},
                       .disabledParams = QStringList{u"b"_s}});
    QVERIFY(exchange(request));
    RecordedRequest got = _server->lastRequest();
    QCOMPARE(got.target, "/d?u=1&a=1&c=3");
    QCOMPARE(headerOf(got, "x-on"), "1");
    QVERIFY(!got.header("x-off"));

    // Every parameter off: the URL's own query goes as typed.
    request.disabledParams = request.params.keys();
    QVERIFY(exchange(request));
    QCOMPARE(_server->lastRequest().target, "/d?u=1");
}

void TestHttpService::errorStatusIsANormalResult() {
    _server->route("/missing",
                   [](const RecordedRequest&) { return Reply::json(404, R"({"error":"none"})"); });
    const auto response = exchange(makeRequest(_server->url("/missing")));
    QVERIFY(response);
    QCOMPARE(response->statusCode, 404);
    QCOMPARE(response->body, R"({"error":"none"})");
    QCOMPARE(response->sizeBytes, qint64(16));
}

void TestHttpService::decodesByCharset_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("latin1 declared")
        << QByteArray("text/plain; charset=iso-8859-1") << QByteArray("\xe9t\xe9") << 200
        << QByteArray("\xc3\xa9t\xc3\xa9");
    QTest::newRow("no content type")
        << QByteArray() << QByteArray("\xe9") << 200 << QByteArray("\xc3\xa9");
    QTest::newRow("JSON in UTF-8")
        << QByteArray("application/json") << QByteArray("\"\xe2\x82\xac\"") << 200
        << QByteArray("\"\xe2\x82\xac\"");
    QTest::newRow("invalid UTF-8 declared as JSON")
        << QByteArray("application/json") << QByteArray("{\"a\":\"\xff\"}") << 0
        << QByteArray("Error: Response body is not valid UTF-8 (byte 6)");
}

void TestHttpService::decodesByCharset() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    _server->route("/c",
                   [=](const RecordedRequest&) { return Reply::bytes(200, bytes, contentType); });
    const auto response = exchange(makeRequest(_server->url("/c")));
    QVERIFY(response);
    QCOMPARE(response->statusCode, status);
    QCOMPARE(response->body, body);
    QCOMPARE(response->sizeBytes, qint64(status ? bytes.size() : 0));
}

void TestHttpService::undoesContentCodingAndCountsDecodedBytes() {
    const QByteArray plain = QByteArray("{\"k\":\"") + QByteArray(5000, 'v') + "\"}";
    _server->route("/z", [&](const RecordedRequest&) {
        // qCompress gives a zlib stream after four bytes of length: what "deflate" means.
        return Reply::json(200, qCompress(plain).mid(4)).withHeader("Content-Encoding", "deflate");
    });
    const auto response = exchange(makeRequest(_server->url("/z")));
    QVERIFY(response);
    QCOMPARE(response->statusCode, 200);
    QCOMPARE(response->body, plain);
    QCOMPARE(response->sizeBytes, qint64(plain.size()));
}

void TestHttpService::followsAtMostFiveRedirects() {
    // /hop/N redirects to /hop/N-1 (with a body of its own that must not show); /hop/0 answers.
    _server->route("/hop/*", [](const RecordedRequest& r) {
        const int n = r.path().mid(5).toInt();
        if (n == 0) return Reply::text(200, "arrived");
        Reply hop = Reply::redirect("/hop/" + QByteArray::number(n - 1), n % 2 ? 302 : 301);
        hop.body = "moved";
        return hop;
    });
    auto response = exchange(makeRequest(_server->url("/hop/5")));
    QVERIFY(response);
    QCOMPARE(response->statusCode, 200);
    QCOMPARE(response->body, "arrived");
    QCOMPARE(_server->requests().size(), 6);

    response = exchange(makeRequest(_server->url("/hop/6")));
    QVERIFY(response);
    QCOMPARE(response->statusCode, 0);
    QCOMPARE(response->body, "Error: Maximum (5) redirects followed");
    QCOMPARE(response->sizeBytes, qint64(0));
}

void TestHttpService::keepsEveryHopsHeadersInWireOrder() {
    _server->route("/start", [](const RecordedRequest&) {
        return Reply::redirect("/end").withHeader("X-Hop", "first");
    });
    _server->route("/end", [](const RecordedRequest&) {
        return Reply::text(200, "done")
            .withHeader("Set-Cookie", "a=1; Path=/")
            .withHeader("X-Dup", "one")
            .withHeader("Set-Cookie", "b=2; HttpOnly")
            .withHeader("x-dup", "two")
            .withHeader("Set-Cookie", "c=3");
    });
    const auto response = exchange(makeRequest(_server->url("/start")));
    QVERIFY(response);
    QVERIFY(response->details);
    const ResponseDetails& d = *response->details;
    QCOMPARE(d.hops.size(), 2);
    QCOMPARE(d.hops.at(0).statusLine, "HTTP/1.1 302 Found");
    QCOMPARE(d.hops.at(0).statusCode, 302);
    QVERIFY(d.hops.at(0).headers.contains(qMakePair(QByteArray("X-Hop"), QByteArray("first"))));
    QCOMPARE(d.hops.at(1).statusCode, 200);
    QList<QByteArray> names;
    for (const auto& h : d.hops.at(1).headers) names.append(h.first);
    QCOMPARE(names, (QList<QByteArray>{"Content-Type", "Set-Cookie", "X-Dup", "Set-Cookie", "x-dup",
                                       "Set-Cookie", "Content-Length"}));
    QCOMPARE(d.headerValues("set-cookie"),
             (QList<QByteArray>{"a=1; Path=/", "b=2; HttpOnly", "c=3"}));
    QCOMPARE(d.hops.at(1).rawBlock(),
             "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
             "Set-Cookie: a=1; Path=/\r\nX-Dup: one\r\nSet-Cookie: b=2; "
             "HttpOnly\r\nx-dup: two\r\nSet-Cookie: c=3\r\n"
             "Content-Length: 4\r\n");
    QCOMPARE(d.finalUrl, _server->url("/end").toUtf8());
    QCOMPARE(d.httpVersion, "HTTP/1.1");
    QCOMPARE(d.remoteAddress, "127.0.0.1:" + QByteArray::number(_server->port()));
    QCOMPARE(d.contentType, "text/plain; charset=utf-8");
    const ResponseTiming& t = d.timing;
    QCOMPARE(t.redirects + t.dns + t.connect + t.tls + t.send + t.wait + t.download, t.total);
    QVERIFY(t.redirects > 0);
    QVERIFY(t.total > 0);
}

void TestHttpService::keepsTheRawBytesBesideTheText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("UTF-8 shares its buffer")
        << QByteArray("caf\xC3\xA9") << QByteArray("application/json") << QByteArray("caf\xC3\xA9");
    QTest::newRow("Latin-1 keeps what came")
        << QByteArray("caf\xE9") << QByteArray("text/plain") << QByteArray("caf\xC3\xA9");
    QTest::newRow("binary bytes stay bytes")
        << QByteArray("\x89PNG\r\n\x1A\n\0\xFF", 10) << QByteArray("image/png")
        << QByteArray("\xC2\x89PNG\r\n\x1A\n\0\xC3\xBF", 12);
}

void TestHttpService::keepsTheRawBytesBesideTheText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, text);
    _server->route("/b",
                   [&](const RecordedRequest&) { return Reply::bytes(200, bytes, contentType); });
    const auto response = exchange(makeRequest(_server->url("/b")));
    QVERIFY(response && response->details);
    QCOMPARE(response->body, text);
    QCOMPARE(response->details->raw, bytes);
    if (bytes == text) QVERIFY(response->details->raw.isSharedWith(response->body));
}

// A server that waits 100 ms before its head and trickles the body over 200 ms: the wait
// and download phases say so.
void TestHttpService::timingPhasesFollowTheServer() {
    _server->route("/slow", [](const RecordedRequest&) {
        Reply r = Reply::generated(110, "text/plain");
        r.delayMs = 100;
        r.trickleBytes = 10;
        r.trickleMs = 20;  // 11 pieces: the first with the head, the last 200 ms later
        return r;
    });
    // The first exchange of the process pays for first uses on both sides (some 25 ms under
    // the sanitizers); the second one is measured.
    auto response = exchange(makeRequest(_server->url("/slow")));
    response = exchange(makeRequest(_server->url("/slow")));
    QVERIFY(response && response->details);
    const ResponseTiming& t = response->details->timing;
    QCOMPARE(t.redirects + t.dns + t.connect + t.tls + t.send + t.wait + t.download, t.total);
    QCOMPARE(t.redirects, 0);
    QCOMPARE(t.tls, 0);
    QVERIFY2(qAbs(t.wait - 100'000) <= 20'000, QByteArray::number(t.wait).constData());
    QVERIFY2(qAbs(t.download - 200'000) <= 20'000, QByteArray::number(t.download).constData());
}

void TestHttpService::parsesCookies_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QList<QByteArray>>("attributes");  // "Name=value" each
    QTest::newRow("bare") << QByteArray("id=42") << QByteArray("id") << QByteArray("42")
                          << QList<QByteArray>{};
    QTest::newRow("attributes and flags")
        << QByteArray("sid=a=b; Path=/; HttpOnly;  Max-Age = 60 ;") << QByteArray("sid")
        << QByteArray("a=b") << QList<QByteArray>{"Path=/", "HttpOnly=", "Max-Age=60"};
    QTest::newRow("empty value") << QByteArray("gone=; Expires=Thu, 01 Jan 1970 00:00:00 GMT")
                                 << QByteArray("gone") << QByteArray()
                                 << QList<QByteArray>{"Expires=Thu, 01 Jan 1970 00:00:00 GMT"};
}

void TestHttpService::parsesCookies() {
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QList<QByteArray>, attributes);
    const ResponseCookie cookie = ResponseCookie::parse(header);
    QCOMPARE(cookie.name, name);
    QCOMPARE(cookie.value, value);
    QList<QByteArray> seen;
    for (const auto& [n, v] : cookie.attributes) seen.append(n + '=' + v);
    QCOMPARE(seen, attributes);
}

void TestHttpService::failuresBecomeStatusZero() {
    const QString refused = _server->url("/");
    _server.reset();  // nothing listens on that port any more
    const struct {
        RequestModel request;
        QByteArray bodyStart;
    } cases[] = {
        {makeRequest(refused), "Error: Failed to connect to 127.0.0.1 port"},
        {makeRequest(u"httpbin.org/get"_s), "Error: URL rejected: Bad scheme"},
        {makeRequest(u"http://127.0.0.1:1/"_s, u"G T"_s),
         "Error: Exception: Unsupported method: G T"},
    };
    for (const auto& c : cases) {
        const auto response = exchange(c.request);
        QVERIFY(response);
        QCOMPARE(response->statusCode, 0);
        QVERIFY2(response->body.startsWith(c.bodyStart), response->body.constData());
        QCOMPARE(response->sizeBytes, qint64(0));
        QVERIFY(response->durationMs >= 0);
    }
    QCOMPARE(exchange(cases[2].request)->body, "Error: Exception: Unsupported method: G T");
}

void TestHttpService::oversizedHeadLinesAreNamed() {
    Reply longHeader = Reply::text(200, "x");
    longHeader.withHeader("X-Big", QByteArray(1 << 20, 'a'));
    Reply longStatus = Reply::text(200, "x");
    longStatus.reason = QByteArray(200 * 1024, 'O');
    _server->route("/header", [&](const RecordedRequest&) { return longHeader; });
    _server->route("/status", [&](const RecordedRequest&) { return longStatus; });
    const struct {
        const char* path;
        QByteArray body;
    } cases[] = {
        {"/header",
         "Error: The server sent a header line longer than 100 KB; the response is "
         "refused"},
        {"/status",
         "Error: The server sent a status line longer than 100 KB; the response is "
         "refused"},
    };
    for (const auto& c : cases) {
        const auto response = exchange(makeRequest(_server->url(c.path)));
        QVERIFY(response);
        QCOMPARE(response->statusCode, 0);
        QCOMPARE(response->body, c.body);
    }
    // A long header line that is sent is refused before it goes, in the user's terms.
    RequestModel big = makeRequest(_server->url("/header"));
    big.headers.set(u"X-Long"_s, QString(1100000, u'v'));
    QVERIFY(exchange(big)->body.startsWith("Error: Request too long: its URL and headers take"));
}

void TestHttpService::completesLaterEvenWhenItFailsAtOnce() {
    auto failing = start(makeRequest(u"http://h/"_s, u"G T"_s), std::make_shared<HttpClient>());
    auto closed = std::make_shared<HttpClient>();
    closed->close();
    auto onClosed = start(makeRequest(_server->url("/")), closed);
    QCOMPARE(failing->calls, 0);
    QCOMPARE(onClosed->calls, 0);
    QTRY_COMPARE(failing->calls, 1);
    QTRY_COMPARE(onClosed->calls, 1);
    QCOMPARE(onClosed->response->statusCode, 0);
    QCOMPARE(_server->requests().size(), 0);
}

// "HTTP://" is not the scheme (the test is case-sensitive): the URL becomes
// "https://HTTP://…", a host named "HTTP", and the exchange fails; the server the user
// meant is never reached, and the user sees an error rather than someone else's answer.
void TestHttpService::capitalSchemeReachesNoServer() {
    const QString typed = _server->url("/x").replace(u"http://"_s, u"HTTP://"_s);
    auto outcome = start(makeRequest(typed), std::make_shared<HttpClient>());
    QTRY_VERIFY_WITH_TIMEOUT(outcome->calls == 1, 30000);
    QCOMPARE(outcome->response->statusCode, 0);
    QVERIFY2(outcome->response->body.startsWith("Error: "), outcome->response->body.constData());
    QCOMPARE(_server->requests().size(), 0);
}

void TestHttpService::closingTheClientEndsTheExchange() {
    _server->route("/hang", [](const RecordedRequest&) {
        Reply r = Reply::text(200, "partial");
        r.neverFinish = true;
        return r;
    });
    auto client = std::make_shared<HttpClient>();
    auto outcome = start(makeRequest(_server->url("/hang")), client);
    QVERIFY(_server->waitForRequests(1));
    QTest::qWait(50);  // let the head and part of the body arrive
    QCOMPARE(outcome->calls, 0);

    client->close();
    QVERIFY(client->isClosed());
    QCOMPARE(outcome->calls, 0);  // reported from the event loop, not from close()
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->response->statusCode, 0);
    QCOMPARE(outcome->response->body, "Error: Connection closed before the response was complete");
    QCOMPARE(outcome->response->sizeBytes, qint64(0));
    QTRY_COMPARE(_server->openConnectionCount(), 0);  // the connection really went away

    client->close();  // closing again is harmless, and reports nothing more
    QTest::qWait(20);
    QCOMPARE(outcome->calls, 1);
}

void TestHttpService::timeOutEndsAnExchangeThatNeverFinishes() {
    // A server that never answers, and one whose body never ends: both end at the limit,
    // said in seconds; the same exchange without a limit is still running then.
    _server->route("/silent", [](const RecordedRequest&) {
        Reply r = Reply::text(200, "late");
        r.delayMs = 60000;
        return r;
    });
    _server->route("/endless", [](const RecordedRequest&) {
        Reply r = Reply::text(200, "partial");
        r.neverFinish = true;
        return r;
    });
    for (const char* path : {"/silent", "/endless"}) {
        auto unlimitedClient = std::make_shared<HttpClient>();
        auto unlimited = start(makeRequest(_server->url(path)), unlimitedClient);
        QElapsedTimer clock;
        clock.start();
        auto limited = start(makeRequest(_server->url(path)), std::make_shared<HttpClient>(), 1);
        QVERIFY(waitFor(limited, 10000));
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(limited->response->statusCode, 0);
        QCOMPARE(limited->response->body, "Error: Request timed out after 1 s");
        QCOMPARE(unlimited->calls, 0);
        unlimitedClient->close();
        QVERIFY(waitFor(unlimited));
    }
}

void TestHttpService::closedClientCanBeDroppedMidExchange() {
    _server->route("/slow", [](const RecordedRequest&) {
        Reply r = Reply::text(200, "late");
        r.delayMs = 200;
        return r;
    });
    auto client = std::make_shared<HttpClient>();
    auto outcome = start(makeRequest(_server->url("/slow")), client);
    QVERIFY(_server->waitForRequests(1));
    client->close();
    client.reset();  // the owner lets go at once
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->response->statusCode, 0);
    QTest::qWait(300);  // the late answer reaches no one
    QCOMPARE(outcome->calls, 1);

    // An unclosed client dropped by its owner still finishes its exchange.
    auto again = start(makeRequest(_server->url("/slow")), std::make_shared<HttpClient>());
    QTRY_COMPARE(again->calls, 1);
    QCOMPARE(again->response->body, "late");
}

void TestHttpService::exchangesRunSideBySide() {
    _server->route("/hang", [](const RecordedRequest&) {
        Reply r;
        r.neverFinish = true;
        return r;
    });
    _server->route("/quick", [](const RecordedRequest&) { return Reply::text(200, "quick"); });
    auto hangingClient = std::make_shared<HttpClient>();
    auto hanging = start(makeRequest(_server->url("/hang")), hangingClient);
    auto quick = start(makeRequest(_server->url("/quick")), std::make_shared<HttpClient>());
    QTRY_COMPARE(quick->calls, 1);
    QCOMPARE(quick->response->body, "quick");
    QCOMPARE(hanging->calls, 0);
    hangingClient->close();
    QTRY_COMPARE(hanging->calls, 1);
    QCOMPARE(hanging->response->statusCode, 0);
}

void TestHttpService::largeBodyArrivesWhole_data() {
    QTest::addColumn<bool>("chunked");
    QTest::newRow("with length") << false;
    QTest::newRow("chunked") << true;
}

void TestHttpService::largeBodyArrivesWhole() {
    QFETCH(bool, chunked);
    constexpr qint64 size = 24 * 1024 * 1024 + 7;
    _server->route("/big", [=](const RecordedRequest&) {
        Reply r = Reply::generated(size, "text/plain");
        r.chunked = chunked;
        return r;
    });
    const auto response = exchange(makeRequest(_server->url("/big")));
    QVERIFY(response);
    QCOMPARE(response->statusCode, 200);
    QCOMPARE(response->sizeBytes, size);
    QCOMPARE(qint64(response->body.size()), size);
    for (const qint64 at : {qint64(0), qint64(1), size / 2, size - 1}) {
        QCOMPARE(response->body.at(at), Reply::generatedByte(at));
    }
}

void TestHttpService::largeBodyAsksForHugePages() {
    if (!QFile::exists(u"/sys/kernel/mm/transparent_hugepage/enabled"_s))
        QSKIP("no transparent huge pages in this kernel");
    constexpr qint64 size = 24 * 1024 * 1024;
    _server->route("/big", [](const RecordedRequest&) { return Reply::generated(size); });
    const auto response = exchange(makeRequest(_server->url("/big")));
    QVERIFY(response);
    QCOMPARE(response->sizeBytes, size);
    // The kernel marks a mapping given MADV_HUGEPAGE with "hg" among its VmFlags, whether or
    // not it could hand out huge pages at that moment.
    const auto middle = quintptr(response->body.constData() + size / 2);
    QFile maps(u"/proc/self/smaps"_s);
    QVERIFY(maps.open(QIODevice::ReadOnly));
    bool inside = false;
    QByteArray flags;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && line.at(space - 1) != ':') {  // "from-to perms ..."
            bool ok = false;
            const quintptr from = line.left(dash).toULongLong(&ok, 16);
            const quintptr to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok, 16);
            inside = ok && from <= middle && middle < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            flags = line;
            break;
        }
    }
    QVERIFY2(flags.contains(" hg"), flags.constData());
}

void TestHttpService::verifiesTlsCertificates() {
    QSslServer tls;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(QByteArray(kSelfSignedCert)));
    config.setPrivateKey(QSslKey(QByteArray(kSelfSignedKey), QSsl::Ec));
    tls.setSslConfiguration(config);
    QVERIFY(tls.listen(QHostAddress::LocalHost, 0));
    const auto response = exchange(makeRequest(u"https://127.0.0.1:%1/"_s.arg(tls.serverPort())));
    QVERIFY(response);
    QCOMPARE(response->statusCode, 0);
    QVERIFY2(response->body.endsWith("is not trusted: self-signed certificate"),
             response->body.constData());
}

void TestHttpService::progressIsRateLimitedOnTheCallingThread_data() {
    QTest::addColumn<bool>("chunked");
    QTest::newRow("with length") << false;
    QTest::newRow("chunked") << true;
}

void TestHttpService::progressIsRateLimitedOnTheCallingThread() {
    QFETCH(bool, chunked);
    // 1 kB every 10 ms: the body takes more than half a second to arrive.
    constexpr qint64 size = 60 * 1000;
    _server->route("/trickle", [=](const RecordedRequest&) {
        Reply r = Reply::generated(size, "text/plain");
        r.chunked = chunked;
        r.trickleBytes = 1000;
        r.trickleMs = 10;
        return r;
    });
    struct Seen {
        QElapsedTimer clock;
        QThread* caller = QThread::currentThread();
        bool offThread = false;
        bool afterDone = false;
        QList<qint64> atNs, received, expected;
    };
    auto seen = std::make_shared<Seen>();
    seen->clock.start();
    auto outcome = std::make_shared<Outcome>();
    HttpService().sendRequest(
        makeRequest(_server->url("/trickle")), std::make_shared<HttpClient>(),
        [outcome, seen](ResponseModel r) {
            seen->offThread |= QThread::currentThread() != seen->caller;
            ++outcome->calls;
            outcome->response = std::move(r);
            if (outcome->onDone) outcome->onDone();
        },
        [outcome, seen](const TransferProgress& now) {
            seen->offThread |= QThread::currentThread() != seen->caller;
            seen->afterDone |= outcome->calls > 0;
            seen->atNs.append(seen->clock.nsecsElapsed());
            seen->received.append(now.received);
            seen->expected.append(now.expected);
        });
    QVERIFY(waitFor(outcome));
    QCOMPARE(outcome->response->sizeBytes, size);
    QVERIFY(!seen->offThread);
    QVERIFY(!seen->afterDone);
    QVERIFY2(seen->received.size() >= 3, qPrintable(QString::number(seen->received.size())));
    for (qsizetype i = 0; i < seen->received.size(); ++i) {
        QCOMPARE(seen->expected.at(i), chunked ? qint64(-1) : size);
        QVERIFY(seen->received.at(i) > 0 && seen->received.at(i) <= size);
        if (i == 0) {
            // Not before 100 ms: a quicker answer would have come with no report at all.
            QVERIFY2(seen->atNs.at(i) >= 99'000'000, qPrintable(QString::number(seen->atNs.at(i))));
            continue;
        }
        QVERIFY(seen->received.at(i) > seen->received.at(i - 1));
        // At most once per 100 ms (the clock is read a moment after the service's own).
        const qint64 gapNs = seen->atNs.at(i) - seen->atNs.at(i - 1);
        QVERIFY2(gapNs >= 99'000'000, qPrintable(QString::number(gapNs)));
    }
}

void TestHttpService::closingAtAnyMomentReportsOnce() {
    // The answer is immediate, so the close lands before the transfer starts, while it
    // runs, or after it finished on the network thread but before the answer was handed
    // over; whichever, one report, and it is either the answer or the close.
    const QByteArray closed = "Error: Connection closed before the response was complete";
    {
        // Refused at once, on the network thread alone, while this thread sleeps: the
        // failure is waiting to be handed over when the close comes.
        const QString refused = _server->url("/");
        _server = std::make_unique<LoopbackServer>();  // nothing listens on that port now
        auto client = std::make_shared<HttpClient>();
        auto outcome = start(makeRequest(refused), client);
        QThread::msleep(300);
        client->close();
        QVERIFY(waitFor(outcome));
        QCOMPARE(outcome->response->body, closed);
    }
    _server->route("/quick", [](const RecordedRequest&) { return Reply::text(200, "quick"); });
    for (int waitMs = 0; waitMs <= 15; ++waitMs) {
        auto client = std::make_shared<HttpClient>();
        auto outcome = start(makeRequest(_server->url("/quick")), client);
        if (waitMs > 0) QTest::qWait(waitMs);
        const bool answeredBeforeClose = outcome->calls > 0;
        client->close();
        QVERIFY(waitFor(outcome));
        QTest::qWait(5);
        QCOMPARE(outcome->calls, 1);
        const QByteArray body = outcome->response->body;
        if (waitMs == 0) QCOMPARE(body, closed);  // closed before the event loop ever ran
        if (answeredBeforeClose) QCOMPARE(body, "quick");
        QVERIFY2(body == "quick" || body == closed, body.constData());
        QCOMPARE(outcome->response->statusCode, body == closed ? 0 : 200);
    }
}

void TestHttpService::exchangeStillRunningAtExitIsDropped() {
    // This server goes with the application object, after the network thread has
    // stopped; the exchange on it never ends. The test run must still end at once, and
    // leave nothing behind for the leak checker.
    auto* server = new LoopbackServer(QCoreApplication::instance());
    server->route("/hang", [](const RecordedRequest&) {
        Reply r = Reply::text(200, "partial");
        r.neverFinish = true;
        return r;
    });
    auto outcome = start(makeRequest(server->url("/hang")), std::make_shared<HttpClient>());
    QVERIFY(server->waitForRequests(1));
    QTest::qWait(20);
    QCOMPARE(outcome->calls, 0);
}

QTEST_GUILESS_MAIN(TestHttpService)
#include "test_http_service.moc"
