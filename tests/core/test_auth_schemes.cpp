// The auth types libcurl performs: Digest against a loopback server that checks the
// response (RFC 7616, MD5 with qop=auth), NTLM's first message, AWS Signature v4 against
// AWS's published test vectors; none of them follows a redirect to another origin.
#include "models/request_model.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "services/password_protector.h"
#include "support/loopback_server.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Turns the callback style of sendRequest into a plain call: the response lands in out and ends
// the loop. If nothing has arrived after 20 seconds the loop ends with out still empty, and the
// caller gets status 0, so a test fails on its status check and does not hang.
ResponseModel exchange(const RequestModel& r) {
    std::optional<ResponseModel> out;
    HttpService service;
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    service.sendRequest(r, std::make_shared<HttpClient>(), [&](ResponseModel response) {
        out = std::move(response);
        loop.quit();
    });
    // The callback may already have run inside sendRequest. Its quit would then have had no
    // running loop to end, and entering the loop now would wait out the full 20 seconds.
    if (!out) loop.exec();
    return out.value_or(ResponseModel{0, "Error: no answer", 0, 0});
}

// Gives the digest as hex text. The Digest formula joins the hex of the inner hashes, so raw bytes
// would not match the client's response.
QByteArray md5(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The value of `name="..."` (or name=...) in a Digest header.
QByteArray param(const QByteArray& header, const QByteArray& name) {
    // An absent parameter gives an empty value. For nc=00000001, qop=auth the name nc is found at
    // 0, the value starts at 0 + 2 + 1 = 3 and runs to the comma at 11, which gives 00000001.
    const qsizetype at = header.indexOf(QByteArray(name + '='));
    if (at < 0) return {};
    qsizetype from = at + name.size() + 1;
    if (header.mid(from, 1) == "\"") {
        ++from;
        return header.mid(from, header.indexOf('"', from) - from);
    }
    qsizetype end = header.indexOf(',', from);
    if (end < 0) end = header.size();
    return header.mid(from, end - from).trimmed();
}

// A server that wants Digest for user "ann" and `password`.
LoopbackServer::Handler digestHandler(const QByteArray& password) {
    // Keeps no state between requests: the nonce is fixed, and each request is judged by its own
    // header. One without a Digest header, or with a wrong response, falls through to the 401 with
    // the challenge.
    return [password](const RecordedRequest& r) {
        const QByteArray auth = r.header("authorization").value_or(QByteArray());
        const QByteArray realm = "loopback", nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
        if (auth.startsWith("Digest ")) {
            // The user name and password are the server's own, while nc and cnonce come from the
            // client's header, since the client picks them and both sides must hash the same
            // values.
            const QByteArray ha1 = md5("ann:" + realm + ':' + password);
            const QByteArray ha2 = md5(r.method + ':' + param(auth, "uri"));
            const QByteArray expected = md5(ha1 + ':' + nonce + ':' + param(auth, "nc") + ':' +
                                            param(auth, "cnonce") + ":auth:" + ha2);
            // The body comes back behind in:, so a test can see that the request with the
            // credentials carried the body too.
            if (param(auth, "username") == "ann" && param(auth, "response") == expected)
                return Reply::text(200, "in:" + r.body);
        }
        return Reply::text(401, "who are you")
            .withHeader("WWW-Authenticate", "Digest realm=\"" + realm +
                                                "\", qop=\"auth\", nonce=\"" + nonce +
                                                "\", algorithm=MD5");
    };
}

RequestModel withAuth(const QString& url, const QString& type, const QString& user,
                      const QString& password) {
    RequestModel r;
    r.url = url;
    r.authType = type;
    r.authUsername = user;
    r.authPassword = password;
    return r;
}

}  // namespace

