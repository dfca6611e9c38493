#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class SecretSealer;

// A server's certificate as shown to the user when it could not be verified: enough to
// decide whether to trust it, and the pin that trusting it stores.
struct ServerCertificate {
    QString host;  // as in the URL, lower case
    int port = 0;
    QString subject;  // "CN = other.example"
    QString issuer;
    QDateTime notBefore;  // UTC
    QDateTime notAfter;
    QStringList names;           // DNS names and addresses it was issued for
    QByteArray sha256;           // of the certificate's DER bytes
    QByteArray publicKeySha256;  // of its SubjectPublicKeyInfo: what is pinned

    [[nodiscard]] QString hostPort() const;
    // "AB:CD:…", 32 pairs.
    [[nodiscard]] QString fingerprint() const;
    bool operator==(const ServerCertificate& other) const = default;
};

// One certificate the user chose to trust for one host and port: it is accepted there
// whatever its issuer, names or dates, as long as it carries the same public key.
struct TrustedCertificate {
    QString host;
    int port = 0;
    QByteArray publicKeySha256;
    // What the user saw, kept to list it again.
    QString subject;
    QString issuer;
    QDateTime notAfter;
    QString fingerprint;

    bool operator==(const TrustedCertificate& other) const = default;
};

// A certificate this program shows to a server that asks for one: for one host (and one
// port, or any), a PEM certificate with its key (in the same file or one of its own), or
// a PKCS#12 file (".p12", ".pfx"), which older authorities still make with RC2-40.
struct ClientCertificate {
    QString host;  // lower case
    int port = 0;  // 0: every port
    QString certFile;
    QString keyFile;     // empty: the key is in certFile
    QString passphrase;  // of the key or the PKCS#12 file; stored sealed

    [[nodiscard]] bool isPkcs12() const;
    // "host" or "host:port", as listed.
    [[nodiscard]] QString place() const;
    bool operator==(const ClientCertificate& other) const = default;
};

// Settings → "Certificates…": certificates trusted by pin, PEM files whose authorities
// are trusted beside the system's, and client certificates.
struct TlsSettings {
    QList<TrustedCertificate> trusted;
    QStringList caFiles;
    QList<ClientCertificate> clients;

    // The pin for `host` and `port`, if the user trusted a certificate there.
    [[nodiscard]] std::optional<QByteArray> pinFor(const QString& host, int port) const;

    // "trusted_certificates": a JSON array; throws JsonReadError.
    // The client certificate for `host` and `port`: one for that very port before one for
    // every port.
    [[nodiscard]] std::optional<ClientCertificate> clientFor(const QString& host, int port) const;

    [[nodiscard]] static QByteArray trustedToJson(const QList<TrustedCertificate>& trusted);
    static QList<TrustedCertificate> trustedFromJson(const QByteArray& text);
    // "client_certificates": a JSON array, each passphrase sealed by `sealer`; one that
    // cannot be opened (another key) reads as empty and `*locked` is set. Throws
    // JsonReadError.
    [[nodiscard]] static QByteArray clientsToJson(const QList<ClientCertificate>& clients,
                                                  const SecretSealer& sealer);
    static QList<ClientCertificate> clientsFromJson(const QByteArray& text,
                                                    const SecretSealer& sealer, bool* locked);

    bool operator==(const TlsSettings& other) const = default;
};
