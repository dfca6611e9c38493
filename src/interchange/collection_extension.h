#pragma once

#include "models/ordered_map.h"

#include <QByteArray>
#include <QString>

// What a Postman collection cannot say about a request of this program (the URL as typed
// apart from its parameters, the body's declared content type, auth fields kept while
// another auth type is chosen, a folder's fold state) travels in one extra member of each
// item, under this key. Other programs ignore it; reading a collection back uses it only
// where the standard members still agree with it, so an edited file wins.
namespace collection_extension {

inline constexpr char kKey[] = "brindlewick";

// The URL Postman shows and sends for a typed URL and its parameters: the pairs appended
// form-encoded. Export writes it as url.raw; import recognises its own export by it.
[[nodiscard]] QString rawUrl(const QString& url, const OrderedMap& params);

// application/x-www-form-urlencoded, as this program sends query parameters.
[[nodiscard]] QByteArray formEncode(const OrderedMap& pairs);

}  // namespace collection_extension
