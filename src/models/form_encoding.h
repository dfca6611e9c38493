#pragma once

#include "models/ordered_map.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The form encoding of query strings and urlencoded bodies (application/x-www-form-
// urlencoded): the one rule shared by what the program sends, what it reads from curl's
// --data-urlencode and what it writes into exported collections.
namespace form_encoding {

// Letters, digits and "-._~" as they are, a space as "+", every other byte as "%XX".
[[nodiscard]] QByteArray component(const QByteArray& bytes);

using Fields = QList<QPair<QByteArray, QByteArray>>;

// "+" is a space and "%XX" a byte; a "%" without two hex digits stands for itself. A name
// that occurs again keeps its first place and takes the later value. Bytes stay bytes, so
// percent-encoded text that is not UTF-8 still round-trips.
[[nodiscard]] Fields decode(QByteArrayView text);
// name=value pairs joined by "&", each side encoded by component().
[[nodiscard]] QByteArray encode(const Fields& fields);
// Sets `name` in place when present, else appends it.
void set(Fields& fields, const QByteArray& name, const QByteArray& value);

// The fields of `body` when encoding them gives `body` back byte for byte (each name once
// and not empty, UTF-8 text, the encoding's own spelling); nullopt otherwise. An empty
// body has none.
[[nodiscard]] std::optional<OrderedMap> fieldsOf(const QString& body);

}  // namespace form_encoding
