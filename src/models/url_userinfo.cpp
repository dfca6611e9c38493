/*
 * Finds, removes and adds the user name and password in front of a URL's host by working on the
 * text itself. Each operation first asks span() for the position of that part, and the editing
 * ones return the URL unchanged when there is none. Nothing is percent-encoded or decoded.
 */
#include "models/url_userinfo.h"

namespace url_userinfo {

namespace {

struct Span {
    qsizetype start = 0;  // first character of the user information
    qsizetype at = 0;     // the "@" that ends it
};

std::optional<Span> span(const QString& url) {
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    if (scheme <= 0) return std::nullopt;
    for (qsizetype i = 0; i < scheme; ++i) {
        const QChar c = url.at(i);
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.')) return std::nullopt;
    }
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < url.size() && url.at(end) != u'/' && url.at(end) != u'?' && url.at(end) != u'#')
        ++end;
    const qsizetype at = url.lastIndexOf(u'@', end - 1);
    if (at < start) return std::nullopt;
    return Span{start, at};
}

}  // namespace

std::optional<Userinfo> find(const QString& url) {
    const std::optional<Span> s = span(url);
    if (!s) return std::nullopt;
    const QString info = url.mid(s->start, s->at - s->start);
    const qsizetype colon = info.indexOf(u':');
    // No colon means no password, which differs from the empty password of "u:".
    if (colon < 0) return Userinfo{info, std::nullopt};
    return Userinfo{info.left(colon), info.mid(colon + 1)};
}

QString withoutPassword(const QString& url) {
    const std::optional<Span> s = span(url);
    if (!s) return url;
    const qsizetype colon = url.indexOf(u':', s->start);
    if (colon < 0 || colon > s->at) return url;
    return url.left(colon) + url.mid(s->at);
}

QString withoutUserinfo(const QString& url) {
    const std::optional<Span> s = span(url);
    if (!s) return url;
    return url.left(s->start) + url.mid(s->at + 1);
}

QString withPassword(const QString& url, const QString& password) {
    const std::optional<Span> s = span(url);
    if (!s) return url;
    const qsizetype colon = url.indexOf(u':', s->start);
    // A password already there is kept, even an empty one.
    if (colon >= 0 && colon < s->at) return url;
    return url.left(s->at) + u':' + password + url.mid(s->at);
}

}  // namespace url_userinfo
