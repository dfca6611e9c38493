// Proxies: the bypass rules and routes as pure functions, then real exchanges through a
// loopback proxy made here (forwarding, CONNECT to a TLS server, SOCKS5, Basic proxy
// auth), chosen by the settings, the environment or the request itself; the stored forms.
#include "models/proxy_settings.h"
#include "models/request_model.h"
#include "providers/request_provider.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "services/password_protector.h"
#include "services/saved_tree_reader.h"
#include "support/loopback_proxy.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"
#include "support/workspace.h"

#include <nlohmann/json.hpp>

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

ResponseModel exchange(const RequestModel& r, const ProxySettings& proxy) {
    std::optional<ResponseModel> out;
    HttpService service;
    service.setProxySettings(proxy);
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    service.sendRequest(r, std::make_shared<HttpClient>(), [&](ResponseModel response) {
        out = std::move(response);
        loop.quit();
    });
    if (!out) loop.exec();
    return out.value_or(ResponseModel{0, "Error: no answer", 0, 0});
}

RequestModel get(const QString& url) {
    RequestModel r;
    r.url = url;
    return r;
}

ProxySettings manual(const LoopbackProxy& proxy, const QString& type = u"http"_s) {
    ProxySettings s;
    s.mode = ProxySettings::kManual;
    s.type = type;
    s.host = u"127.0.0.1"_s;
    s.port = proxy.port();
    return s;
}

// Proxy variables set for one test and taken away after it, whatever it set.
struct Environment {
    static constexpr const char* kNames[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                             "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                             "no_proxy",    "NO_PROXY"};
    Environment() { clear(); }
    ~Environment() { clear(); }
    static void clear() {
        for (const char* name : kNames) qunsetenv(name);
    }
};

}  // namespace

