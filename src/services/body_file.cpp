/*
 * Picks a file name for a response body and hands the bytes to atomic_file::write().
 * proposedName() tries the Content-Disposition headers, then the last path segment of the final
 * URL, then a fixed word with an extension from the content type. Names taken from the response
 * pass through safeName(), and one that it empties gives way to the next source.
 */
#include "services/body_file.h"

#include "services/atomic_file.h"
#include "text/body_kind.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace body_file {

namespace {

// The value of parameter `name` in a header like Content-Disposition, unquoted; null when
// absent.
QByteArray parameter(const QByteArray& header, QByteArrayView name) {
    qsizetype i = 0;
    while (i < header.size()) {
        qsizetype semicolon = header.indexOf(';', i);
        if (semicolon < 0) semicolon = header.size();
        // A quoted value may hold ";": skip to its closing quote first.
        const qsizetype eq = header.indexOf('=', i);
        // An "=" past the semicolon belongs to a later parameter, so a bare word such as
        // "attachment" is skipped.
        if (eq >= 0 && eq < semicolon) {
            // Only the header's key is lowered, so callers must pass `name` in lower case.
            const QByteArray key = header.mid(i, eq - i).trimmed().toLower();
            qsizetype v = eq + 1;
            while (v < header.size() && header.at(v) == ' ') ++v;
            QByteArray value;
            if (v < header.size() && header.at(v) == '"') {
                qsizetype end = v + 1;
                for (; end < header.size() && header.at(end) != '"'; ++end) {
                    // A backslash escapes the next character: "a\"b" yields a"b instead of ending
                    // at the inner quote.
                    if (header.at(end) == '\\' && end + 1 < header.size()) ++end;
                    value += header.at(end);
                }
                semicolon = header.indexOf(';', end);
                if (semicolon < 0) semicolon = header.size();
            } else {
                value = header.mid(v, semicolon - v).trimmed();
            }
            // A parameter that is present but empty comes back non-null, which keeps null for
            // absent.
            if (key == name) return value.isNull() ? QByteArray("") : value;
        }
        i = semicolon + 1;
    }
    return {};
}

QString extensionFor(const QByteArray& contentType) {
    const QByteArray type = body_kind::mediaType(contentType);
    // Suffix matches also catch types such as application/problem+json. They run before the
    // "text/" test, so text/xml becomes .xml and not .txt.
    if (type.endsWith("json")) return u".json"_s;
    if (type.endsWith("xml")) return u".xml"_s;
    if (type == "text/html") return u".html"_s;
    if (type == "text/csv") return u".csv"_s;
    if (type.startsWith("text/")) return u".txt"_s;
    if (type == "image/png") return u".png"_s;
    if (type == "image/jpeg") return u".jpg"_s;
    if (type == "image/gif") return u".gif"_s;
    if (type == "image/webp") return u".webp"_s;
    if (type == "application/pdf") return u".pdf"_s;
    if (type == "application/zip") return u".zip"_s;
    return u".bin"_s;
}

}  // namespace

QString safeName(const QString& name) {
    QString out = name;
    const qsizetype separator = std::max(out.lastIndexOf(u'/'), out.lastIndexOf(u'\\'));
    if (separator >= 0) out = out.mid(separator + 1);
    out.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    out = out.trimmed();
    while (out.startsWith(u'.')) out.remove(0, 1);
    return out.trimmed();
}

QString proposedName(const ResponseDetails& details) {
    for (const QByteArray& disposition : details.headerValues("content-disposition")) {
        // RFC 6266: filename* (charset''percent-encoded) wins over filename.
        const QByteArray extended = parameter(disposition, "filename*");
        if (!extended.isEmpty()) {
            // In UTF-8'en'a%20b the quotes sit at 5 and 8, so a%20b is decoded to "a b". With
            // fewer than two quotes the whole value is decoded.
            const qsizetype quote = extended.indexOf('\'', extended.indexOf('\'') + 1);
            const QByteArray encoded = quote >= 0 ? extended.mid(quote + 1) : extended;
            const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
            const bool latin1 = extended.toLower().startsWith("iso-8859-1");
            const QString name =
                safeName(latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes));
            if (!name.isEmpty()) return name;
        }
        const QByteArray plain = parameter(disposition, "filename");
        if (!plain.isEmpty()) {
            const QString name = safeName(QString::fromUtf8(plain));
            if (!name.isEmpty()) return name;
        }
    }
    const QUrl url = QUrl::fromEncoded(details.finalUrl);
    const QString path = url.path(QUrl::FullyDecoded);
    // The path is already decoded, so /files/a%2Fb.txt gives b.txt. A path ending in "/" has an
    // empty last segment and falls through to "response".
    const QString segment = safeName(path.section(u'/', -1));
    if (!segment.isEmpty()) return segment;
    return u"response"_s + extensionFor(details.contentType);
}

bool write(const QString& path, const QByteArray& bytes, QString* error) {
    return atomic_file::write(path, bytes, error);
}

}  // namespace body_file
