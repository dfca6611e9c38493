// How an exchange travels: redirects followed by the program (off, counted, method kept,
// credentials left behind on the way to another origin), connections reused across
// exchanges, the HTTP version asked for, TLS verification switched off per request, and
// the stored form of these options. Real servers on loopback, made here.
#include "models/json_read_error.h"
#include "models/request_model.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "services/password_protector.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Test data columns carry their values by meta type, so both structs are declared to Qt before
// addColumn and QFETCH name them. The macro has to stand at global scope, outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(RequestOptions)
Q_DECLARE_METATYPE(ExchangeDefaults)

namespace {

// Turns the callback of sendRequest into a plain return value by running a local event loop until
// the answer comes. The result is empty if nothing has answered after 20 seconds. Each call builds
// its own HttpService and HttpClient, so a connection that a later call reuses must be kept by
// something that outlives both.
std::optional<ResponseModel> exchange(const RequestModel& request,
                                      const ExchangeDefaults& defaults = {}) {
    std::optional<ResponseModel> out;
    HttpService service;
    service.setExchangeDefaults(defaults);
    QEventLoop loop;
    // The loop is the timer's context object, so a timer that has not fired is dropped when the
    // loop goes out of scope.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    service.sendRequest(request, std::make_shared<HttpClient>(), [&](ResponseModel r) {
        out = std::move(r);
        loop.quit();
    });
    // The callback may already have run inside sendRequest. Its quit() then hit a loop that was
    // not running and had no effect, so entering the loop now would wait for the full 20 seconds.
    if (!out) loop.exec();
    return out;
}

// Sets only the address and the method, which need not be GET; tests add body, auth and options to
// the returned model.
RequestModel get(const QString& url, const QString& method = u"GET"_s) {
    RequestModel r;
    r.url = url;
    r.method = method;
    r.bodyContentType = QString();
    return r;
}

// /hop/N redirects to /hop/N-1 with `status`; /hop/0 answers with what it was asked.
void routeHops(LoopbackServer& server, int status = 302) {
    // Cutting five characters removes "/hop/", so "/hop/3" gives 3 and points to "/hop/2". The
    // last stop answers with method, space and body: a POST that kept its body reads "POST data",
    // and a GET without one reads "GET " with the space left at the end.
    server.route("/hop/*", [status](const RecordedRequest& r) {
        const int n = r.path().mid(5).toInt();
        if (n == 0) return Reply::text(200, r.method + ' ' + r.body);
        Reply hop = Reply::redirect("/hop/" + QByteArray::number(n - 1), status);
        // The text tells a redirect that was shown to the user from one that was followed to the
        // end.
        hop.body = "moved";
        return hop;
    });
}

// A free port on loopback, for a server started by another program.
quint16 freePort() {
    // Port 0 lets the system choose. The number is read while the probe still listens, and the
    // probe closes on return so that the other program can bind the port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

class TestExchangeOptions final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so the request
    // and connection counts start from zero every time.
    void init() { _server = std::make_unique<LoopbackServer>(); }
    void cleanup() { _server.reset(); }

    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, and the test then runs once per row.
    void redirects_data();
    void redirects();
    void credentialsStayWithTheirOrigin_data();
    void credentialsStayWithTheirOrigin();
    void httpsToHttpLeavesTheTokenBehind();
    void connectionsAreReused();
    void tlsSessionsAndConnectionsAreReused();
    void httpVersions();
    void http2PriorKnowledge();
    void storedForm();

private:
    // The plain HTTP server where most tests start; the second origin or TLS server some of them
    // need is local to the test.
    std::unique_ptr<LoopbackServer> _server;
};

