/*
 * Reads pieces out of a received response: a hop's header block put back together as bytes, a
 * cookie split into its parts, and the values of one header of the final hop.
 */
#include "models/response_details.h"

QByteArray ResponseHop::rawBlock() const {
    QByteArray out = statusLine + "\r\n";
    for (const QByteArray& line : rawLines) out += line + "\r\n";
    return out;
}

ResponseCookie ResponseCookie::parse(const QByteArray& setCookieValue) {
    ResponseCookie cookie;
    const QList<QByteArray> parts = setCookieValue.split(';');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        // Only the first '=' splits a part: "sid=a=b; Path=/; HttpOnly" gives the name sid with
        // value a=b, then the attributes Path with / and HttpOnly with an empty value.
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = (eq < 0 ? part : part.left(eq)).trimmed();
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1).trimmed();
        if (i == 0) {
            cookie.name = name;
            cookie.value = value;
        } else if (!part.isEmpty()) {
            cookie.attributes.append({name, value});
        }
    }
    return cookie;
}

QList<QByteArray> ResponseDetails::headerValues(QByteArrayView name) const {
    QList<QByteArray> out;
    // constLast() needs a non-empty list, so this test must come first.
    if (hops.isEmpty()) return out;
    for (const auto& [n, v] : hops.constLast().headers) {
        if (QByteArrayView(n).compare(name, Qt::CaseInsensitive) == 0) out.append(v);
    }
    return out;
}
