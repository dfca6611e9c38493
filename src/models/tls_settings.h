#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

// Settings → "Certificates…": certificates trusted by pin, and PEM files whose authorities
// are trusted beside the system's.
struct TlsSettings {
    QList<TrustedCertificate> trusted;
    QStringList caFiles;

    // The pin for `host` and `port`, if the user trusted a certificate there.
    [[nodiscard]] std::optional<QByteArray> pinFor(const QString& host, int port) const;

    // "trusted_certificates": a JSON array; throws JsonReadError.
    [[nodiscard]] static QByteArray trustedToJson(const QList<TrustedCertificate>& trusted);
    static QList<TrustedCertificate> trustedFromJson(const QByteArray& text);

    bool operator==(const TlsSettings& other) const = default;
};