void TestExchangeOptions::redirects_data() {
    // Each row below streams its values in exactly this column order, and QFETCH finds them again
    // by name.
    QTest::addColumn<RequestOptions>("options");
    QTest::addColumn<ExchangeDefaults>("defaults");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("hops");
    // The expected body, in the form routeHops produces or as an error text.
    QTest::addColumn<QByteArray>("answer");
    // How many requests the server must have seen. A chain followed to its end takes one more than
    // its hops, as the final answer is a request too.
    QTest::addColumn<int>("requests");

    // An empty set of options leaves the decision to the defaults, so a row can show which of the
    // two sides takes effect.
    const RequestOptions none;
    const ExchangeDefaults usual;
    // Asks for /hop/3, /hop/2, /hop/1 and /hop/0, which makes four requests.
    QTest::newRow("followed") << none << usual << u"GET"_s << 302 << 3 << QByteArray("GET ") << 4;
    QTest::newRow("off shows the redirect itself")
        << RequestOptions{.followRedirects = false} << usual << u"GET"_s << 302 << 3
        << QByteArray("moved") << 1;
    QTest::newRow("off by default") << none << ExchangeDefaults{.followRedirects = false}
                                    << u"GET"_s << 302 << 1 << QByteArray("moved") << 1;
    QTest::newRow("request's own on beats the default")
        << RequestOptions{.followRedirects = true} << ExchangeDefaults{.followRedirects = false}
        << u"GET"_s << 302 << 1 << QByteArray("GET ") << 2;
    // The limit counts redirects, not requests: with 2 allowed, /hop/2, /hop/1 and /hop/0 are all
    // fetched.
    QTest::newRow("at the limit") << RequestOptions{.maxRedirects = 2} << usual << u"GET"_s << 302
                                  << 2 << QByteArray("GET ") << 3;
    // /hop/3, /hop/2 and /hop/1 are fetched, and the third redirect is refused before /hop/0 is
    // asked. The error text then takes the place of the body.
    QTest::newRow("over the limit")
        << RequestOptions{.maxRedirects = 2} << usual << u"GET"_s << 302 << 3
        << QByteArray("Error: Maximum (2) redirects followed") << 3;
    QTest::newRow("default limit seven") << none << ExchangeDefaults{.maxRedirects = 7} << u"GET"_s
                                         << 302 << 7 << QByteArray("GET ") << 8;
    // The body goes along with the method: the echo ends after the space, without "data".
    QTest::newRow("302 turns POST into GET")
        << none << usual << u"POST"_s << 302 << 1 << QByteArray("GET ") << 2;
    QTest::newRow("301 keeps POST when asked")
        << RequestOptions{.keepMethodOnRedirect = true} << usual << u"POST"_s << 301 << 1
        << QByteArray("POST data") << 2;
    // Here the setting comes from the defaults and not from the request, and it holds even for
    // 303, which otherwise leads to a GET.
    QTest::newRow("303 keeps POST by default setting")
        << none << ExchangeDefaults{.keepMethodOnRedirect = true} << u"POST"_s << 303 << 1
        << QByteArray("POST data") << 2;
    QTest::newRow("303 turns PUT into GET")
        << none << usual << u"PUT"_s << 303 << 1 << QByteArray("GET ") << 2;
    // Unlike 303 in the row above, 302 rewrites POST only, so PUT arrives with its body.
    QTest::newRow("302 keeps PUT")
        << none << usual << u"PUT"_s << 302 << 1 << QByteArray("PUT data") << 2;
    // Two hops show that the body is sent again at every step and not just at the first.
    QTest::newRow("307 keeps POST and body")
        << none << usual << u"POST"_s << 307 << 2 << QByteArray("POST data") << 3;
    // The test gives DELETE no body, hence the bare space at the end of the expected answer.
    QTest::newRow("308 keeps DELETE")
        << none << usual << u"DELETE"_s << 308 << 1 << QByteArray("DELETE ") << 2;
}

