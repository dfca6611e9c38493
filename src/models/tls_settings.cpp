/*
 * Finds the certificate settings that apply to a host and port, and converts the two stored lists,
 * trusted pins and client certificates, to and from JSON text. Lookups are linear, ignore the case
 * of the host and give back copies. Readers throw JsonReadError with the path of the offending
 * entry, so one malformed entry fails the whole list. Passphrases pass through the sealer in both
 * directions; the pins are written as they are.
 */
#include "models/tls_settings.h"

#include "models/json_read_error.h"
#include "models/secret_sealer.h"

#include <nlohmann/json.hpp>

using json_read::fromStd;
using json_read::toStd;
using Json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

// A colon in the host marks an IPv6 address, which needs brackets to keep its own colons apart
// from the port's: "::1" with port 443 gives "[::1]:443".
QString ServerCertificate::hostPort() const {
    const bool v6 = host.contains(u':');
    return (v6 ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

QString ServerCertificate::fingerprint() const {
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

// The port must match exactly; unlike a client certificate, a pin has no form that covers every
// port. The first match wins if the list holds duplicates.
std::optional<QByteArray> TlsSettings::pinFor(const QString& host, int port) const {
    for (const TrustedCertificate& t : trusted)
        if (t.port == port && t.host.compare(host, Qt::CaseInsensitive) == 0)
            return t.publicKeySha256;
    return std::nullopt;
}

QByteArray TlsSettings::trustedToJson(const QList<TrustedCertificate>& trusted) {
    Json list = Json::array();
    for (const TrustedCertificate& t : trusted) {
        // A braced list made up only of pairs that start with a string becomes a JSON object
        // rather than an array.
        list.push_back(Json{{"host", toStd(t.host)},
                            {"port", t.port},
                            {"publicKeySha256", t.publicKeySha256.toBase64().toStdString()},
                            {"subject", toStd(t.subject)},
                            {"issuer", toStd(t.issuer)},
                            {"notAfter", toStd(t.notAfter.toString(Qt::ISODate))},
                            {"fingerprint", toStd(t.fingerprint)}});
    }
    return QByteArray::fromStdString(list.dump(2));
}

QList<TrustedCertificate> TlsSettings::trustedFromJson(const QByteArray& text) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // array, so broken JSON and a wrong top-level type end in the same error.
    const Json list = Json::parse(text.toStdString(), nullptr, false);
    if (!list.is_array()) throw JsonReadError(QString(), u"expected an array"_s);
    QList<TrustedCertificate> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString here = json_read::index(QString(), i);
        const Json& item = json_read::requireObject(list[i], here);
        TrustedCertificate t;
        t.host = json_read::string(item, "host", here);
        auto port = item.find("port");
        if (port == item.end() || !port->is_number_integer() || port->get<int>() <= 0 ||
            port->get<int>() > 65535)
            throw JsonReadError(json_read::join(here, u"port"_s), u"expected a port number"_s);
        t.port = port->get<int>();
        t.publicKeySha256 =
            QByteArray::fromBase64(json_read::string(item, "publicKeySha256", here).toLatin1());
        // Base64 decoding skips characters it does not know instead of failing, so the length is
        // what catches a damaged pin: a SHA-256 digest is 32 bytes.
        if (t.publicKeySha256.size() != 32)
            throw JsonReadError(json_read::join(here, u"publicKeySha256"_s),
                                u"expected a SHA-256 digest"_s);
        // The remaining values are only for display, so a missing one reads as empty, or as an
        // invalid date, and the pin still counts.
        t.subject = json_read::optString(item, "subject", here).value_or(QString());
        t.issuer = json_read::optString(item, "issuer", here).value_or(QString());
        t.notAfter = QDateTime::fromString(
            json_read::optString(item, "notAfter", here).value_or(QString()), Qt::ISODate);
        t.fingerprint = json_read::optString(item, "fingerprint", here).value_or(QString());
        out.append(std::move(t));
    }
    return out;
}

// Decided by the file name alone, in any case; the file is not opened.
bool ClientCertificate::isPkcs12() const {
    return certFile.endsWith(u".p12", Qt::CaseInsensitive) ||
           certFile.endsWith(u".pfx", Qt::CaseInsensitive);
}

// An IPv6 host gets its brackets even without a port. Port 0 stands for every port and is left
// out.
QString ClientCertificate::place() const {
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return port > 0 ? shown + u':' + QString::number(port) : shown;
}

// An exact port returns at once, while the first entry for every port is only remembered until the
// list ends. With entries for port 0 and then 8443, a request to 8443 gets the second and one to
// 443 gets the first, whatever their order.
std::optional<ClientCertificate> TlsSettings::clientFor(const QString& host, int port) const {
    const ClientCertificate* anyPort = nullptr;
    for (const ClientCertificate& c : clients) {
        if (c.host.compare(host, Qt::CaseInsensitive) != 0) continue;
        if (c.port == port) return c;
        if (c.port == 0 && !anyPort) anyPort = &c;
    }
    if (anyPort) return *anyPort;
    return std::nullopt;
}

QByteArray TlsSettings::clientsToJson(const QList<ClientCertificate>& clients,
                                      const SecretSealer& sealer) {
    Json list = Json::array();
    for (const ClientCertificate& c : clients) {
        Json item{{"host", toStd(c.host)}, {"port", c.port}, {"certFile", toStd(c.certFile)}};
        if (!c.keyFile.isEmpty()) item["keyFile"] = toStd(c.keyFile);
        // An empty passphrase writes no key at all, so a list read while its passphrases were
        // locked loses them if it is stored again.
        if (!c.passphrase.isEmpty()) item["passphrase"] = toStd(sealer.seal(c.passphrase));
        list.push_back(std::move(item));
    }
    return QByteArray::fromStdString(list.dump(2));
}

QList<ClientCertificate> TlsSettings::clientsFromJson(const QByteArray& text,
                                                      const SecretSealer& sealer, bool* locked) {
    const Json list = Json::parse(text.toStdString(), nullptr, false);
    if (!list.is_array()) throw JsonReadError(QString(), u"expected an array"_s);
    QList<ClientCertificate> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString here = json_read::index(QString(), i);
        const Json& item = json_read::requireObject(list[i], here);
        ClientCertificate c;
        // Lowered here so that the host keeps the lower-case form the type promises, even if the
        // text was edited by hand.
        c.host = json_read::string(item, "host", here).toLower();
        auto port = item.find("port");
        // A missing or null port leaves the default 0, every port, and an explicit 0 is accepted
        // too. The value is checked in 64 bits before it is narrowed to int.
        if (port != item.end() && !port->is_null()) {
            if (!port->is_number_integer() || port->get<std::int64_t>() < 0 ||
                port->get<std::int64_t>() > 65535)
                throw JsonReadError(json_read::join(here, u"port"_s), u"expected a port number"_s);
            c.port = int(port->get<std::int64_t>());
        }
        c.certFile = json_read::string(item, "certFile", here);
        c.keyFile = json_read::optString(item, "keyFile", here).value_or(QString());
        if (auto sealed = json_read::optString(item, "passphrase", here)) {
            // A passphrase that cannot be opened keeps its entry, with the passphrase empty. The
            // flag is set here but never cleared, so the caller must start it at false.
            if (std::optional<QString> opened = sealer.open(*sealed))
                c.passphrase = *opened;
            else
                *locked = true;
        }
        out.append(std::move(c));
    }
    return out;
}
