#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// HTTP methods: the ones the editor offers and the rule for any other the user types.
namespace http_method {

// GET, POST, PUT, DELETE, PATCH, HEAD, OPTIONS: in the order the selector lists them.
[[nodiscard]] const QStringList& offered();

// An HTTP token (RFC 9110): one or more letters, digits and !#$%&'*+-.^_`|~. Methods are
// case-sensitive, so "get" is a method of its own, not GET.
[[nodiscard]] bool isToken(QStringView text);

// What a user reads when a typed method is refused.
[[nodiscard]] QString refusal(const QString& typed);

}  // namespace http_method
