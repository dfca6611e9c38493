#pragma once

// Reads what libcurl reports of a server's certificate chain (CURLOPT_CERTINFO: one list
// of "Name:value" lines per certificate, the PEM text under "Cert") into a
// ServerCertificate, and finds in the DER bytes the public key that a pin covers.
#include "models/tls_settings.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace certificate_reader {

// One certificate's lines, as libcurl gives them, server's own first.
[[nodiscard]] std::optional<ServerCertificate> read(const QList<QByteArray>& lines);

// The SubjectPublicKeyInfo of a DER certificate, as libcurl's pin hashes it; empty when
// the bytes are not a certificate.
[[nodiscard]] QByteArray subjectPublicKeyInfo(const QByteArray& der);

// "Jan 31 00:00:00 2026 GMT", as OpenSSL prints it, in UTC; invalid when it is not.
[[nodiscard]] QDateTime readDate(const QByteArray& text);

}  // namespace certificate_reader
