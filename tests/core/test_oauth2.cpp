// OAuth 2.0 against a loopback authorization server written here: Client Credentials and
// Password grants, Authorization Code with PKCE (the browser step done by the test: it
// reads the authorization URL and calls the program's one-shot listener), the state check,
// a refused token, the timeout and Cancel, a refresh before a send, where the token goes,
// and the stored form with its secrets sealed.
#include "models/oauth2_settings.h"
#include "providers/request_provider.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "services/oauth2/oauth2_flow.h"
#include "services/password_protector.h"
#include "support/loopback_server.h"
#include "support/workspace.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Form encoding writes a space as '+', which QUrlQuery leaves as it is, so the plus signs are
// turned back first: "scope=read+write" gives "read write". A literal plus arrives as %2B, which
// the replacement does not touch.
QUrlQuery form(const RecordedRequest& r) {
    return QUrlQuery(QString::fromUtf8(r.body).replace(u'+', u' '));
}

// The token endpoint: client "app"/"s3cret" as Basic; the grants the tests use.
struct AuthServer {
    LoopbackServer server;
    // Stays empty until a test's openBrowser fills it. Until then no code exchange can succeed,
    // because a SHA-256 in base64url is 43 characters and never equals an empty string.
    QString challenge;  // the PKCE challenge the authorization URL carried
    // Counts successful grants only, as each refusal returns before the increment. The number goes
    // into the token, so "at1" in a test means the first token this server issued.
    int tokens = 0;

    // The token handler captures this, so the object must stay where it was built while the server
    // can still answer. The tests keep it as a local for their whole run.
    AuthServer() {
        server.route("/token", [this](const RecordedRequest& r) {
            const QUrlQuery f = form(r);
            const QString grant = f.queryItemValue(u"grant_type"_s);
            // Worked out for each request but used by the grants of the confidential client alone.
            // The code exchange comes from a public client, which has no secret and names itself
            // by client_id in the body.
            const bool client =
                r.header("authorization") == "Basic " + QByteArray("app:s3cret").toBase64();
            // The order of the branches matters. The code exchange is settled first, without Basic
            // credentials; then a wrong client is refused whatever its grant, before a user name
            // or refresh token is looked at. A client credentials request matches no branch and
            // falls through to the token.
            if (grant == u"authorization_code") {
                const QByteArray verifier = f.queryItemValue(u"code_verifier"_s).toLatin1();
                // The S256 method of PKCE: the challenge sent earlier must equal the SHA-256 of
                // the verifier sent now, in base64url without padding. With standard base64 or a
                // trailing '=' the comparison would fail.
                const QString s256 = QString::fromLatin1(
                    QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
                if (f.queryItemValue(u"code"_s) != u"c0de" || s256 != challenge ||
                    f.queryItemValue(u"client_id"_s) != u"public-app")
                    return Reply::json(400, R"({"error":"invalid_grant"})");
            } else if (!client) {
                // Both fields are expected in the user's message, as "invalid_client (bad
                // secret)".
                return Reply::json(
                    401, R"({"error":"invalid_client","error_description":"bad secret"})");
            } else if (grant == u"password" && (f.queryItemValue(u"username"_s) != u"ann" ||
                                                f.queryItemValue(u"password"_s) != u"pw d")) {
                return Reply::json(400, R"({"error":"invalid_grant"})");
            } else if (grant == u"refresh_token" &&
                       f.queryItemValue(u"refresh_token"_s) != u"rt1") {
                return Reply::json(400, R"({"error":"invalid_grant"})");
            }
            ++tokens;
            // The refresh token is the same in each reply, so "rt1" stays good after a refresh,
            // while the access token changes with the count.
            return Reply::json(200, "{\"access_token\":\"at" + QByteArray::number(tokens) +
                                        "\",\"token_type\":\"Bearer\",\"expires_in\":3600,"
                                        "\"refresh_token\":\"rt1\"}");
        });
        // Echoes where the token travelled: the Authorization header or "none", a space, then the
        // query. A header with no query therefore ends in a space, as in "Bearer at1 ".
        server.route("/api", [](const RecordedRequest& r) {
            return Reply::text(200, r.header("authorization").value_or("none") + " " + r.query());
        });
    }
    // Settings that the server accepts for the confidential client; a test changes the fields its
    // case is about. No route answers /authorize, because the tests read that URL and do not load
    // it.
    OAuth2Settings settings(const QString& grant) const {
        OAuth2Settings s;
        s.grantType = grant;
        s.tokenUrl = server.url("/token");
        s.authUrl = server.url("/authorize");
        s.clientId = u"app"_s;
        s.clientSecret = u"s3cret"_s;
        s.scope = u"read write"_s;
        return s;
    }
};

// What a flow's callback delivered. The done flag tells "not called yet" from a call that brought
// an error and no settings.
struct Outcome {
    std::optional<OAuth2Settings> settings;
    QString error;
    bool done = false;
};

}  // namespace

