// Certificates trusted on purpose: each kind of failure said in words with the certificate
// attached, a pinned certificate accepted for its own host and port only, extra authorities
// from PEM files. Servers on loopback with certificates made by openssl for this run.
#include "models/request_model.h"
#include "providers/request_provider.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "services/tls/certificate_reader.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"
#include "support/workspace.h"

#include <QEventLoop>
#include <QSslCertificate>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

std::optional<ResponseModel> exchange(const QString& url, const TlsSettings& tls = {}) {
    RequestModel r;
    r.url = url;
    std::optional<ResponseModel> out;
    HttpService service;
    service.setTlsSettings(tls);
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    service.sendRequest(r, std::make_shared<HttpClient>(), [&](ResponseModel response) {
        out = std::move(response);
        loop.quit();
    });
    if (!out) loop.exec();
    return out;
}

QByteArray fingerprintOf(const QByteArray& pem) {
    return QSslCertificate(pem).digest(QCryptographicHash::Sha256);
}

}  // namespace

class TestTlsTrust final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failuresSayWhatIsWrong_data();
    void failuresSayWhatIsWrong();
    void pinnedCertificateIsTrustedThereOnly();
    void caFilesAddAuthorities();
    void trustIsStoredAndRemovable();
    void readsOpenSslDates();

private:
    TestCertificates _pki;
};

void TestTlsTrust::failuresSayWhatIsWrong_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("self-signed") << u"self"_s << u"self-signed certificate"_s;
    QTest::newRow("expired") << u"expired"_s << u"expired on 2026-01-31"_s;
    QTest::newRow("wrong host") << u"wrong"_s << u"issued for other.example, not this host"_s;
    QTest::newRow("unknown authority") << u"unknown"_s << u"issued by an unknown authority"_s;
}

void TestTlsTrust::failuresSayWhatIsWrong() {
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    TestCertificates::Issued cert;
    TlsSettings tls;
    if (kind == u"self") {
        cert = _pki.selfSigned(u"self"_s);
    } else if (kind == u"expired") {
        cert = _pki.issued(u"expired"_s, u"IP:127.0.0.1"_s, u"20250101000000Z"_s,
                           u"20260131000000Z"_s);
        tls.caFiles = {_pki.caPath()};  // only the date is wrong
    } else if (kind == u"wrong") {
        cert = _pki.issued(u"wrong"_s, u"DNS:other.example"_s);
        tls.caFiles = {_pki.caPath()};  // only the name is wrong
    } else {
        cert = _pki.issued(u"unknown"_s);
    }
    LoopbackServer server(&cert.serverConfig);
    server.route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
    const auto response = exchange(server.url("/"), tls);
    QVERIFY(response);
    QCOMPARE(response->statusCode, 0);
    const QString hostPort = u"127.0.0.1:"_s + QString::number(server.port());
    QCOMPARE(response->bodyText(),
             u"Error: The certificate of "_s + hostPort + u" is not trusted: "_s + problem);
    QVERIFY(response->untrustedCertificate);
    const ServerCertificate& c = *response->untrustedCertificate;
    QCOMPARE(c.hostPort(), hostPort);
    QCOMPARE(c.subject, u"CN = "_s + kind);
    QCOMPARE(c.issuer, kind == u"self" ? u"CN = self"_s : u"CN = Brindlewick Test CA"_s);
    QCOMPARE(c.sha256, fingerprintOf(cert.certPem));
    QCOMPARE(c.publicKeySha256.size(), 32);
    QVERIFY(c.notAfter > c.notBefore);
    QCOMPARE(server.requests().size(), 0);  // nothing was sent to a server not trusted
}

