#include "interchange/collection_extension.h"

namespace collection_extension {

namespace {

QByteArray formEncodeComponent(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%').append(hex[c >> 4]).append(hex[c & 0xF]);
        }
    }
    return out;
}

}  // namespace

QByteArray formEncode(const OrderedMap& pairs) {
    QByteArray out;
    for (const auto& [name, value] : pairs) {
        if (!out.isEmpty()) out.append('&');
        out.append(formEncodeComponent(name.toUtf8()))
            .append('=')
            .append(formEncodeComponent(value.toUtf8()));
    }
    return out;
}

QString rawUrl(const QString& url, const OrderedMap& params) {
    if (params.isEmpty()) return url;
    const qsizetype hash = url.indexOf(u'#');
    const QString base = hash < 0 ? url : url.left(hash);
    const QString fragment = hash < 0 ? QString() : url.mid(hash);
    QString joined = base;
    if (!base.contains(u'?')) {
        joined.append(u'?');
    } else if (!base.endsWith(u'?') && !base.endsWith(u'&')) {
        joined.append(u'&');
    }
    return joined + QString::fromLatin1(formEncode(params)) + fragment;
}

}  // namespace collection_extension
