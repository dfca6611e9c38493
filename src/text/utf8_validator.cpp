#include "text/utf8_validator.h"

#include <QtGlobal>

#include <cstring>

namespace {

constexpr quint64 kHighBits = 0x8080808080808080ULL;

// Index of the first byte >= 0x80 at or after `i`, or `n`. Thirty-two bytes per step while
// they are all ASCII, the common case for JSON and HTML: this runs over every byte of every
// response as it arrives.
qsizetype skipAscii(const unsigned char* p, qsizetype i, qsizetype n) {
    while (i + 32 <= n) {
        quint64 w[4];
        std::memcpy(w, p + i, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & kHighBits) break;
        i += 32;
    }
    while (i + 8 <= n) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if (word & kHighBits) break;
        i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

}  // namespace

void Utf8Validator::feed(QByteArrayView chunk) {
    const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
    const qsizetype n = chunk.size();
    const qsizetype base = _size;
    _size += n;
    // An error implies a byte >= 0x80 at or before it: nothing is left to find.
    if (_firstInvalid >= 0) return;

    qsizetype i = 0;
    for (;;) {
        // Continuation bytes of the current sequence, which may have begun in an earlier
        // chunk.
        while (_pending > 0) {
            if (i >= n) return;  // cut by the chunk boundary: carried over
            if (p[i] < _lo || p[i] > _hi) {
                _firstInvalid = _sequenceStart;
                return;
            }
            _lo = 0x80, _hi = 0xBF;
            --_pending;
            ++i;
        }
        i = skipAscii(p, i, n);
        if (i >= n) return;
        if (_firstNonAscii < 0) _firstNonAscii = base + i;

        const unsigned char b = p[i];
        _sequenceStart = base + i;
        if (b >= 0xC2 && b <= 0xDF) {
            _pending = 1;
        } else if (b == 0xE0) {
            _pending = 2, _lo = 0xA0;  // no overlong three-byte forms
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            _pending = 2;
        } else if (b == 0xED) {
            _pending = 2, _hi = 0x9F;  // no UTF-16 surrogates
        } else if (b == 0xF0) {
            _pending = 3, _lo = 0x90;  // no overlong four-byte forms
        } else if (b >= 0xF1 && b <= 0xF3) {
            _pending = 3;
        } else if (b == 0xF4) {
            _pending = 3, _hi = 0x8F;  // nothing above U+10FFFF
        } else {
            _firstInvalid = _sequenceStart;  // a stray continuation byte, C0, C1 or F5..FF
            return;
        }
        ++i;
    }
}

void Utf8Validator::finish() {
    if (_pending > 0 && _firstInvalid < 0) _firstInvalid = _sequenceStart;
}
