// The cookie jar: a session login carried across requests, persistent cookies through a
// restart while session cookies end, the stored jar sealed, a request that leaves the jar
// alone, and cookies set by hand sent only where they match. Real provider, real store,
// loopback server.
#include "providers/cookie_provider.h"
#include "providers/request_provider.h"
#include "services/preferences_store.h"
#include "support/loopback_server.h"
#include "support/workspace.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sends `url` from the active tab and waits for the answer.
bool send(RequestProvider& p, const QString& url, bool useJar = true) {
    p.updateUrl(url);
    RequestOptions options = p.request().options;
    options.sendCookies = useJar;
    p.updateOptions(options);
    p.sendRequest();
    return QTest::qWaitFor([&] { return !p.isLoading(); }, 20000);
}

QStringList names(const QList<Cookie>& jar) {
    QStringList out;
    for (const Cookie& c : jar) out.append(c.name + u'=' + c.value);
    out.sort();
    return out;
}

}  // namespace

class TestCookieJar final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void loginAcrossRequestsAndARestart();
    void requestCanLeaveTheJarAlone();
    void cookiesSetByHandGoWhereTheyMatch();

private:
    std::unique_ptr<LoopbackServer> _server;
};

void TestCookieJar::init() {
    _server = std::make_unique<LoopbackServer>();
    _server->route("/login", [](const RecordedRequest&) {
        return Reply::text(200, "in")
            .withHeader("Set-Cookie", "sess=abc; Path=/; HttpOnly")
            .withHeader("Set-Cookie", "keep=1; Max-Age=3600; Path=/");
    });
    _server->route("/*", [](const RecordedRequest& r) {
        return Reply::text(200, r.header("cookie").value_or("(none)"));
    });
}

void TestCookieJar::loginAcrossRequestsAndARestart() {
    support::Workspace ws;
    ws.p().cookieJar().setCookies({});  // the engine lives as long as the process
    QSignalSpy changed(&ws.p().cookieJar(), &CookieProvider::cookiesChanged);
    QVERIFY(send(ws.p(), _server->url("/login")));
    const auto* details = ws.p().response()->details.get();
    QVERIFY(details && details->cookieJarUsed);
    QCOMPARE(details->cookiesKept, (QList<QByteArray>{"sess", "keep"}));
    QVERIFY(changed.wait() || !changed.isEmpty());
    QCOMPARE(names(ws.p().cookieJar().cookies()), (QStringList{u"keep=1"_s, u"sess=abc"_s}));

    QVERIFY(send(ws.p(), _server->url("/whoami")));
    QCOMPARE(ws.p().response()->body, "keep=1; sess=abc");

    // Stored sealed: neither name nor value in clear.
    const QByteArray stored = ws.stored(CookieProvider::kCookieJarKey);
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains("keep"));
    QVERIFY(!stored.contains("abc"));

    // The next start has the cookie that outlives the session, not the session's own.
    RequestProvider& next = ws.restart();
    QVERIFY(send(next, _server->url("/whoami")));
    QCOMPARE(next.response()->body, "keep=1");
    QCOMPARE(names(next.cookieJar().cookies()), QStringList{u"keep=1"_s});
}

void TestCookieJar::requestCanLeaveTheJarAlone() {
    support::Workspace ws;
    ws.p().cookieJar().setCookies({});
    QVERIFY(send(ws.p(), _server->url("/login"), false));
    QVERIFY(!ws.p().response()->details->cookieJarUsed);
    QVERIFY(send(ws.p(), _server->url("/whoami")));
    QCOMPARE(ws.p().response()->body, "(none)");
    QVERIFY(send(ws.p(), _server->url("/login")));
    QVERIFY(send(ws.p(), _server->url("/whoami"), false));
    QCOMPARE(ws.p().response()->body, "(none)");
}

void TestCookieJar::cookiesSetByHandGoWhereTheyMatch() {
    support::Workspace ws;
    ws.p().cookieJar().setCookies(
        {Cookie{.domain = u"127.0.0.1"_s, .path = u"/a"_s, .name = u"only"_s, .value = u"a"_s},
         Cookie{.domain = u"example.com"_s, .name = u"elsewhere"_s, .value = u"x"_s},
         Cookie{.domain = u"127.0.0.1"_s, .path = u"/c"_s, .name = u"other"_s, .value = u"y"_s}});
    QVERIFY(send(ws.p(), _server->url("/a/page")));
    QCOMPARE(ws.p().response()->body, "only=a");
    QVERIFY(send(ws.p(), _server->url("/b")));
    QCOMPARE(ws.p().response()->body, "(none)");
    // "Clear All".
    ws.p().cookieJar().setCookies({});
    QVERIFY(send(ws.p(), _server->url("/a/page")));
    QCOMPARE(ws.p().response()->body, "(none)");
    QVERIFY(ws.p().cookieJar().cookies().isEmpty());
}

QTEST_GUILESS_MAIN(TestCookieJar)
#include "test_cookie_jar.moc"
