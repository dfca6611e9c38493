/*
 * Finds the ":name" segments of a URL's path and lists them or puts values in their place. Both
 * jobs share one walk over the path, so they agree on what counts as a variable.
 */
#include "models/path_variables.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace path_variables {
namespace {

// Where the path starts and ends in `url` (end excluded); start == end: no path.
std::pair<qsizetype, qsizetype> pathSpan(const QString& url) {
    qsizetype end = url.size();
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (url.at(i) == u'?' || url.at(i) == u'#') {
            end = i;
            break;
        }
    }
    const qsizetype scheme = url.indexOf(u"://"_s);
    const qsizetype from = scheme >= 0 && scheme < end ? scheme + 3 : 0;
    qsizetype start = url.indexOf(u'/', from);
    if (start < 0 || start >= end) start = end;
    return {start, end};
}

// Calls `segment(start, length)` for each ":name" segment of the path (start at the colon).
template <typename F>
void forEachVariable(const QString& url, F&& segment) {
    const auto [start, end] = pathSpan(url);
    qsizetype i = start;
    // i stands on a "/" at each turn. In "/users/:id" the second turn has i = 6, from = 7 and to =
    // 10, so the call is segment(7, 3). A lone ":" is too short to count.
    while (i < end) {
        const qsizetype from = i + 1;  // past the "/"
        qsizetype to = url.indexOf(u'/', from);
        if (to < 0 || to > end) to = end;
        if (to - from > 1 && url.at(from) == u':') segment(from, to - from);
        i = to;
    }
}

}  // namespace

QStringList names(const QString& url) {
    QStringList out;
    if (!url.contains(u':')) return out;
    forEachVariable(url, [&](qsizetype at, qsizetype length) {
        QString name = url.mid(at + 1, length - 1);
        if (!out.contains(name)) out.append(std::move(name));
    });
    return out;
}

QString substitute(const QString& url, const OrderedMap& values, QStringList* unresolved) {
    if (!url.contains(u':')) return url;
    QString out;
    qsizetype copied = 0;
    forEachVariable(url, [&](qsizetype at, qsizetype length) {
        const QString name = url.mid(at + 1, length - 1);
        // A missing key and an empty value are treated alike: both leave the segment as typed.
        const QString value = values.value(name).value_or(QString());
        if (value.isEmpty()) {
            const QString typed = u':' + name;
            if (unresolved && !unresolved->contains(typed)) unresolved->append(typed);
            return;
        }
        // Copies the untouched text since the last replacement. Segments left as typed do not move
        // copied, so they go out with the next stretch.
        out.append(QStringView(url).sliced(copied, at - copied));
        out.append(QString::fromLatin1(QUrl::toPercentEncoding(value)));
        copied = at + length;
    });
    // A replaced segment ends past position 0, so 0 means nothing was replaced.
    if (copied == 0) return url;
    out.append(QStringView(url).sliced(copied));
    return out;
}

}  // namespace path_variables
