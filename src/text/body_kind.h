#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Whether a response body is text to read or bytes to look at. The content type decides
// first; a body whose type says nothing (or says text but holds NUL bytes) is judged by
// its first bytes.
namespace body_kind {

// The media type without parameters, lower-cased: "image/png" of "image/PNG; q=1".
[[nodiscard]] QByteArray mediaType(QByteArrayView contentType);

// text/*, JSON, XML, JavaScript, form data, YAML, TOML, CSV, GraphQL, and every "+json" or
// "+xml" type.
[[nodiscard]] bool isTextualType(QByteArrayView contentType);

// True when the body is better shown as bytes: a type that is not textual, or bytes that
// are not text (a NUL among the first 64 KiB; invalid UTF-8 there, when no type was given).
[[nodiscard]] bool isBinary(QByteArrayView contentType, QByteArrayView raw);

}  // namespace body_kind
