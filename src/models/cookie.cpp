/*
 * Converts cookies to and from lines of seven tab-separated fields: domain, subdomain flag, path,
 * secure flag, expiry, name and value. toText and fromText handle a whole jar by calling toLine
 * and fromLine for each cookie. An empty name is the sign that a line held no cookie, so fromText
 * drops such results.
 */
#include "models/cookie.h"

namespace {

QByteArray flag(bool on) {
    return on ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE");
}

}  // namespace

QByteArray Cookie::toLine() const {
    // A line break or tab in a field would make another line or field of it.
    const auto clean = [](const QString& s) {
        QByteArray b = s.toUtf8();
        b.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
        return b;
    };
    QByteArray d = clean(domain);
    // The dot goes on before the "#HttpOnly_" prefix, giving "#HttpOnly_.example.com"; fromLine
    // takes the two off in the opposite order.
    if (includeSubdomains && !d.startsWith('.')) d.prepend('.');
    if (httpOnly) d.prepend("#HttpOnly_");
    return d + '\t' + flag(includeSubdomains) + '\t' +
           clean(path.isEmpty() ? QStringLiteral("/") : path) + '\t' + flag(secure) + '\t' +
           QByteArray::number(expires) + '\t' + clean(name) + '\t' + clean(value);
}

Cookie Cookie::fromLine(const QByteArray& raw) {
    QByteArray line = raw;
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    Cookie c;
    // This prefix has to be tested before the bare '#', or HttpOnly cookies would be thrown away
    // as comment lines. The 10 below is its length.
    if (line.startsWith("#HttpOnly_")) {
        c.httpOnly = true;
        line = line.mid(10);
    } else if (line.startsWith('#')) {
        return {};
    }
    const QList<QByteArray> f = line.split('\t');
    if (f.size() < 7) return {};
    QByteArray d = f.at(0);
    if (d.startsWith('.')) d = d.mid(1);
    c.domain = QString::fromUtf8(d);
    c.includeSubdomains = f.at(1) == "TRUE";
    c.path = QString::fromUtf8(f.at(2));
    c.secure = f.at(3) == "TRUE";
    c.expires = f.at(4).toLongLong();
    c.name = QString::fromUtf8(f.at(5));
    // The value is the last field, so further tabs belong to it and are joined back in.
    c.value = QString::fromUtf8(f.mid(6).join('\t'));
    return c;
}

namespace cookies {

QByteArray toText(const QList<Cookie>& jar) {
    QByteArray out;
    for (const Cookie& c : jar) {
        if (c.isSession() || c.name.isEmpty()) continue;
        out += c.toLine() + '\n';
    }
    return out;
}

QList<Cookie> fromText(const QByteArray& text) {
    QList<Cookie> out;
    for (const QByteArray& line : text.split('\n')) {
        Cookie c = Cookie::fromLine(line);
        if (!c.name.isEmpty()) out.append(std::move(c));
    }
    return out;
}

}  // namespace cookies