void TestExchangeOptions::redirects() {
    QFETCH(RequestOptions, options);
    QFETCH(ExchangeDefaults, defaults);
    QFETCH(QString, method);
    QFETCH(int, status);
    QFETCH(int, hops);
    QFETCH(QByteArray, answer);
    QFETCH(int, requests);
    // Routes are added per row because init() has just made a new server and the status differs
    // from row to row.
    routeHops(*_server, status);
    RequestModel r = get(_server->url("/hop/" + QByteArray::number(hops)), method);
    // GET and DELETE go out without a body, which the expected answers of their rows rely on.
    if (method != u"GET" && method != u"DELETE") r.body = u"data"_s;
    r.options = options;
    const auto response = exchange(r, defaults);
    QVERIFY(response);
    QCOMPARE(response->body, answer);
    QCOMPARE(_server->requests().size(), requests);
    // Three outcomes are told apart by the expected body: the redirect itself, an error, and the
    // final answer. For an error only the text and the request count above are checked.
    if (answer == "moved") {
        QCOMPARE(response->statusCode, status);
        QVERIFY(response->details);
        // An unfollowed redirect keeps its own headers, so the user can see where it points: from
        // /hop/3 that is "/hop/2".
        QCOMPARE(response->details->headerValues("location").value(0),
                 "/hop/" + QByteArray::number(hops - 1));
    } else if (!answer.startsWith("Error")) {
        QCOMPARE(response->statusCode, 200);
        // The details list one hop per request, the final one included.
        QCOMPARE(response->details->hops.size(), requests);
        const ResponseTiming& t = response->details->timing;
        // The phases must add up to exactly the total, so no time is lost or counted twice. Time
        // spent on earlier hops belongs to redirects, which is why it must be above zero once a
        // second request was made.
        QCOMPARE(t.redirects + t.dns + t.connect + t.tls + t.send + t.wait + t.download, t.total);
        if (requests > 1) QVERIFY(t.redirects > 0);
    }
}

void TestExchangeOptions::credentialsStayWithTheirOrigin_data() {
    QTest::addColumn<QString>("authType");
    QTest::addColumn<QByteArray>("header");  // where the credential travels; empty: the query
    QTest::addColumn<bool>("sameOrigin");
    QTest::addColumn<bool>("allowed");

    // Gives three situations for each of the six kinds of credential, 18 rows in all: another
    // origin, another origin with permission, and the same origin.
    for (const bool sameOrigin : {false, true}) {
        for (const bool allowed : {false, true}) {
            // Permission makes no difference on the same origin, where credentials are sent
            // anyway.
            if (sameOrigin && allowed) continue;
            const QByteArray where = sameOrigin ? " same origin" : allowed ? " allowed" : "";
            QTest::newRow(QByteArray("basic" + where).constData())
                << u"Basic Auth"_s << QByteArray("Authorization") << sameOrigin << allowed;
            QTest::newRow(QByteArray("bearer" + where).constData())
                << u"Bearer Token"_s << QByteArray("Authorization") << sameOrigin << allowed;
            QTest::newRow(QByteArray("api key header" + where).constData())
                << u"API Key"_s << QByteArray("X-Api-Key") << sameOrigin << allowed;
            // "API Key query" is a label of this table only; the test turns it into the type "API
            // Key" with the key placed in the query.
            QTest::newRow(QByteArray("api key query" + where).constData())
                << u"API Key query"_s << QByteArray() << sameOrigin << allowed;
            // In the "No Auth" rows the credential is a header typed by hand, which has to be held
            // back just like one made from the auth settings.
            QTest::newRow(QByteArray("own authorization header" + where).constData())
                << u"No Auth"_s << QByteArray("Authorization") << sameOrigin << allowed;
            QTest::newRow(QByteArray("own cookie header" + where).constData())
                << u"No Auth"_s << QByteArray("Cookie") << sameOrigin << allowed;
        }
    }
}

