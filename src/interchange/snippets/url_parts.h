#pragma once

#include <QString>

// An encoded absolute URL split as the lower-level clients take it.
struct UrlParts {
    QString scheme;  // "http" or "https"
    QString host;    // without the brackets of an IPv6 address
    int port = 0;    // the scheme's default when the URL names none
    bool explicitPort = false;
    QString target;  // path and query, "/" at least
};

[[nodiscard]] UrlParts splitUrl(const QString& url);
