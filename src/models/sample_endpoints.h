#pragma once

#include "models/request_model.h"

#include <QString>

// The public endpoints that serve as ready-made requests. Hosts are fixed settings of
// the program; scheme, path and query are part of each endpoint.
namespace samples {

enum class Endpoint { postsItem, posts, product, catFact, cryptoPrice, weather, ipGeolocation };

inline constexpr char16_t kJsonPlaceholderHost[] = u"jsonplaceholder.typicode.com";
inline constexpr char16_t kDummyJsonHost[] = u"dummyjson.com";
inline constexpr char16_t kCatFactHost[] = u"catfact.ninja";
inline constexpr char16_t kCoinGeckoHost[] = u"api.coingecko.com";
inline constexpr char16_t kOpenMeteoHost[] = u"api.open-meteo.com";
inline constexpr char16_t kIpGeolocationHost[] = u"ip-api.com";

[[nodiscard]] QString url(Endpoint endpoint);
[[nodiscard]] inline QString catFactHost() {
    return QStringView(kCatFactHost).toString();
}

// A GET (or, for `posts`, POST with `body`) request for the endpoint, as the menus and
// quick samples load it: empty maps, JSON content type, no auth, no name.
[[nodiscard]] RequestModel request(Endpoint endpoint, const QString& method = QStringLiteral("GET"),
                                   std::optional<QString> body = std::nullopt);

// The five-line JSON bodies of the two create-post samples (they differ on purpose).
[[nodiscard]] QString seededPostBody();  // "Brindlewick Test" / "API Client Verification"
[[nodiscard]] QString menuPostBody();    // "Brindlewick API Test" / "Testing fast API request"

}  // namespace samples
