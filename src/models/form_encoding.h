#pragma once

#include <QByteArray>

// The form encoding of query strings and urlencoded bodies (application/x-www-form-
// urlencoded): the one rule shared by what the program sends, what it reads from curl's
// --data-urlencode and what it writes into exported collections.
namespace form_encoding {

// Letters, digits and "-._~" as they are, a space as "+", every other byte as "%XX".
[[nodiscard]] QByteArray component(const QByteArray& bytes);

}  // namespace form_encoding