class TestProxy final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Environment::clear(); }

    void bypassRules_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("bypassed");
        QTest::newRow("star") << u"*"_s << u"api.example"_s << true;
        QTest::newRow("name itself") << u"example.com"_s << u"example.com"_s << true;
        QTest::newRow("below the name") << u"example.com"_s << u"api.example.com"_s << true;
        QTest::newRow("leading dot") << u".example.com"_s << u"example.com"_s << true;
        QTest::newRow("not a suffix of a label")
            << u"example.com"_s << u"badexample.com"_s << false;
        QTest::newRow("case and blanks") << u" other ,  LOCALHOST"_s << u"localhost"_s << true;
        QTest::newRow("address") << u"127.0.0.1"_s << u"127.0.0.1"_s << true;
        QTest::newRow("address is no suffix") << u"0.0.1"_s << u"127.0.0.1"_s << false;
        QTest::newRow("ipv4 range in") << u"10.0.0.0/8"_s << u"10.20.30.40"_s << true;
        QTest::newRow("ipv4 range out") << u"10.0.0.0/8"_s << u"11.0.0.1"_s << false;
        QTest::newRow("ipv6 bracketed") << u"[::1]"_s << u"[::1]"_s << true;
        QTest::newRow("empty list") << QString() << u"example.com"_s << false;
        QTest::newRow("trailing dot") << u"example.com"_s << u"example.com."_s << true;
    }
    void bypassRules() {
        QFETCH(QString, list);
        QFETCH(QString, host);
        QFETCH(bool, bypassed);
        QCOMPARE(proxy_rules::bypasses(list, host), bypassed);
    }

    // Which proxy a URL takes, from the request's choice over the settings over the
    // environment.
    void routes() {
        const ProxyEnvironment env{.http = u"http://h:1"_s,
                                   .https = QString(),
                                   .all = u"socks5h://a:2"_s,
                                   .noProxy = u"internal"_s};
        ProxySettings system;
        ProxyRoute r = proxy_rules::route(system, std::nullopt, {}, {}, env);
        QCOMPARE(r.proxyFor(u"http", u"x.example"_s), u"http://h:1"_s);
        QCOMPARE(r.proxyFor(u"https", u"x.example"_s), u"socks5h://a:2"_s);  // all_proxy
        QCOMPARE(r.proxyFor(u"http", u"db.internal"_s), QString());
        // The request's own bypass list joins the environment's.
        r = proxy_rules::route(system, std::nullopt, {}, u"x.example"_s, env);
        QCOMPARE(r.proxyFor(u"http", u"x.example"_s), QString());
        QCOMPARE(r.proxyFor(u"http", u"db.internal"_s), QString());

        ProxySettings none;
        none.mode = ProxySettings::kNone;
        QCOMPARE(proxy_rules::route(none, std::nullopt, {}, {}, env), ProxyRoute{});

        ProxySettings man;
        man.mode = ProxySettings::kManual;
        man.type = u"socks5"_s;
        man.host = u"::1"_s;
        man.port = 9;
        man.user = u"u"_s;
        r = proxy_rules::route(man, std::nullopt, {}, {}, env);
        QCOMPARE(r.forHttps, u"socks5h://[::1]:9"_s);
        QCOMPARE(r.user, u"u"_s);
        // The request's own choice wins over everything.
        QCOMPARE(proxy_rules::route(man, u"none"_s, {}, {}, env), ProxyRoute{});
        r = proxy_rules::route(man, u"url"_s, u"http://own:3"_s, {}, env);
        QCOMPARE(r.proxyFor(u"https", u"x.example"_s), u"http://own:3"_s);
        QVERIFY(r.user.isEmpty());

        QCOMPARE(proxy_rules::shown(u"u:secret@p:3128"_s), u"http://p:3128"_s);
        const proxy_rules::Parts parts{u"http://p:1"_s, u"a b"_s, u"p@ss:w"_s};
        QCOMPARE(proxy_rules::join(parts), u"http://a%20b:p%40ss%3Aw@p:1"_s);
        QCOMPARE(proxy_rules::split(proxy_rules::join(parts)), parts);
    }

    // Plain http is forwarded (absolute URI to the proxy), https goes through a CONNECT
    // tunnel and still verifies the server; the Timing tab names the proxy.
    void manualHttpProxy() {
        LoopbackProxy proxy;
        LoopbackServer server;
        server.route("/p", [](const RecordedRequest&) { return Reply::text(200, "plain"); });
        ResponseModel r = exchange(get(server.url("/p?x=1")), manual(proxy));
        QCOMPARE(r.body, "plain");
        QCOMPARE(proxy.passed().size(), 1);
        QCOMPARE(proxy.passed().first().kind, "GET");
        QCOMPARE(proxy.passed().first().target, server.url("/p?x=1").toUtf8());
        QCOMPARE(server.lastRequest().target, "/p?x=1");
        QCOMPARE(r.details->proxy, proxy.url());

        TestCertificates pki;
        const TestCertificates::Issued cert = pki.issued(u"tls"_s);
        LoopbackServer tlsServer(&cert.serverConfig);
        tlsServer.route("/s", [](const RecordedRequest&) { return Reply::text(200, "secure"); });
        HttpService service;
        service.setProxySettings(manual(proxy));
        TlsSettings tls;
        tls.caFiles = {pki.caPath()};
        RequestModel secure = get(tlsServer.url("/s"));
        std::optional<ResponseModel> out;
        service.setTlsSettings(tls);
        service.sendRequest(secure, std::make_shared<HttpClient>(),
                            [&](ResponseModel response) { out = std::move(response); });
        QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 20000);
        QCOMPARE(out->body, "secure");
        QCOMPARE(proxy.passed().size(), 2);
        QCOMPARE(proxy.passed().last().kind, "CONNECT");
        QCOMPARE(proxy.passed().last().target, "127.0.0.1:" + QByteArray::number(tlsServer.port()));
    }

    void socks5Proxy() {
        LoopbackProxy proxy;
        LoopbackServer server;
        server.route("/", [](const RecordedRequest&) { return Reply::text(200, "via socks"); });
        const ResponseModel r = exchange(get(server.url("/")), manual(proxy, u"socks5"_s));
        QCOMPARE(r.body, "via socks");
        QCOMPARE(proxy.passed().size(), 1);
        QCOMPARE(proxy.passed().first().kind, "SOCKS5");
        QCOMPARE(proxy.passed().first().target, "127.0.0.1:" + QByteArray::number(server.port()));
        QVERIFY(r.details->proxy.startsWith(u"socks5h://"));
    }

    // Credentials go to the proxy, not to the server; without them the proxy's 407 is what
    // the user sees.
    void proxyAuth() {
        LoopbackProxy proxy;
        proxy.requireBasic("user", "p@ss word");
        LoopbackServer server;
        server.route("/", [](const RecordedRequest&) { return Reply::text(200, "in"); });
        ProxySettings s = manual(proxy);
        ResponseModel r = exchange(get(server.url("/")), s);
        QCOMPARE(r.statusCode, 407);
        s.user = u"user"_s;
        s.password = u"p@ss word"_s;
        r = exchange(get(server.url("/")), s);
        QCOMPARE(r.body, "in");
        QCOMPARE(proxy.passed().last().proxyAuthorization,
                 "Basic " + QByteArray("user:p@ss word").toBase64());
        QVERIFY(!server.lastRequest().header("proxy-authorization"));
        // A tunnel for https asks the same.
        TestCertificates pki;
        const TestCertificates::Issued cert = pki.issued(u"tls"_s);
        LoopbackServer tlsServer(&cert.serverConfig);
        tlsServer.route("/", [](const RecordedRequest&) { return Reply::text(200, "tunnelled"); });
        HttpService service;
        service.setProxySettings(s);
        TlsSettings tls;
        tls.caFiles = {pki.caPath()};
        service.setTlsSettings(tls);
        std::optional<ResponseModel> out;
        service.sendRequest(get(tlsServer.url("/")), std::make_shared<HttpClient>(),
                            [&](ResponseModel response) { out = std::move(response); });
        QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 20000);
        QCOMPARE(out->body, "tunnelled");
        QCOMPARE(proxy.passed().last().kind, "CONNECT");
        QVERIFY(proxy.passed().last().proxyAuthorization);
        // The request's own proxy, its credentials in its URL.
        RequestModel own = get(server.url("/"));
        own.options.proxy = u"url"_s;
        own.options.proxyUrl = proxy_rules::join({proxy.url(), u"user"_s, u"p@ss word"_s});
        r = exchange(own, ProxySettings{});
        QCOMPARE(r.body, "in");
        QCOMPARE(r.details->proxy, proxy.url());  // no password shown
    }

    // "System": the environment's variables, either case, with no_proxy; read at each send.
    void systemProxyFromEnvironment() {
        Environment env;
        LoopbackProxy proxy;
        LoopbackServer server;
        server.route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
        QCOMPARE(exchange(get(server.url("/")), ProxySettings{}).body, "ok");
        QCOMPARE(proxy.passed().size(), 0);  // nothing set: direct
        qputenv("HTTP_PROXY", proxy.url().toUtf8());
        QCOMPARE(exchange(get(server.url("/")), ProxySettings{}).body, "ok");
        QCOMPARE(proxy.passed().size(), 1);
        qputenv("no_proxy", "localhost, 127.0.0.0/8");
        const ResponseModel direct = exchange(get(server.url("/")), ProxySettings{});
        QCOMPARE(direct.body, "ok");
        QCOMPARE(proxy.passed().size(), 1);
        QVERIFY(direct.details->proxy.isEmpty());
    }

    // The manual bypass list and the request's "No proxy" both go direct; "None" ignores
    // the environment.
    void bypassAndOverride() {
        Environment env;
        LoopbackProxy proxy;
        LoopbackServer server;
        server.route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
        ProxySettings s = manual(proxy);
        s.bypass = u"127.0.0.1"_s;
        QCOMPARE(exchange(get(server.url("/")), s).body, "ok");
        RequestModel own = get(server.url("/"));
        own.options.proxy = u"none"_s;
        QCOMPARE(exchange(own, manual(proxy)).body, "ok");
        qputenv("http_proxy", proxy.url().toUtf8());
        ProxySettings none;
        none.mode = ProxySettings::kNone;
        QCOMPARE(exchange(get(server.url("/")), none).body, "ok");
        QCOMPARE(proxy.passed().size(), 0);
    }

    // The request keeps its proxy; the password never in clear, and back after a reload.
    void storedForm() {
        QTemporaryDir keys;
        PasswordProtector sealer(keys.path());
        RequestModel r = get(u"http://x/"_s);
        r.options.proxy = u"url"_s;
        r.options.proxyUrl = u"http://me:hunter2@proxy:3128"_s;
        r.options.proxyBypass = u"localhost"_s;
        QVERIFY(r.hasClearSecrets());
        const Json stored = r.toJson(sealer);
        QVERIFY(!QByteArray::fromStdString(stored.dump()).contains("hunter2"));
        QCOMPARE(QByteArray::fromStdString(stored["options"].dump()),
                 "{\"proxy\":\"url\",\"proxyUrl\":\"http:/"
                 "/me@proxy:3128\","
                 "\"proxyBypass\":\"localhost\"}");
        QVERIFY(stored.contains("proxyPassword"));
        QCOMPARE(RequestModel::fromJson(stored, sealer), r);
        // Another key: kept sealed, written back as it was.
        QTemporaryDir otherKeys;
        PasswordProtector other(otherKeys.path());
        const RequestModel locked = RequestModel::fromJson(stored, other);
        QVERIFY(locked.lockedProxyPassword);
        QVERIFY(locked.toJson(other)["proxyPassword"] == stored["proxyPassword"]);
        QCOMPARE(locked.withSecretsOpened(sealer).options.proxyUrl, r.options.proxyUrl);
        // The saved tree's fast reader agrees with the thorough one (or leaves it to it).
        Json tree = Json::array();
        tree.push_back({{"id", "a"}, {"name", "A"}, {"request", stored}});
        const QByteArray text = QByteArray::fromStdString(tree.dump());
        if (const auto fast = readSavedTreeFast(text, sealer))
            QCOMPARE(*fast, QList<SidebarItem>{SidebarItem::fromJson(tree[0], sealer)});
        QCOMPARE(SidebarItem::fromJson(tree[0], sealer).request->options, r.options);
    }

    // Settings → "Proxy…" is kept under two keys, the password sealed, and read back.
    void settingsAreStored() {
        support::Workspace ws;
        ProxySettings s;
        s.mode = ProxySettings::kManual;
        s.type = u"socks5"_s;
        s.host = u"proxy.example"_s;
        s.port = 1080;
        s.user = u"me"_s;
        s.password = u"hunter2"_s;
        s.bypass = u"localhost"_s;
        ws.p().setProxySettings(s);
        RequestProvider& next = ws.restart();
        QVERIFY(!ws.stored(RequestProvider::kProxyKey).contains("hunter2"));
        QVERIFY(!ws.stored(RequestProvider::kProxyPasswordKey).contains("hunter2"));
        QVERIFY(!ws.stored(RequestProvider::kProxyPasswordKey).isEmpty());
        QCOMPARE(next.proxySettings(), s);
        // A damaged file is kept aside and reads as the default.
        ws.stop();
        ws.writeStored(RequestProvider::kProxyKey, "{ not json");
        QCOMPARE(ws.start().proxySettings().mode, ProxySettings::kSystem);
    }
};

QTEST_GUILESS_MAIN(TestProxy)
#include "test_proxy.moc"