// A redirect to another port is another origin: nothing that proves who the user is goes
// there unless the request allows it, and the answer says where it was left out.
void TestExchangeOptions::credentialsStayWithTheirOrigin() {
    QFETCH(QString, authType);
    QFETCH(QByteArray, header);
    QFETCH(bool, sameOrigin);
    QFETCH(bool, allowed);
    // Listens on a port of its own, which is enough to make it another origin. In same-origin rows
    // it exists but receives nothing.
    LoopbackServer other;
    LoopbackServer& target = sameOrigin ? *_server : other;
    target.route("/landing", [](const RecordedRequest&) { return Reply::text(200, "landed"); });
    // The server echoes the query into its Location, as many do.
    _server->route("/start", [&target](const RecordedRequest& r) {
        // With an API key in the query the Location already contains it, so leaving the key off is
        // not enough: the client has to take it out of the address it was given.
        // "/landing?page=1&api_key=k+1" must be asked for as "/landing?page=1".
        return Reply::redirect(target.url("/landing?" + r.query()).toUtf8());
    });

    RequestModel r = get(_server->url("/start?page=1"));
    r.options.sendAuthAfterRedirect = allowed;
    if (authType == u"Basic Auth") {
        r.authType = authType;
        r.authUsername = u"ann"_s;
        r.authPassword = u"s3cret"_s;
    } else if (authType == u"Bearer Token") {
        r.authType = authType;
        r.authToken = u"tok"_s;
    } else if (authType.startsWith(u"API Key")) {
        r.authType = u"API Key"_s;
        r.apiKeyName = header.isEmpty() ? u"api_key"_s : QString::fromLatin1(header);
        // The space shows that the value is encoded on its way into the query, where it appears as
        // "k+1".
        r.apiKeyValue = u"k 1"_s;
        r.apiKeyIn = header.isEmpty() ? u"query"_s : u"header"_s;
    } else {
        r.headers.set(QString::fromLatin1(header), u"mine"_s);
    }
    const auto response = exchange(r);
    QVERIFY(response && response->details);
    QCOMPARE(response->body, "landed");
    // One request to /start and one to /landing, both on one server or split between the two.
    QCOMPARE(_server->requests().size() + (sameOrigin ? 0 : other.requests().size()), 2);
    const RecordedRequest first = _server->requests().first();
    const RecordedRequest landed = target.lastRequest();
    const bool sent = sameOrigin || allowed;
    if (header.isEmpty()) {
        QCOMPARE(first.query(), "page=1&api_key=k+1");
        // Only the key is removed; the page parameter, which is no credential, stays.
        QCOMPARE(landed.query(), sent ? QByteArray("page=1&api_key=k+1") : QByteArray("page=1"));
    } else {
        QVERIFY(first.header(header));
        QCOMPARE(landed.header(header).has_value(), sent);
    }
    // The report names the origin alone, without path or query, and is empty when nothing was held
    // back.
    QCOMPARE(response->details->authWithheldFrom,
             sent ? QByteArray() : ("http://127.0.0.1:" + QByteArray::number(other.port())));
}

// Follows a redirect from a TLS server to the plain one, where both scheme and port change, and
// checks that the token is seen by the first server only.
void TestExchangeOptions::httpsToHttpLeavesTheTokenBehind() {
    TestCertificates pki;
    const auto cert = pki.selfSigned(u"localhost-ish"_s);
    LoopbackServer tls(&cert.serverConfig);
    tls.route("/", [this](const RecordedRequest&) {
        return Reply::redirect(_server->url("/plain").toUtf8(), 301);
    });
    _server->route("/plain", [](const RecordedRequest&) { return Reply::text(200, "plain"); });
    RequestModel r = get(tls.url("/"));
    r.authType = u"Bearer Token"_s;
    r.authToken = u"tok"_s;
    // A self-signed certificate goes only with verification off.
    QCOMPARE(exchange(r)->statusCode, 0);
    // The attempt above ended with status 0, meaning no HTTP answer was received. The same request
    // now gets through with only this switch changed.
    r.options.verifyTls = false;
    const auto response = exchange(r);
    QVERIFY(response && response->details);
    QCOMPARE(response->body, "plain");
    QCOMPARE(tls.lastRequest().header("authorization"), "Bearer tok");
    QVERIFY(!_server->lastRequest().header("authorization"));
    // The address with an empty path is the bare origin, the form in which the details report it.
    QCOMPARE(response->details->authWithheldFrom, _server->url("").toUtf8());
}

