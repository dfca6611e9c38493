/*
 * Decides between text and bytes from the declared type and, where that leaves doubt, from the
 * first 64 KiB of the body, so the cost stays bounded for large bodies.
 */
#include "text/body_kind.h"

#include "text/text_decoding.h"

#include <array>

namespace body_kind {

namespace {

constexpr qsizetype kSniffBytes = 64 * 1024;

}  // namespace

QByteArray mediaType(QByteArrayView contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.first(semicolon))
        .toByteArray()
        .trimmed()
        .toLower();
}

bool isTextualType(QByteArrayView contentType) {
    const QByteArray type = mediaType(contentType);
    if (type.startsWith("text/") || type.endsWith("+json") || type.endsWith("+xml") ||
        type.endsWith("/json") || type.endsWith("/xml"))
        return true;
    static constexpr std::array<const char*, 13> kTextual = {
        "application/javascript",   "application/ecmascript",
        "application/x-javascript", "application/x-www-form-urlencoded",
        "application/graphql",      "application/yaml",
        "application/x-yaml",       "application/toml",
        "application/x-ndjson",     "application/ndjson",
        "application/csv",          "application/sql",
        "application/xml-dtd"};
    for (const char* t : kTextual) {
        if (type == t) return true;
    }
    return false;
}

bool isBinary(QByteArrayView contentType, QByteArrayView raw) {
    const bool typed = !mediaType(contentType).isEmpty();
    // A declared type that is not textual settles it without reading the body.
    if (typed && !isTextualType(contentType)) return true;
    const QByteArrayView head = raw.first(std::min(raw.size(), kSniffBytes));
    if (head.contains('\0')) return true;
    // With a textual type, invalid UTF-8 is no evidence of bytes, since the text may be in another
    // encoding; NUL was the last test for it.
    if (typed) return false;
    // A four-byte character cut after three bytes starts three bytes before the end, so with 65536
    // bytes a fault at 65533 or later is forgiven.
    const qsizetype bad = text_decoding::firstInvalidUtf8(head);
    // A character cut off at the end of the sniffed part is not a fault of the body.
    return bad >= 0 && bad < head.size() - 3;
}

}  // namespace body_kind
