/*
 * Joins name/value pairs into form-encoded text and splices that text into a typed URL ahead of
 * its fragment.
 */
#include "interchange/collection_extension.h"

#include "models/form_encoding.h"

namespace collection_extension {

QByteArray formEncode(const OrderedMap& pairs) {
    QByteArray out;
    for (const auto& [name, value] : pairs) {
        if (!out.isEmpty()) out.append('&');
        out.append(form_encoding::component(name.toUtf8()))
            .append('=')
            .append(form_encoding::component(value.toUtf8()));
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