void TestExchangeOptions::connectionsAreReused() {
    _server->route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
    QList<int> connections;
    QList<bool> reused;
    for (int i = 0; i < 3; ++i) {
        RequestModel r = get(_server->url("/"));
        // Only the third exchange asks for a connection of its own; the first two use the default.
        r.options.newConnection = i == 2;
        const auto response = exchange(r);
        QVERIFY(response && response->details);
        reused.append(response->details->reusedConnection);
        // The number comes from the server, so what the client claims about reuse is checked
        // against what really arrived.
        connections.append(_server->lastRequest().connection);
        // A reused connection needs neither a name lookup nor a connect, so both phases must be
        // zero. The condition covers the first round, which may go either way.
        if (response->details->reusedConnection) {
            QCOMPARE(response->details->timing.connect, 0);
            QCOMPARE(response->details->timing.dns, 0);
        }
    }
    // The first exchange of this test may find the connection another test left open.
    QCOMPARE(connections.at(1), connections.at(0));
    QVERIFY(reused.at(1));
    QVERIFY(connections.at(2) != connections.at(1));
    QVERIFY(!reused.at(2));
    // A new connection is closed after its exchange, not kept for the next.
    QTRY_COMPARE(_server->openConnectionCount(), 1);
}

// Two exchanges with the same TLS server: the first pays for the handshake, the second must find
// the connection open and spend no time on TLS.
void TestExchangeOptions::tlsSessionsAndConnectionsAreReused() {
    TestCertificates pki;
    const auto cert = pki.selfSigned(u"reuse"_s);
    LoopbackServer tls(&cert.serverConfig);
    tls.route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
    RequestModel r = get(tls.url("/"));
    r.options.verifyTls = false;
    const auto first = exchange(r);
    const auto second = exchange(r);
    QVERIFY(first && first->details && second && second->details);
    QVERIFY(!first->details->reusedConnection);
    QVERIFY(first->details->timing.tls > 0);
    QVERIFY(second->details->reusedConnection);
    QCOMPARE(second->details->timing.tls, 0);
    // Seen from the server, both exchanges came in over a single connection.
    QCOMPARE(tls.connectionCount(), 1);
}

void TestExchangeOptions::httpVersions() {
    // The server sends back the version it read from the request, so the body tells what was on
    // the wire and not what the client reports.
    _server->route("/", [](const RecordedRequest& r) { return Reply::text(200, r.version); });
    RequestModel r = get(_server->url("/"));
    // Over plain HTTP "auto" stays at 1.1.
    for (const auto& [version, wire] :
         {std::pair{u"1.0"_s, QByteArray("HTTP/1.0")}, std::pair{u"1.1"_s, QByteArray("HTTP/1.1")},
          std::pair{u"auto"_s, QByteArray("HTTP/1.1")}}) {
        r.options.httpVersion = version;
        const auto response = exchange(r);
        QVERIFY(response && response->details);
        QCOMPARE(response->body, wire);
    }
    // The default applies when the request names none.
    r.options.httpVersion.reset();
    QCOMPARE(exchange(r, ExchangeDefaults{.httpVersion = u"1.0"_s})->body, "HTTP/1.0");
}

