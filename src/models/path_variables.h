#pragma once

#include "models/ordered_map.h"

#include <QString>
#include <QStringList>

// ":name" segments of a URL's path, as collections of other tools write them
// ("/users/:id/posts/:postId"), and their values put into the path when sent.
namespace path_variables {

// The names of the path's ":name" segments (without the colon), each once, in order. Only
// the path counts: the authority (":8080", "[::1]") and the query and fragment do not. A
// URL without a scheme ("{{base}}/users/:id", "localhost:3000/a/:b") has its path from the
// first "/".
[[nodiscard]] QStringList names(const QString& url);

// `url` with each ":name" segment whose value in `values` is not empty replaced by the
// value, percent-encoded so that it stays one segment ("/", "?", "#" and "%" included).
// A segment without a value stays as typed and its ":name" is appended to `*unresolved`
// (once) when given. A URL without such segments is returned as it is.
[[nodiscard]] QString substitute(const QString& url, const OrderedMap& values,
                                 QStringList* unresolved = nullptr);

}  // namespace path_variables
