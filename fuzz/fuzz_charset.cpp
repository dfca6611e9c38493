// Decoding a response body by the charset of its Content-Type. The input is the header
// value, a line feed, then the body bytes. Checked against an independent reading of
// UTF-8 (RFC 3629) and of the two single-byte encodings.
#include "fuzz_check.h"
#include "services/http_service.h"
#include "text/text_decoding.h"
#include "text/utf8_validator.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;
using text_decoding::Charset;

namespace {

// True when `b` is well-formed UTF-8 by the table in RFC 3629, section 4.
bool wellFormedUtf8(QByteArrayView b) {
    qsizetype i = 0;
    // The cast matters where plain char is signed: 0xC3 would otherwise read as a negative number
    // and pass for ASCII in the comparisons below.
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    // The bounds test comes first, so a sequence cut off by the end of the body gives false
    // instead of reading past it.
    const auto inRange = [&](qsizetype k, unsigned lo, unsigned hi) {
        return k < b.size() && at(k) >= lo && at(k) <= hi;
    };
    // Each pass consumes one whole sequence, so i stands where a lead byte must be. An empty body
    // skips the loop and counts as valid.
    while (i < b.size()) {
        const unsigned c = at(i);
        if (c < 0x80) {
            i += 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!inRange(i + 1, 0x80, 0xBF)) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // The second byte has a narrower range after two leads. E0 9F BF would spell U+07FF,
            // which fits in two bytes, and ED A0 80 would spell the surrogate U+D800; both are
            // ill-formed.
            const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned hi = c == 0xED ? 0x9F : 0xBF;
            if (!inRange(i + 1, lo, hi) || !inRange(i + 2, 0x80, 0xBF)) return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // The same narrowing for four bytes: F0 8F BF BF would be an overlong U+FFFF, while F4
            // 8F BF BF is U+10FFFF, the last code point there is.
            const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
            const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
            if (!inRange(i + 1, lo, hi) || !inRange(i + 2, 0x80, 0xBF) ||
                !inRange(i + 3, 0x80, 0xBF))
                return false;
            i += 4;
        } else {
            // Reached by a stray continuation byte (80 to BF), by C0 and C1, which could only
            // begin overlong forms, and by F5 to FF.
            return false;
        }
    }
    return true;
}

// An ISO-8859-1 byte is the code point of the same number, so two UTF-8 bytes always suffice: E9
// gives C0 | 3 = C3, then 80 | 29 = A9 (hex).
QByteArray latin1ToUtf8(QByteArrayView b) {
    QByteArray out;
    for (const char ch : b) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.append(char(c));
        } else {
            out.append(char(0xC0 | (c >> 6))).append(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool isAscii(QByteArrayView b) {
    for (const char c : b)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // Only the first line feed separates; later ones belong to the body. Without one, the whole
    // input is the header value and the body is empty.
    const qsizetype lf = input.indexOf('\n');
    const QByteArray contentType = lf < 0 ? input : input.left(lf);
    const QByteArray body = lf < 0 ? QByteArray() : input.mid(lf + 1);

    const bool valid = wellFormedUtf8(body);
    const qsizetype firstInvalid = text_decoding::firstInvalidUtf8(body);
    if (valid != (firstInvalid < 0))
        fuzzFail(u"firstInvalidUtf8 disagrees with RFC 3629 (offset "_s +
                 QString::number(firstInvalid) + u')');
    // A negative result means valid and passes here, also for an empty body; any other must be an
    // index into the body.
    if (firstInvalid >= body.size()) fuzzFail(u"firstInvalidUtf8 points past the end"_s);

    const Charset charset = text_decoding::charsetFor(contentType);
    QByteArray out;
    QString error;
    const bool decoded = HttpService::decodeBody(body, contentType, &out, &error);

    switch (charset) {
        case Charset::Utf8:
            if (decoded != valid) fuzzFail(u"UTF-8 body accepted or refused wrongly"_s);
            if (decoded && out != body) fuzzFail(u"UTF-8 body changed by decoding"_s);
            break;
        // Every byte has a meaning in this charset, so no body may be refused.
        case Charset::Latin1:
            if (!decoded) fuzzFail(u"ISO-8859-1 body refused: "_s + error);
            if (out != latin1ToUtf8(body)) fuzzFail(u"ISO-8859-1 body decoded wrongly"_s);
            break;
        case Charset::Ascii:
            if (decoded != isAscii(body)) fuzzFail(u"US-ASCII body accepted or refused wrongly"_s);
            if (decoded && out != body) fuzzFail(u"US-ASCII body changed by decoding"_s);
            break;
    }
    if (!decoded && error.isEmpty()) fuzzFail(u"a refused body without an error text"_s);

    // The same body as the network delivers it, in pieces: cut where the input says (its
    // first byte), then at every 7 bytes; the verdict and the decoding must not change.
    Utf8Validator seen;
    // The remainder runs from 0 to the body's size, so the first piece may be empty or the whole
    // body. With a header starting in 't' (116) and a 20-byte body, 116 % 21 = 11 gives pieces of
    // 11, 7 and 2 bytes.
    const qsizetype first = body.isEmpty() ? 0 : qsizetype(quint8(input.at(0))) % (body.size() + 1);
    seen.feed(QByteArrayView(body).first(first));
    for (qsizetype at = first; at < body.size(); at += 7)
        seen.feed(QByteArrayView(body).sliced(at, std::min<qsizetype>(7, body.size() - at)));
    // Must follow the last piece: until then, a sequence lacking bytes might still be completed by
    // the next one.
    seen.finish();
    if (seen.firstInvalid() != firstInvalid)
        fuzzFail(u"UTF-8 checked in pieces disagrees with the whole (offset "_s +
                 QString::number(seen.firstInvalid()) + u')');
    QByteArray outSeen;
    QString errorSeen;
    // Output and error text are compared on refusal too, not just the verdict.
    if (text_decoding::toUtf8(body, charset, seen, &outSeen, &errorSeen) != decoded ||
        outSeen != out || errorSeen != error)
        fuzzFail(u"decoding from the piecewise check differs"_s);
    return 0;
}
