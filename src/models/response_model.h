#pragma once

#include "models/response_details.h"
#include "models/tls_settings.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The outcome of one exchange. The body is held as UTF-8 text in a byte array: a large
// response then costs its own size once (not twice, as UTF-16 would), and the response
// viewer can index and paint it without another copy. Use bodyText() for a QString.
struct ResponseModel {
    int statusCode = 0;
    QByteArray body;  // UTF-8; for a failed exchange "Error: " and the failure's text
    qint64 durationMs = 0;
    qint64 sizeBytes = 0;
    // Headers, timings and raw bytes of a real answer; null for a failed exchange. Shared,
    // never changed once made, and never stored.
    std::shared_ptr<const ResponseDetails> details;
    // For an exchange that failed because the server's certificate could not be trusted:
    // that certificate, so that the user can choose to trust it. Null otherwise.
    std::shared_ptr<const ServerCertificate> untrustedCertificate;

    [[nodiscard]] QString bodyText() const { return QString::fromUtf8(body); }

    bool operator==(const ResponseModel& other) const = default;
};
