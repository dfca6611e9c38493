/*
 * Tries ever shorter forms of a URL, measures each in the given font, and returns the first that
 * fits.
 */
#include "widgets/common/elided_url.h"

#include <QFontMetrics>

using namespace Qt::StringLiterals;

namespace {
const QString kEllipsis = u"\u2026"_s;
constexpr int kLeastHost = 2;  // fewer characters of the host than this say nothing
}  // namespace

QString elideUrl(const QString& url, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(url) <= width) return url;
    const qsizetype schemeEnd = url.indexOf(u"://"_s);
    const qsizetype hostStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype restStart = url.size();
    for (const QChar c : {u'/', u'?', u'#'}) {
        const qsizetype at = url.indexOf(c, hostStart);
        if (at >= 0) restStart = std::min(restStart, at);
    }
    const QString host = url.mid(hostStart, restStart - hostStart);
    const QString rest = url.mid(restStart);
    if (metrics.horizontalAdvance(host + rest) <= width) return host + rest;
    if (rest.isEmpty()) return metrics.elidedText(host, Qt::ElideRight, width);

    const int hostRoom = width - metrics.horizontalAdvance(rest);
    const QString shortHost = metrics.elidedText(host, Qt::ElideRight, hostRoom);
    // The size includes the ellipsis, so "12…" (3) is kept, while "1…" (2) gives way to shortening
    // the path.
    if (shortHost.size() > kLeastHost && shortHost.endsWith(kEllipsis)) return shortHost + rest;
    return kEllipsis +
           metrics.elidedText(rest, Qt::ElideMiddle, width - metrics.horizontalAdvance(kEllipsis));
}
