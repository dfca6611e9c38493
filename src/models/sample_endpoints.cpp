/*
 * Builds ready-made requests for the sample endpoints. request() fills a default RequestModel with
 * the address from url(), the method and an optional body; the two body functions supply JSON text
 * that can be passed as that body. Nothing is sent here and no state is kept.
 */
#include "models/sample_endpoints.h"

namespace samples {

QString url(Endpoint endpoint) {
    auto https = [](const char16_t* host, const char* rest) -> QString {
        return QStringLiteral("https://") + QStringView(host).toString() +
               QString::fromLatin1(rest);
    };
    // There is no default branch, so a compiler can warn when a new enumerator is left out. The
    // empty string after the switch is for values outside the enum.
    switch (endpoint) {
        case Endpoint::postsItem:
            return https(kJsonPlaceholderHost, "/posts/1");
        case Endpoint::posts:
            return https(kJsonPlaceholderHost, "/posts");
        case Endpoint::product:
            return https(kDummyJsonHost, "/products/1");
        case Endpoint::catFact:
            return https(kCatFactHost, "/fact");
        case Endpoint::cryptoPrice:
            return https(kCoinGeckoHost,
                         "/api/v3/simple/price?ids=bitcoin,ethereum&vs_currencies=usd");
        case Endpoint::weather:
            return https(kOpenMeteoHost,
                         "/v1/forecast?latitude=3.1390&longitude=101.6869&current_weather=true");
        // This endpoint uses plain http, so it cannot go through the helper above.
        case Endpoint::ipGeolocation:
            return QStringLiteral("http://") + QStringView(kIpGeolocationHost).toString() +
                   QStringLiteral("/json");
    }
    return {};
}

RequestModel request(Endpoint endpoint, const QString& method, std::optional<QString> body) {
    RequestModel r;
    r.url = url(endpoint);
    r.method = method;
    r.body = std::move(body);
    return r;
}

namespace {
// The texts go in without JSON escaping, so they must contain no quotes, backslashes or control
// characters.
QString postBody(const char* title, const char* text) {
    return QStringLiteral("{\n  \"title\": \"") + QString::fromUtf8(title) +
           QStringLiteral("\",\n  \"body\": \"") + QString::fromUtf8(text) +
           QStringLiteral("\",\n  \"userId\": 1\n}");
}
}  // namespace

QString seededPostBody() {
    return postBody("Brindlewick Test", "API Client Verification");
}
QString menuPostBody() {
    return postBody("Brindlewick API Test", "Testing fast API request");
}

}  // namespace samples
