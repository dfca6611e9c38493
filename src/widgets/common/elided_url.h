#pragma once

#include <QString>

class QFontMetrics;

// A URL cut to fit `width` pixels the way a list of requests reads best. Requests to one
// host differ in their path and query, so those are kept whole as long as they can be:
// the scheme goes first, then the host is shortened from its end ("127.0…/status/204"),
// and only when not even a little of the host fits is the path itself shortened, in its
// middle, after a leading "…". Text without "://" is read from its first "/", "?" or "#"
// on as the path ("{{base}}/users/7"). Whoever shows the result shows the whole URL in
// its tooltip.
[[nodiscard]] QString elideUrl(const QString& url, const QFontMetrics& metrics, int width);
