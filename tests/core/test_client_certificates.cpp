// Client certificates: a loopback TLS server that demands one (signed by the test's
// authority) is reached with a PEM certificate and key, a PKCS#12 file and an old RC2-40
// PKCS#12 file; a wrong passphrase says so; the certificate goes to its own host and port
// only; the list is stored with its passphrases sealed.
#include "models/tls_settings.h"
#include "providers/request_provider.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "services/password_protector.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"
#include "support/workspace.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Sends one request and blocks on a local event loop until the answer arrives or 20 seconds pass.
// Without an answer the result has status 0 and an error text as its body, so callers can read the
// outcome from the body alone.
ResponseModel exchange(const QString& url, const TlsSettings& tls) {
    RequestModel r;
    r.url = url;
    std::optional<ResponseModel> out;
    HttpService service;
    service.setTlsSettings(tls);
    QEventLoop loop;
    // The loop is the timer's context object, so a timer still pending when this function returns
    // is dropped with it.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    service.sendRequest(r, std::make_shared<HttpClient>(), [&](ResponseModel response) {
        out = std::move(response);
        loop.quit();
    });
    // An answer may already have come inside sendRequest; its quit() would then precede exec() and
    // have no effect on it, so the loop is entered only while `out` is empty.
    if (!out) loop.exec();
    return out.value_or(ResponseModel{0, "Error: no answer", 0, 0});
}

}  // namespace

class TestClientCertificates final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        _server = _pki.issued(u"server"_s);
        // VerifyPeer is what makes the server demand a certificate from the client. The next line
        // lets it accept those signed by the same authority as `_client`.
        _server.serverConfig.setPeerVerifyMode(QSslSocket::VerifyPeer);
        _server.serverConfig.setCaCertificates(QSslCertificate::fromPath(_pki.caPath()));
        _client = _pki.issued(u"client"_s);
    }

    void serverDemandsOne_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("passphrase");   // given to the program
        QTest::addColumn<QByteArray>("expected");  // body, or the start of the error
        QTest::newRow("PEM certificate and key") << u"pem"_s << QString() << QByteArray("hello");
        QTest::newRow("PKCS#12") << u"p12"_s << u"s3cret"_s << QByteArray("hello");
        QTest::newRow("legacy PKCS#12 (RC2-40)")
            << u"legacy"_s << u"s3cret"_s << QByteArray("hello");
        // The error is expected to name the file, so the user can tell which certificate the
        // passphrase did not fit.
        QTest::newRow("wrong passphrase")
            << u"p12"_s << u"nope"_s << QByteArray("Error: Wrong passphrase for client.p12");
        QTest::newRow("none for this host") << u"other"_s << QString() << QByteArray("Error: ");
        QTest::newRow("encrypted PEM key") << u"encrypted"_s << u"k3y"_s << QByteArray("hello");
        QTest::newRow("encrypted PEM key, wrong passphrase")
            << u"encrypted"_s << u"nope"_s << QByteArray("Error: Wrong passphrase for client.key");
    }
    void serverDemandsOne() {
        QFETCH(QString, kind);
        QFETCH(QString, passphrase);
        QFETCH(QByteArray, expected);
        LoopbackServer server(&_server.serverConfig);
        server.route("/", [](const RecordedRequest&) { return Reply::text(200, "hello"); });
        TlsSettings tls;
        // The server's own certificate comes from the test authority too; without this entry the
        // client would have no reason to trust it.
        tls.caFiles = {_pki.caPath()};
        ClientCertificate c{.host = u"127.0.0.1"_s, .port = server.port()};
        if (kind == u"encrypted") {
            // The key under a passphrase of its own, in a file apart.
            QDir(_pki.folder()).mkpath(u"encrypted"_s);
            const QString key = _pki.folder() + u"/encrypted/client.key"_s;
            QProcess openssl;
            // The key is always encrypted with k3y, while the row's passphrase goes only into the
            // client settings. The row with "nope" therefore fails on reading the key.
            openssl.start(u"openssl"_s, {u"pkey"_s, u"-in"_s, _client.keyPath, u"-aes256"_s,
                                         u"-passout"_s, u"pass:k3y"_s, u"-out"_s, key});
            QVERIFY2(openssl.waitForFinished(30000) && openssl.exitCode() == 0,
                     openssl.readAllStandardError().constData());
            c.certFile = _client.certPath;
            c.keyFile = key;
            c.passphrase = passphrase;
        } else if (kind == u"pem" || kind == u"other") {
            c.certFile = _client.certPath;
            c.keyFile = _client.keyPath;
            if (kind == u"other") c.host = u"localhost"_s;
        } else {
            // The container is always sealed with s3cret; the last argument picks the legacy form.
            c.certFile = _pki.pkcs12(_client, u"client"_s, u"s3cret"_s, kind == u"legacy");
            c.passphrase = passphrase;
        }
        tls.clients = {c};
        const ResponseModel r = exchange(server.url("/"), tls);
        QVERIFY2(r.body.startsWith(expected), r.body.constData());
        if (expected == "hello") QCOMPARE(r.statusCode, 200);
    }

    // One for the very port wins over one for every port of the host.
    void portBeforeHost() {
        TlsSettings tls;
        // Port 0 means every port of the host. The general entry comes first in the list, so
        // taking the first match would wrongly give any.pem for port 8443.
        tls.clients = {{.host = u"h"_s, .port = 0, .certFile = u"any.pem"_s},
                       {.host = u"h"_s, .port = 8443, .certFile = u"port.pem"_s}};
        // The entry is stored as "h" and asked for as "H": host names match regardless of case.
        QCOMPARE(tls.clientFor(u"H"_s, 8443)->certFile, u"port.pem"_s);
        QCOMPARE(tls.clientFor(u"h"_s, 443)->certFile, u"any.pem"_s);
        QVERIFY(!tls.clientFor(u"other"_s, 443));
    }

    // Stored under `client_certificates`, each passphrase sealed; back at the next start.
    void storedSealed() {
        support::Workspace ws;
        const ClientCertificate c{.host = u"api.example"_s,
                                  .port = 0,
                                  .certFile = u"/certs/client.p12"_s,
                                  .passphrase = u"hunter2"_s};
        ws.p().setClientCertificate(c);
        QCOMPARE(ws.p().clientCertificates(), QList<ClientCertificate>{c});
        RequestProvider& next = ws.restart();
        const QByteArray stored = ws.stored(RequestProvider::kClientCertificatesKey);
        // Finding the file name first proves that the entry was really written, so the missing
        // passphrase below is not just the result of an empty value.
        QVERIFY(stored.contains("client.p12"));
        QVERIFY(!stored.contains("hunter2"));
        QCOMPARE(next.clientCertificates(), QList<ClientCertificate>{c});
        // An entry is identified by host and port together, so the port must be the 0 it was saved
        // with. The restart below shows that the removal reached the storage as well.
        next.removeClientCertificate(u"api.example"_s, 0);
        QVERIFY(next.clientCertificates().isEmpty());
        QVERIFY(ws.restart().clientCertificates().isEmpty());
    }

private:
    // Declared before the certificates it issues, so it is destroyed after them.
    TestCertificates _pki;
    TestCertificates::Issued _server;
    TestCertificates::Issued _client;
};

QTEST_GUILESS_MAIN(TestClientCertificates)
#include "test_client_certificates.moc"