void TestTlsTrust::pinnedCertificateIsTrustedThereOnly() {
    const auto a = _pki.selfSigned(u"a"_s);
    const auto b = _pki.selfSigned(u"b"_s);
    LoopbackServer serverA(&a.serverConfig);
    LoopbackServer sameCertOtherPort(&a.serverConfig);
    LoopbackServer serverB(&b.serverConfig);
    for (LoopbackServer* s : {&serverA, &sameCertOtherPort, &serverB})
        s->route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });

    const auto first = exchange(serverA.url("/"));
    QVERIFY(first && first->untrustedCertificate);
    TlsSettings tls;
    const ServerCertificate& seen = *first->untrustedCertificate;
    tls.trusted.append(TrustedCertificate{
        .host = seen.host, .port = seen.port, .publicKeySha256 = seen.publicKeySha256});
    // Trusted where it was seen.
    auto response = exchange(serverA.url("/"), tls);
    QVERIFY(response);
    QCOMPARE(response->bodyText(), u"ok"_s);
    // The same certificate on another port is not trusted there.
    response = exchange(sameCertOtherPort.url("/"), tls);
    QVERIFY(response->bodyText().endsWith(u"is not trusted: self-signed certificate"_s));
    // Another certificate where one was trusted fails again, and can be trusted instead.
    tls.trusted.first().port = serverB.port();
    response = exchange(serverB.url("/"), tls);
    QCOMPARE(response->bodyText(),
             u"Error: The certificate of 127.0.0.1:%1 is not trusted: "
             u"not the certificate trusted for this host"_s.arg(serverB.port()));
    QVERIFY(response->untrustedCertificate);
    QCOMPARE(response->untrustedCertificate->sha256, fingerprintOf(b.certPem));
    QCOMPARE(serverB.requests().size(), 0);
}

void TestTlsTrust::caFilesAddAuthorities() {
    const auto leaf = _pki.issued(u"company"_s);
    LoopbackServer server(&leaf.serverConfig);
    server.route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
    QVERIFY(exchange(server.url("/"))->bodyText().endsWith(u"issued by an unknown authority"_s));
    TlsSettings tls;
    tls.caFiles = {_pki.folder() + u"/missing.pem"_s};
    QVERIFY(exchange(server.url("/"), tls)->bodyText().endsWith(u"unknown authority"_s));
    tls.caFiles.append(_pki.caPath());
    QCOMPARE(exchange(server.url("/"), tls)->bodyText(), u"ok"_s);
}

// What "Trust This Certificate…" and Settings → "Certificates…" do, through a restart.
void TestTlsTrust::trustIsStoredAndRemovable() {
    const auto cert = _pki.selfSigned(u"stored"_s);
    LoopbackServer server(&cert.serverConfig);
    server.route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
    support::Workspace ws;
    const auto failed = exchange(server.url("/"));
    QVERIFY(failed && failed->untrustedCertificate);
    ws.p().trustCertificate(*failed->untrustedCertificate);
    ws.p().setCaFiles({_pki.caPath()});
    RequestProvider& next = ws.restart();
    QCOMPARE(next.tlsSettings().trusted.size(), 1);
    const TrustedCertificate& t = next.tlsSettings().trusted.first();
    QCOMPARE(t.port, int(server.port()));
    QCOMPARE(t.subject, u"CN = stored"_s);
    QCOMPARE(t.fingerprint, failed->untrustedCertificate->fingerprint());
    QCOMPARE(next.tlsSettings().caFiles, QStringList{_pki.caPath()});
    QCOMPARE(exchange(server.url("/"), next.tlsSettings())->bodyText(), u"ok"_s);
    next.removeTrustedCertificate(t.host, t.port);
    QVERIFY(ws.restart().tlsSettings().trusted.isEmpty());
    // A damaged list is kept aside, not trusted and not lost.
    ws.writeStored(RequestProvider::kTrustedCertificatesKey, "[{\"host\": 1}]");
    RequestProvider& damaged = ws.restart();
    QVERIFY(damaged.tlsSettings().trusted.isEmpty());
    QCOMPARE(damaged.keptCopies().size(), 1);
}

void TestTlsTrust::readsOpenSslDates() {
    QCOMPARE(certificate_reader::readDate("Jan 31 00:00:00 2026 GMT"),
             QDateTime(QDate(2026, 1, 31), QTime(0, 0), QTimeZone::utc()));
    QCOMPARE(certificate_reader::readDate("Feb  3 12:30:05 2027 GMT"),
             QDateTime(QDate(2027, 2, 3), QTime(12, 30, 5), QTimeZone::utc()));
    QVERIFY(!certificate_reader::readDate("yesterday").isValid());
    QVERIFY(certificate_reader::subjectPublicKeyInfo("\x30\x03\x02\x01").isEmpty());
}

QTEST_GUILESS_MAIN(TestTlsTrust)
#include "test_tls_trust.moc"