// HTTP/2 without TLS is only spoken by prior knowledge: nghttpd answers nothing else.
void TestExchangeOptions::http2PriorKnowledge() {
    QTemporaryDir root;
    QFile page(root.filePath(u"index.html"_s));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("h2 page");
    // Closing writes out the buffered text before the other process reads the file.
    page.close();
    const quint16 port = freePort();
    QProcess server;
    server.start(u"nghttpd"_s, {u"--no-tls"_s, u"-a"_s, u"127.0.0.1"_s, u"-d"_s, root.path(),
                                QString::number(port)});
    QVERIFY2(server.waitForStarted(), "nghttpd is needed (scripts/install-deps.sh)");
    // A failing QVERIFY returns from the function at once, so stopping the server is tied to the
    // scope. The guard is declared after the process and the directory and therefore runs before
    // either is destroyed.
    const auto stop = qScopeGuard([&] {
        server.kill();
        server.waitForFinished();
    });
    RequestModel r = get(u"http://127.0.0.1:%1/index.html"_s.arg(port));
    r.options.httpVersion = u"2"_s;
    // Declared outside the loop because the loop condition assigns it and the checks below read
    // the last try. The loop ends at the first 200, or after 50 tries with pauses of 100 ms.
    std::optional<ResponseModel> response;
    // nghttpd listens a moment after it starts.
    for (int i = 0; i < 50 && !((response = exchange(r)) && response->statusCode == 200); ++i)
        QTest::qWait(100);
    QVERIFY2(response->statusCode == 200, response->body.constData());
    QCOMPARE(response->body, "h2 page");
    QCOMPARE(response->details->httpVersion, "HTTP/2");
}

// Pins the stored JSON of the options: key names, their order, what is left out, and how unknown
// or wrong values are read.
void TestExchangeOptions::storedForm() {
    QTemporaryDir keys;
    PasswordProtector sealer(keys.path());
    RequestModel r = get(u"http://x/"_s);
    // Nothing set: no key, so older versions read the file as before.
    QVERIFY(!r.toJson(sealer).contains("options"));
    // Every key expected below gets a value here, so one that is not written or not read back
    // would show.
    r.options = RequestOptions{.httpVersion = u"2"_s,
                               .followRedirects = false,
                               .maxRedirects = 9,
                               .keepMethodOnRedirect = true,
                               .sendAuthAfterRedirect = true,
                               .verifyTls = false,
                               .newConnection = true};
    const Json stored = r.toJson(sealer);
    // The ordered JSON type keeps keys as they were inserted, so adding options must not push
    // "url" from first place.
    QCOMPARE(QByteArray::fromStdString(stored.items().begin().key()), "url");
    // Comparing the text and not the parsed values also fixes the spelling and the order of the
    // keys.
    QCOMPARE(QByteArray::fromStdString(stored["options"].dump()),
             R"({"httpVersion":"2","followRedirects":false,"maxRedirects":9,)"
             R"("keepMethodOnRedirect":true,"sendAuthAfterRedirect":true,"verifyTls":false,)"
             R"("newConnection":true})");
    QCOMPARE(RequestModel::fromJson(stored, sealer), r);
    // Only what was set is written.
    r.options = RequestOptions{.verifyTls = false};
    QCOMPARE(QByteArray::fromStdString(r.toJson(sealer)["options"].dump()),
             R"({"verifyTls":false})");
    // A version a later program may add reads as the default; a wrong type is an error.
    QCOMPARE(RequestOptions::fromJson(Json::parse(R"({"httpVersion":"3"})"), {}), RequestOptions{});
    // The second argument is the place of the object in its file. The reader adds the key to it,
    // so the message leads to the exact value.
    try {
        (void)RequestOptions::fromJson(Json::parse(R"({"verifyTls":"no"})"),
                                       u"[0].request.options"_s);
        QFAIL("a string read as a switch");
    } catch (const JsonReadError& e) {
        QCOMPARE(e.message(), u"[0].request.options.verifyTls: expected true or false"_s);
    }
}

// Runs the tests with an event loop but without a display. The include below brings in the moc
// output, needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestExchangeOptions)
#include "test_exchange_options.moc"
