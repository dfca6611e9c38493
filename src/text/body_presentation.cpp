/*
 * Picks the view a response body opens in, and a second one to use when a picture cannot be drawn,
 * from its type, its bytes and its decoded text.
 */
#include "text/body_presentation.h"

#include "text/body_kind.h"
#include "text/pretty_json.h"

#include <algorithm>
#include <cstring>

namespace body_presentation {

// Looks at the first MiB only. A line counts as long above 1000 bytes, and the last piece counts
// even without a newline: 1001 bytes with none give true, 1000 give false.
bool hasLongLine(const QByteArray& body) {
    constexpr qsizetype kLook = 1 << 20;
    constexpr qsizetype kLong = 1000;
    const char* data = body.constData();
    const qsizetype end = std::min(body.size(), kLook);
    qsizetype start = 0;
    while (start < end) {
        const void* hit = std::memchr(data + start, '\n', size_t(end - start));
        const qsizetype stop = hit ? static_cast<const char*>(hit) - data : end;
        if (stop - start > kLong) return true;
        start = stop + 1;
    }
    return false;
}

Choice chooseForText(const QByteArray& text, bool prettyByDefault) {
    const bool json = pretty_json::looksLikeJson(text);
    // Pretty needs all three: the preference, JSON-looking text and a long line. JSON already
    // broken into short lines stays as it was sent.
    const View view = prettyByDefault && json && hasLongLine(text) ? View::pretty : View::text;
    return {.view = view, .fallback = view, .prettyOffered = json};
}

Choice choose(QByteArrayView contentType, QByteArrayView raw, const QByteArray& text,
              bool prettyByDefault) {
    const bool binary = body_kind::isBinary(contentType, raw);
    // A picture wins over text: an SVG is XML, but it is shown drawn when Qt reads it.
    if (body_kind::mediaType(contentType).startsWith("image/")) {
        if (binary) return {.view = View::picture, .fallback = View::binary};
        Choice asText = chooseForText(text, prettyByDefault);
        return {
            .view = View::picture, .fallback = asText.view, .prettyOffered = asText.prettyOffered};
    }
    if (binary) return {.view = View::binary, .fallback = View::binary};
    return chooseForText(text, prettyByDefault);
}

}  // namespace body_presentation
