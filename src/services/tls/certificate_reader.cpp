/*
 * Turns one certificate's name:value lines into a record of names, dates and two SHA-256 digests.
 * The PEM text is decoded to DER once, and both digests come from those bytes: one over the whole
 * certificate, one over its public key. A bounds-checked DER walker finds that key by its position
 * among the fields. Without a PEM block or a findable key there is no record, while absent text
 * lines only leave their own fields empty or invalid.
 */
#include "services/tls/certificate_reader.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QTimeZone>

namespace certificate_reader {

namespace {

// One DER element: where its contents start and how long they are.
struct Element {
    unsigned char tag = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    [[nodiscard]] qsizetype end() const { return start + length; }
};

// The element at `at`, inside [at, limit); nullopt when it does not fit.
std::optional<Element> element(const QByteArray& der, qsizetype at, qsizetype limit) {
    if (at + 2 > limit) return std::nullopt;
    Element e;
    e.tag = static_cast<unsigned char>(der[at]);
    auto first = static_cast<unsigned char>(der[at + 1]);
    qsizetype p = at + 2;
    // Below 0x80 the byte is the length itself; otherwise its low seven bits count the big-endian
    // length bytes that follow. So 82 01 0A means two bytes and a length of 266.
    if (first < 0x80) {
        e.length = first;
    } else {
        const int bytes = first & 0x7f;
        // A count of zero is the indefinite form, which DER does not allow.
        if (bytes == 0 || bytes > 4 || p + bytes > limit) return std::nullopt;
        for (int i = 0; i < bytes; ++i)
            e.length = (e.length << 8) | static_cast<unsigned char>(der[p++]);
    }
    e.start = p;
    // `limit` is the parent's end, so a child cannot claim bytes beyond the element that holds it.
    if (e.length < 0 || e.end() > limit) return std::nullopt;
    return e;
}

QByteArray valueOf(const QList<QByteArray>& lines, QByteArrayView name) {
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && QByteArrayView(line).first(colon) == name) return line.mid(colon + 1);
    }
    return {};
}

}  // namespace

QByteArray subjectPublicKeyInfo(const QByteArray& der) {
    // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL,
    //   serialNumber, signature, issuer, validity, subject, subjectPublicKeyInfo, ... } }
    const auto cert = element(der, 0, der.size());
    if (!cert || cert->tag != 0x30) return {};
    const auto tbs = element(der, cert->start, cert->end());
    if (!tbs || tbs->tag != 0x30) return {};
    qsizetype at = tbs->start;
    auto field = element(der, at, tbs->end());
    // Version 1 certificates leave the version out, so this step is taken only when its tag is
    // there; otherwise the count below would be off by one.
    if (field && field->tag == 0xa0) {
        at = field->end();
        field = element(der, at, tbs->end());
    }
    // serialNumber, signature, issuer, validity, subject
    for (int skip = 0; skip < 5; ++skip) {
        if (!field) return {};
        at = field->end();
        field = element(der, at, tbs->end());
    }
    if (!field || field->tag != 0x30) return {};
    // `at` still points to the tag, so the slice keeps the element's header, which the pin's hash
    // covers too.
    return der.mid(at, field->end() - at);
}

QDateTime readDate(const QByteArray& text) {
    const QString simple = QString::fromLatin1(text).simplified();
    QDateTime when = QLocale::c().toDateTime(simple, QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
    if (!when.isValid()) return {};
    // The quoted GMT is matched as plain text and sets no zone, so the parsed time is local; this
    // relabels it as UTC without shifting the clock reading.
    when.setTimeZone(QTimeZone::utc());
    return when;
}

std::optional<ServerCertificate> read(const QList<QByteArray>& lines) {
    QByteArray pem = valueOf(lines, "Cert");
    const qsizetype begin = pem.indexOf("-----BEGIN CERTIFICATE-----");
    const qsizetype end = pem.indexOf("-----END CERTIFICATE-----");
    if (begin < 0 || end < begin) return std::nullopt;
    // 27 is the length of the BEGIN marker.
    const QByteArray body = pem.mid(begin + 27, end - begin - 27);
    const QByteArray der = QByteArray::fromBase64(body.simplified().replace(' ', ""));
    const QByteArray spki = subjectPublicKeyInfo(der);
    if (spki.isEmpty()) return std::nullopt;
    ServerCertificate c;
    c.subject = QString::fromUtf8(valueOf(lines, "Subject")).trimmed();
    c.issuer = QString::fromUtf8(valueOf(lines, "Issuer")).trimmed();
    c.notBefore = readDate(valueOf(lines, "Start date"));
    c.notAfter = readDate(valueOf(lines, "Expire date"));
    // "DNS:other.example, IP Address:127.0.0.1"
    for (const QByteArray& name : valueOf(lines, "X509v3 Subject Alternative Name").split(',')) {
        const QByteArray trimmed = name.trimmed();
        const qsizetype colon = trimmed.indexOf(':');
        if (colon > 0) c.names.append(QString::fromUtf8(trimmed.mid(colon + 1)).trimmed());
    }
    if (c.names.isEmpty()) {
        // No alternative names: the subject's common name is what it was issued for.
        for (const QString& part : c.subject.split(u','))
            if (part.trimmed().startsWith(u"CN")) c.names.append(part.section(u'=', 1).trimmed());
    }
    c.sha256 = QCryptographicHash::hash(der, QCryptographicHash::Sha256);
    c.publicKeySha256 = QCryptographicHash::hash(spki, QCryptographicHash::Sha256);
    return c;
}

}  // namespace certificate_reader
