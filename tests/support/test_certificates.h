#pragma once

// Certificates made with the openssl command at test time, in a folder of their own that
// goes with the object: a local authority, leaves it signs (with given names and dates),
// self-signed ones, and PKCS#12 bundles of either kind.
//
//   TestCertificates pki;
//   const auto leaf = pki.issued(u"wrong"_s, u"DNS:other.example"_s);
//   LoopbackServer server(&leaf.serverConfig);
#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

class TestCertificates final {
public:
    struct Issued {
        QString certPath;
        QString keyPath;
        QByteArray certPem;
        QByteArray keyPem;
        QSslConfiguration serverConfig;  // serves this certificate with its key
    };

    // Makes the authority ("Brindlewick Test CA"); aborts the test run when openssl fails.
    TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    [[nodiscard]] QString caPath() const;
    [[nodiscard]] QString folder() const { return _dir.path(); }

    // `san` as openssl writes it ("IP:127.0.0.1", "DNS:other.example").
    Issued selfSigned(const QString& name, const QString& san = QStringLiteral("IP:127.0.0.1"));
    // Signed by the authority; `start` and `end` as "YYYYMMDDHHMMSSZ" (default: valid now
    // for ten years).
    Issued issued(const QString& name, const QString& san = QStringLiteral("IP:127.0.0.1"),
                  const QString& start = {}, const QString& end = {});
    // A PKCS#12 file of `cert` under `passphrase`; `legacy` uses RC2-40 and 3DES, as many
    // authorities still issue them. Returns its path.
    QString pkcs12(const Issued& cert, const QString& name, const QString& passphrase, bool legacy);

private:
    void _run(const QStringList& arguments);
    Issued _read(const QString& name);

    QTemporaryDir _dir;
};
