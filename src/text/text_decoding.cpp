/*
 * Picks the charset of a response body from its content type and turns the bytes into UTF-8.
 * charsetFor() reads the header value and has charsetByName() look the name up in kAliases;
 * toUtf8() then checks UTF-8 and US-ASCII bodies and passes them on unchanged, or converts
 * ISO-8859-1. The second toUtf8() relies on a validator that has already seen the bytes, and goes
 * through them again only when ISO-8859-1 has high bytes to convert. On failure *out is left as it
 * was.
 */
#include "text/text_decoding.h"

#include "text/utf8_validator.h"

#include <cstring>

namespace text_decoding {

namespace {

// Names are compared without regard to case, so one lower-case spelling of each is enough.
struct Alias {
    const char* name;
    Charset charset;
};

// IANA character-set names and aliases for the three encodings, plus the spellings that
// servers commonly send without being registered ("utf8", "latin-1", "iso8859-1").
constexpr Alias kAliases[] = {
    {"utf-8", Charset::Utf8},
    {"utf8", Charset::Utf8},
    {"csutf8", Charset::Utf8},
    {"unicode-1-1-utf-8", Charset::Utf8},
    {"iso-8859-1", Charset::Latin1},
    {"iso_8859-1", Charset::Latin1},
    {"iso_8859-1:1987", Charset::Latin1},
    {"iso8859-1", Charset::Latin1},
    {"iso88591", Charset::Latin1},
    {"iso-ir-100", Charset::Latin1},
    {"latin1", Charset::Latin1},
    {"latin-1", Charset::Latin1},
    {"l1", Charset::Latin1},
    {"ibm819", Charset::Latin1},
    {"cp819", Charset::Latin1},
    {"csisolatin1", Charset::Latin1},
    {"us-ascii", Charset::Ascii},
    {"ascii", Charset::Ascii},
    {"us", Charset::Ascii},
    {"iso-ir-6", Charset::Ascii},
    {"ansi_x3.4-1968", Charset::Ascii},
    {"ansi_x3.4-1986", Charset::Ascii},
    {"iso_646.irv:1991", Charset::Ascii},
    {"iso646-us", Charset::Ascii},
    {"ibm367", Charset::Ascii},
    {"cp367", Charset::Ascii},
    {"csascii", Charset::Ascii},
};

QByteArrayView trimmed(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t')) v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t')) v.chop(1);
    return v;
}

// Eight bytes at a time while they are all ASCII; the common case for JSON and HTML.
qsizetype skipAscii(const unsigned char* p, qsizetype i, qsizetype n) {
    while (i + 8 <= n) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        // One of these eight bytes is high; the byte loop below finds which, so the result is its
        // exact index, or n when there is none.
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// Returns false so that a caller can report and give up in one statement; error may be null.
bool fail(QString* error, const char* charset, qsizetype at) {
    if (error) {
        *error = QStringLiteral("Response body is not valid %1 (byte %2)")
                     .arg(QLatin1StringView(charset))
                     .arg(at);
    }
    return false;
}

}  // namespace

std::optional<Charset> charsetByName(QByteArrayView name) {
    QByteArrayView v = trimmed(name);
    // The size test keeps a lone quote, which is both front and back, from being sliced to a
    // negative length.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = trimmed(v.sliced(1, v.size() - 2));
    for (const Alias& alias : kAliases) {
        if (v.compare(QByteArrayView(alias.name), Qt::CaseInsensitive) == 0) return alias.charset;
    }
    return std::nullopt;
}

// For text/html; charset="UTF-8" the loop cuts out the parameter, compares the trimmed part before
// "=" and passes the quoted rest to charsetByName(). Without a charset parameter application/json
// counts as UTF-8 and any other type, an empty one included, as ISO-8859-1.
Charset charsetFor(QByteArrayView contentType) {
    QByteArrayView rest = contentType;
    qsizetype semi = rest.indexOf(';');
    const QByteArrayView mediaType = trimmed(semi < 0 ? rest : rest.first(semi));
    while (semi >= 0) {
        rest = rest.sliced(semi + 1);
        semi = rest.indexOf(';');
        const QByteArrayView param = semi < 0 ? rest : rest.first(semi);
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || trimmed(param.first(eq)).compare("charset", Qt::CaseInsensitive) != 0) {
            continue;
        }
        // The first charset parameter decides; an unknown one falls back to ISO-8859-1.
        return charsetByName(param.sliced(eq + 1)).value_or(Charset::Latin1);
    }
    if (mediaType.compare("application/json", Qt::CaseInsensitive) == 0) return Charset::Utf8;
    return Charset::Latin1;
}

// Callers take a negative result as valid and any other as the offset to report.
qsizetype firstInvalidUtf8(QByteArrayView bytes) {
    Utf8Validator validator;
    validator.feed(bytes);
    validator.finish();
    return validator.firstInvalid();
}

bool toUtf8(const QByteArray& bytes, Charset charset, QByteArray* out, QString* error) {
    switch (charset) {
        case Charset::Utf8: {
            const qsizetype bad = firstInvalidUtf8(bytes);
            if (bad >= 0) return fail(error, "UTF-8", bad);
            *out = bytes;
            return true;
        }
        case Charset::Ascii: {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
            const qsizetype end = skipAscii(p, 0, bytes.size());
            if (end < bytes.size()) return fail(error, "US-ASCII", end);
            *out = bytes;
            return true;
        }
        case Charset::Latin1: {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
            const qsizetype n = bytes.size();
            // Each byte from 0x80 up takes two bytes in UTF-8, so counting them first gives the
            // exact size: "caf" followed by 0xE9 is 4 bytes in and 5 out. The writes through q
            // below have no bounds check and depend on this count.
            qsizetype high = 0;
            for (qsizetype i = skipAscii(p, 0, n); i < n; i = skipAscii(p, i + 1, n)) ++high;
            if (high == 0) {
                *out = bytes;
                return true;
            }
            QByteArray utf8(n + high, Qt::Uninitialized);
            char* q = utf8.data();
            for (qsizetype i = 0; i < n; ++i) {
                const unsigned char b = p[i];
                // 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
                if (b < 0x80) {
                    *q++ = char(b);
                } else {
                    *q++ = char(0xC0 | (b >> 6));
                    *q++ = char(0x80 | (b & 0x3F));
                }
            }
            *out = std::move(utf8);
            return true;
        }
    }
    return false;
}

// The validator must have been fed exactly these bytes: its offsets are taken as the verdict, and
// only the sizes are compared, in builds with assertions on.
bool toUtf8(const QByteArray& bytes, Charset charset, const Utf8Validator& seen, QByteArray* out,
            QString* error) {
    Q_ASSERT(seen.size() == bytes.size());
    switch (charset) {
        case Charset::Utf8:
            if (seen.firstInvalid() >= 0) return fail(error, "UTF-8", seen.firstInvalid());
            *out = bytes;
            return true;
        case Charset::Ascii:
            if (seen.firstNonAscii() >= 0) return fail(error, "US-ASCII", seen.firstNonAscii());
            *out = bytes;
            return true;
        case Charset::Latin1:
            if (seen.firstNonAscii() < 0) {
                *out = bytes;
                return true;
            }
            return toUtf8(bytes, charset, out, error);  // the high bytes need converting
    }
    return false;
}

}  // namespace text_decoding
