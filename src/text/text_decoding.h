#pragma once

// Turning a response body into UTF-8 by the charset its Content-Type names. Only three
// encodings are known; that is all the program promises, and a short explicit table
// behaves the same on every platform (no ICU or iconv aliases that differ by machine).
//
//   "text/html; charset=UTF-8"  -> Utf8      "application/json"         -> Utf8
//   "text/plain; charset=latin1" -> Latin1   "text/plain" / no header   -> Latin1
//   "text/plain; charset=ascii" -> Ascii     "text/plain; charset=koi8-r" -> Latin1
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class Utf8Validator;

namespace text_decoding {

enum class Charset { Utf8, Latin1, Ascii };

// The encoding named by a charset label (IANA names and their common aliases, compared
// without regard to case, surrounding spaces and quotes); nullopt when unknown.
[[nodiscard]] std::optional<Charset> charsetByName(QByteArrayView name);

// The encoding of a body by its Content-Type header value (empty when there was none):
// the known charset parameter; else UTF-8 for "application/json"; else ISO-8859-1.
[[nodiscard]] Charset charsetFor(QByteArrayView contentType);

// Decodes `bytes` into UTF-8. A valid UTF-8 body, and an ISO-8859-1 or US-ASCII body that
// is pure ASCII, is handed on as the same shared buffer (no copy). Returns false, with
// `*error` saying where, when a byte is not valid in `charset`.
[[nodiscard]] bool toUtf8(const QByteArray& bytes, Charset charset, QByteArray* out,
                          QString* error);

// As above for bytes that `seen` has already read as they arrived (fed all of them, then
// finished): a valid UTF-8 body, and a pure-ASCII body in the single-byte charsets, is
// handed on without being read again. Same results and error texts as above.
[[nodiscard]] bool toUtf8(const QByteArray& bytes, Charset charset, const Utf8Validator& seen,
                          QByteArray* out, QString* error);

// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and code points
// above U+10FFFF included), or -1 when all of it is valid.
[[nodiscard]] qsizetype firstInvalidUtf8(QByteArrayView bytes);

}  // namespace text_decoding