class TestOAuth2 final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Through the provider, as "Get New Access Token" and Send do it; the token goes out as
    // a Bearer header, or under a query name of the user's choosing.
    void clientCredentialsThenSend() {
        AuthServer auth;
        support::Workspace ws;
        ws.p().updateUrl(auth.server.url("/api"));
        ws.p().updateAuthType(u"OAuth 2.0"_s);
        ws.p().updateOAuth2(auth.settings(OAuth2Settings::kClientCredentials));
        ws.p().getNewAccessToken();
        QTRY_COMPARE(ws.p().accessTokenStatus(ws.p().activeTabId()), u"Token received"_s);
        const OAuth2Settings got = ws.p().request().oauth2;
        QCOMPARE(got.accessToken, u"at1"_s);
        QCOMPARE(got.refreshToken, u"rt1"_s);
        QVERIFY(qAbs(got.expiresAt - (QDateTime::currentSecsSinceEpoch() + 3600)) < 60);
        // Must be checked before the send below, after which the last request on the server would
        // be the one to /api.
        QCOMPARE(form(auth.server.lastRequest()).queryItemValue(u"scope"_s), u"read write"_s);
        ws.p().sendRequest();
        QTRY_VERIFY(!ws.p().isLoading());
        QCOMPARE(ws.p().response()->body, "Bearer at1 ");

        // Starts from the tab's own settings, so the token already fetched is kept while its place
        // changes. The answer further down still shows "at1", which means no second token was
        // asked for.
        OAuth2Settings query = ws.p().request().oauth2;
        query.addTo = u"query"_s;
        query.tokenName = u"token"_s;
        ws.p().updateOAuth2(query);
        ws.p().sendRequest();
        QTRY_VERIFY(!ws.p().isLoading());
        QCOMPARE(ws.p().response()->body, "none token=at1");
    }

    // A token that has expired is refreshed before the send that needs it.
    void refreshBeforeSend() {
        AuthServer auth;
        support::Workspace ws;
        ws.p().updateUrl(auth.server.url("/api"));
        ws.p().updateAuthType(u"OAuth 2.0"_s);
        OAuth2Settings s = auth.settings(OAuth2Settings::kClientCredentials);
        s.accessToken = u"old"_s;
        s.refreshToken = u"rt1"_s;
        // Five seconds in the past, so the token counts as expired although it is present. If it
        // were sent unrefreshed, the echo would read "Bearer old ".
        s.expiresAt = QDateTime::currentSecsSinceEpoch() - 5;
        ws.p().updateOAuth2(s);
        ws.p().sendRequest();
        QTRY_VERIFY(ws.p().response().has_value());
        QCOMPARE(ws.p().response()->body, "Bearer at1 ");
        // The first request the server recorded is the token request, which proves the order:
        // refresh, then send. The grant type shows that the refresh token was used and not a new
        // client credentials grant.
        QCOMPARE(form(auth.server.requests().first()).queryItemValue(u"grant_type"_s),
                 u"refresh_token"_s);
        // The refreshed token is also written back to the tab's request, in place of the expired
        // one.
        QCOMPARE(ws.p().request().oauth2->accessToken, u"at1"_s);
        // Clear Token drops both tokens; the next send goes without one.
        ws.p().clearAccessToken();
        QVERIFY(ws.p().request().oauth2->accessToken.isEmpty());
        QVERIFY(ws.p().request().oauth2->refreshToken.isEmpty());
    }

    // An empty error column means that the flow must succeed; otherwise it holds the exact message
    // expected.
    void grantsAndRefusals_data() {
        QTest::addColumn<QString>("grant");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("error");
        QTest::newRow("password") << OAuth2Settings::kPassword << u"s3cret"_s << QString();
        QTest::newRow("client refused")
            << OAuth2Settings::kClientCredentials << u"wrong"_s
            << u"The token endpoint refused: invalid_client (bad secret)"_s;
        QTest::newRow("pasted token is not fetched")
            << OAuth2Settings::kPastedToken << u"s3cret"_s
            << u"A pasted token is not fetched: paste it into Access Token"_s;
    }
    void grantsAndRefusals() {
        QFETCH(QString, grant);
        QFETCH(QString, secret);
        QFETCH(QString, error);
        AuthServer auth;
        HttpService http;
        OAuth2Flow flow(http);
        OAuth2Settings s = auth.settings(grant);
        s.clientSecret = secret;
        s.username = u"ann"_s;
        s.password = u"pw d"_s;
        Outcome o;
        // The browser function is left empty, as none of the grants in these rows has a sign-in
        // step.
        flow.start(s, {}, [&](std::optional<OAuth2Settings> got, const QString& e) {
            o = {got, e, true};
        });
        // This holds for the pasted token too, which is refused without any request: the outcome
        // still arrives through the event loop, so a caller can finish its own set-up after
        // start() returns.
        QVERIFY(!o.done);  // never inside start()
        QTRY_VERIFY(o.done);
        QCOMPARE(o.error, error);
        // Settings and error exclude each other: a result is there exactly when the message is
        // empty.
        QCOMPARE(o.settings.has_value(), error.isEmpty());
        if (o.settings) QCOMPARE(o.settings->accessToken, u"at1"_s);
    }

    // Authorization Code with PKCE: the test is the browser. It checks the authorization
    // URL, then answers on the program's listener as the authorization server would.
    void authorizationCodeWithPkce_data() {
        QTest::addColumn<bool>("sameState");
        QTest::addColumn<QString>("error");
        QTest::newRow("signed in") << true << QString();
        QTest::newRow("state differs") << false << u"The sign-in's answer did not match (state)"_s;
    }
    // The path is: start() hands the authorization URL to openBrowser, which calls the redirect
    // address with a code and a state; the flow checks the state and exchanges the code at /token,
    // and the callback fills the outcome. With a forged state it must end with the error and no
    // token.
    void authorizationCodeWithPkce() {
        QFETCH(bool, sameState);
        QFETCH(QString, error);
        AuthServer auth;
        HttpService http;
        OAuth2Flow flow(http);
        OAuth2Settings s = auth.settings(OAuth2Settings::kAuthorizationCode);
        s.clientId = u"public-app"_s;
        s.clientSecret.clear();
        std::shared_ptr<HttpClient> browser = std::make_shared<HttpClient>();
        QString redirect;
        const auto openBrowser = [&](const QString& url) {
            const QUrlQuery q(QUrl(url).query());
            // On an unexpected URL nothing is sent to the listener and the challenge stays empty,
            // so a malformed authorization request cannot end in a token here.
            if (!url.startsWith(auth.server.url("/authorize?")) ||
                q.queryItemValue(u"response_type"_s) != u"code" ||
                q.queryItemValue(u"code_challenge_method"_s) != u"S256")
                return false;
            // Stored before the callback is sent, because the token endpoint compares the verifier
            // with it as soon as the code is exchanged.
            auth.challenge = q.queryItemValue(u"code_challenge"_s);
            // Fully decoded, because the address is percent-encoded inside the query and is used
            // below as a URL of its own, with the code and state appended.
            redirect = q.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded);
            RequestModel callback;
            callback.url = redirect + u"?code=c0de&state="_s +
                           (sameState ? q.queryItemValue(u"state"_s) : u"forged"_s);
            http.sendRequest(callback, browser, [](ResponseModel) {});
            return true;
        };
        Outcome o;
        flow.start(s, openBrowser, [&](std::optional<OAuth2Settings> got, const QString& e) {
            o = {got, e, true};
        });
        QTRY_VERIFY(o.done);
        // The port is left open, since it belongs to the flow's listener. The check also fails if
        // openBrowser turned the URL down, as redirect is then still empty.
        QVERIFY(redirect.startsWith(u"http://127.0.0.1:"_s));
        QCOMPARE(o.error, error);
        if (error.isEmpty()) QCOMPARE(o.settings->accessToken, u"at1"_s);
    }

    void timeoutAndCancel() {
        AuthServer auth;
        HttpService http;
        OAuth2Flow flow(http);
        Outcome o;
        const auto record = [&](std::optional<OAuth2Settings> got, const QString& e) {
            o = {got, e, true};
        };
        // The browser function reports success but nobody calls the listener, so nothing except
        // the 50 ms limit can end this flow. The second run leaves the limit at its default and is
        // ended by cancel().
        flow.start(
            auth.settings(OAuth2Settings::kAuthorizationCode), [](const QString&) { return true; },
            record, 50);
        QTRY_VERIFY(o.done);
        QVERIFY2(o.error.startsWith(u"No answer from the sign-in"_s), qPrintable(o.error));
        // Cleared so that the first outcome cannot pass for the second. The same flow object is
        // used again, which shows that a timeout leaves it ready for another start.
        o = {};
        flow.start(
            auth.settings(OAuth2Settings::kAuthorizationCode), [](const QString&) { return true; },
            record);
        QVERIFY(flow.isRunning());
        flow.cancel();
        // Checked with no wait in between: cancel() reports before it returns, unlike start().
        QVERIFY(o.done);
        QCOMPARE(o.error, u"Cancelled"_s);
        QVERIFY(!flow.isRunning());
    }

    // Stored with the request: the secrets sealed; one that cannot be opened is kept.
    void storedForm() {
        QTemporaryDir keys;
        PasswordProtector sealer(keys.path());
        RequestModel r;
        r.url = u"https://h/"_s;
        r.authType = u"OAuth 2.0"_s;
        r.oauth2->tokenUrl = u"https://h/token"_s;
        r.oauth2->clientSecret = u"hunter2"_s;
        r.oauth2->accessToken = u"tok-9"_s;
        r.oauth2->refreshToken = u"ref-9"_s;
        r.oauth2->expiresAt = 1767225600;
        QVERIFY(r.hasClearSecrets());
        const auto stored = r.toJson(sealer);
        const QByteArray text = QByteArray::fromStdString(stored.dump());
        for (const char* secret : {"hunter2", "tok-9", "ref-9"}) QVERIFY(!text.contains(secret));
        QCOMPARE(RequestModel::fromJson(stored, sealer), r);
        // A second key directory stands for a machine or profile without the original keys, so the
        // same stored text cannot be opened by this protector.
        QTemporaryDir otherKeys;
        PasswordProtector other(otherKeys.path());
        const RequestModel locked = RequestModel::fromJson(stored, other);
        QVERIFY(locked.hasLockedSecrets());
        QVERIFY(locked.oauth2->accessToken.isEmpty());
        // Saving without the right key writes the sealed values back unchanged, so opening and
        // storing a request elsewhere does not lose its secrets. The next check opens them with
        // the first protector and gets the full request back.
        QVERIFY(locked.toJson(other)["oauth2"] == stored["oauth2"]);
        QCOMPARE(locked.withSecretsOpened(sealer), r);
        // A request that never used OAuth 2.0 gets no "oauth2" key at all.
        QVERIFY(!RequestModel{}.toJson(sealer).contains("oauth2"));
    }
};

QTEST_GUILESS_MAIN(TestOAuth2)
#include "test_oauth2.moc"
