#include "interchange/snippets/url_parts.h"

using namespace Qt::StringLiterals;

UrlParts splitUrl(const QString& url) {
    UrlParts parts;
    qsizetype at = url.indexOf(u"://");
    parts.scheme = at < 0 ? u"https"_s : url.left(at).toLower();
    const qsizetype start = at < 0 ? 0 : at + 3;
    qsizetype end = start;
    while (end < url.size() && url.at(end) != u'/' && url.at(end) != u'?' && url.at(end) != u'#')
        ++end;
    QString authority = url.mid(start, end - start);
    // Drops user information, up to the last "@".
    if (const qsizetype userEnd = authority.lastIndexOf(u'@'); userEnd >= 0)
        authority = authority.mid(userEnd + 1);
    QString portText;
    // An IPv6 address has colons of its own, so only one right after the bracket starts a port.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        parts.host = authority.mid(1, close - 1);
        if (close >= 0 && authority.mid(close + 1).startsWith(u':'))
            portText = authority.mid(close + 2);
    } else if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0) {
        parts.host = authority.left(colon);
        portText = authority.mid(colon + 1);
    } else {
        parts.host = authority;
    }
    bool ok = false;
    parts.port = portText.toInt(&ok);
    parts.explicitPort = ok;
    // Covers an absent port and one that is not a number.
    if (!ok) parts.port = parts.scheme == u"http" ? 80 : 443;
    QString target = url.mid(end);
    if (const qsizetype hash = target.indexOf(u'#'); hash >= 0) target.truncate(hash);
    parts.target = target.startsWith(u'/') ? target : u'/' + target;
    return parts;
}
