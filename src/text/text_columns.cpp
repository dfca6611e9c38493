/*
 * Decodes UTF-8 one character at a time and says how many fixed-width columns each one takes.
 * `step` checks and decodes the bytes at a position and asks `width` for the columns of a valid
 * multi-byte character; `count` adds up the columns over a range, moving on by the bytes each step
 * reports. Nothing is kept between calls.
 */
#include "text/text_columns.h"

namespace text_columns {

namespace {

bool isContinuation(uchar b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

Step step(const uchar* p, const uchar* end) {
    const uchar b0 = p[0];
    if (b0 < 0x80) {
        if (b0 == '\t') return {1, kTabColumns, U'\t'};
        return {1, 1, b0};
    }
    const qint64 available = end - p;
    int length = 0;
    char32_t cp = 0;
    uchar low = 0x80;  // allowed range of the second byte, to refuse overlong forms and surrogates
    uchar high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall to the last branch together with
    // stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {1, 1, kReplacement};
    }
    // The length test comes first, so `p[1]` is read only when it lies before `end`.
    if (available < length || p[1] < low || p[1] > high) return {1, 1, kReplacement};
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p[i])) return {1, 1, kReplacement};
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return {length, width(cp), cp};
}

int width(char32_t cp) {
    if (cp < 0x1100) return 1;
    const bool wide = (cp <= 0x115F) || cp == 0x2329 || cp == 0x232A ||
                      (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
                      (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
                      (cp >= 0xA000 && cp <= 0xA4CF) || (cp >= 0xA960 && cp <= 0xA97F) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE10 && cp <= 0xFE19) || (cp >= 0xFE30 && cp <= 0xFE6F) ||
                      (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) ||
                      (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x1F680 && cp <= 0x1F6FF) ||
                      (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x2FFFD) ||
                      (cp >= 0x30000 && cp <= 0x3FFFD);
    return wide ? 2 : 1;
}

qint64 count(const char* data, qint64 begin, qint64 end) {
    const auto* p = reinterpret_cast<const uchar*>(data) + begin;
    const auto* stop = reinterpret_cast<const uchar*>(data) + end;
    qint64 columns = 0;
    while (p < stop) {
        // Gives what `step` would for ASCII, without the call; a tab must still go through `step`.
        if (*p < 0x80 && *p != '\t') {
            ++columns;
            ++p;
            continue;
        }
        const Step s = step(p, stop);
        columns += s.columns;
        p += s.bytes;
    }
    return columns;
}

}  // namespace text_columns
