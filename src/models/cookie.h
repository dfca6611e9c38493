#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One cookie of the jar, in the form libcurl's cookie engine reads and writes (one
// Netscape "cookies.txt" line each).
struct Cookie {
    QString domain;  // without a leading dot
    bool includeSubdomains = false;
    QString path = QStringLiteral("/");
    bool secure = false;
    bool httpOnly = false;
    qint64 expires = 0;  // seconds since 1970; 0: a session cookie, gone at exit
    QString name;
    QString value;

    [[nodiscard]] bool isSession() const { return expires == 0; }
    // The line libcurl takes (CURLOPT_COOKIELIST) and gives (CURLINFO_COOKIELIST).
    [[nodiscard]] QByteArray toLine() const;
    // nullopt-like: a cookie with an empty name when the line is not one.
    [[nodiscard]] static Cookie fromLine(const QByteArray& line);

    bool operator==(const Cookie& other) const = default;
};

namespace cookies {
// The lines of the jar's stored form (the session cookies left out); and back.
[[nodiscard]] QByteArray toText(const QList<Cookie>& jar);
[[nodiscard]] QList<Cookie> fromText(const QByteArray& text);
}  // namespace cookies