class TestAuthSchemes final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void digest() {
        LoopbackServer server;
        server.setDefaultHandler(digestHandler("pässword"));
        // The server hashes the bytes of the narrow literal, while the request holds UTF-16. With
        // the ä in it, the two agree only if the client encodes the password as the same bytes
        // before hashing.
        RequestModel r =
            withAuth(server.url("/private?x=1"), u"Digest Auth"_s, u"ann"_s, u"pässword"_s);
        r.method = u"POST"_s;
        r.body = u"{\"a\":1}"_s;
        ResponseModel out = exchange(r);
        QCOMPARE(out.statusCode, 200);
        QCOMPARE(out.body, "in:{\"a\":1}");  // the challenge's own body is not mixed in
        QCOMPARE(server.requests().size(), 2);
        // A wrong password ends with the server's refusal.
        r.authPassword = u"wrong"_s;
        out = exchange(r);
        QCOMPARE(out.statusCode, 401);
        QCOMPARE(out.body, "who are you");
    }

    // libcurl's NTLM opens with its negotiate message; the rest of the handshake needs a
    // server that speaks NTLM, which these tests do not have.
    void ntlmNegotiates() {
        LoopbackServer server;
        server.setDefaultHandler([](const RecordedRequest&) {
            return Reply::text(401, "no").withHeader("WWW-Authenticate", "NTLM");
        });
        RequestModel r = withAuth(server.url("/"), u"NTLM Auth"_s, u"ann"_s, u"pw"_s);
        r.authDetails.domain = u"CORP"_s;
        QCOMPARE(exchange(r).statusCode, 401);
        QVERIFY(!server.requests().isEmpty());
        // Looks at the first request received, so the message must be there before any challenge
        // has come back.
        QVERIFY2(server.requests()
                     .first()
                     .header("authorization")
                     .value_or("")
                     .startsWith("NTLM TlRMTVNTUAAB"),
                 server.requests().first().header("authorization").value_or("none").constData());
    }

    // AWS's published vectors (aws-sig-v4-test-suite): the Host and X-Amz-Date headers as the
    // suite gives them, the connection to loopback.
    void awsSigV4Vectors_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("get-vanilla")
            << u"GET"_s
            << QByteArray("5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
        QTest::newRow("post-vanilla")
            << u"POST"_s
            << QByteArray("5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b");
    }
    void awsSigV4Vectors() {
        QFETCH(QString, method);
        QFETCH(QByteArray, signature);
        LoopbackServer server;
        server.setDefaultHandler([](const RecordedRequest&) { return Reply::text(200, "ok"); });
        RequestModel r = withAuth(server.url("/"), u"AWS Signature"_s, u"AKIDEXAMPLE"_s,
                                  u"wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"_s);
        r.method = method;
        r.bodyContentType.clear();  // the vectors' requests have none
        r.authDetails.awsRegion = u"us-east-1"_s;
        r.authDetails.awsService = u"service"_s;
        // Host and date are part of what is signed. Left to the client, the host would be the
        // loopback address and the date the present time, and neither could give the published
        // signature.
        r.headers.set(u"Host"_s, u"example.amazonaws.com"_s);
        r.headers.set(u"X-Amz-Date"_s, u"20150830T123600Z"_s);
        QCOMPARE(exchange(r).body, "ok");
        // The whole header is compared, so one more signed header would fail the test. The
        // 20150830 in the scope is the day part of X-Amz-Date.
        QCOMPARE(server.lastRequest().header("authorization").value_or(QByteArray()),
                 "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                 "SignedHeaders=host;x-amz-date, Signature=" +
                     signature);
    }

    // The session token goes as x-amz-security-token.
    void awsSessionToken() {
        LoopbackServer server;
        server.setDefaultHandler([](const RecordedRequest&) { return Reply::text(200, "ok"); });
        RequestModel r = withAuth(server.url("/"), u"AWS Signature"_s, u"AK"_s, u"SK"_s);
        r.authDetails.awsRegion = u"eu-west-1"_s;
        r.authDetails.awsService = u"execute-api"_s;
        r.authToken = u"session-token"_s;
        QCOMPARE(exchange(r).body, "ok");
        const RecordedRequest& got = server.lastRequest();
        QCOMPARE(got.header("x-amz-security-token").value_or(QByteArray()), "session-token");
        // No date is set on this request, so the signature cannot be known beforehand. The checks
        // look for the region and service in the scope and for the token's name among the signed
        // headers.
        QVERIFY(got.header("authorization").value_or("").contains("/eu-west-1/execute-api/"));
        QVERIFY(got.header("authorization").value_or("").contains("x-amz-security-token"));
    }

    // A redirect to another origin goes without the Digest credentials (the band says so),
    // unless the request allows it.
    void notAfterRedirectToAnotherOrigin() {
        LoopbackServer first, other;
        // This server would accept the credentials of the request below, so a 401 from it means
        // that they were not sent.
        other.setDefaultHandler(digestHandler("pw"));
        first.setDefaultHandler(
            [&other](const RecordedRequest&) { return Reply::redirect(other.url("/x").toUtf8()); });
        RequestModel r = withAuth(first.url("/"), u"Digest Auth"_s, u"ann"_s, u"pw"_s);
        ResponseModel out = exchange(r);
        QCOMPARE(out.statusCode, 401);
        QCOMPARE(out.details->authWithheldFrom, other.url("").toUtf8());
        // Has to come before the second exchange, which does send the credentials to other.
        for (const RecordedRequest& got : other.requests()) QVERIFY(!got.header("authorization"));
        r.options.sendAuthAfterRedirect = true;
        QCOMPARE(exchange(r).statusCode, 200);
    }

    void storedForm() {
        QTemporaryDir keys;
        PasswordProtector sealer(keys.path());
        RequestModel r = withAuth(u"https://h/"_s, u"NTLM Auth"_s, u"ann"_s, u"pw"_s);
        r.authDetails = {.domain = u"CORP"_s, .awsRegion = u"r"_s, .awsService = u"s"_s};
        const auto stored = r.toJson(sealer);
        QCOMPARE(QString::fromStdString(stored["authDomain"].get<std::string>()), u"CORP"_s);
        // Compares the whole model, so the password has to survive sealing and opening as well as
        // the plain fields.
        QCOMPARE(RequestModel::fromJson(stored, sealer), r);
        // Without a domain the key is left out, not written as an empty string.
        QVERIFY(!withAuth(u"h"_s, u"Digest Auth"_s, {}, {}).toJson(sealer).contains("authDomain"));
    }
};

QTEST_GUILESS_MAIN(TestAuthSchemes)
#include "test_auth_schemes.moc"
