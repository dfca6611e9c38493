#include "models/request_options.h"

#include "models/json_read_error.h"
#include "models/url_userinfo.h"

#include <nlohmann/json.hpp>

using json_read::toStd;
using Json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

Json RequestOptions::toJson() const {
    Json j = Json::object();
    if (httpVersion) j["httpVersion"] = toStd(*httpVersion);
    if (followRedirects) j["followRedirects"] = *followRedirects;
    if (maxRedirects) j["maxRedirects"] = *maxRedirects;
    if (keepMethodOnRedirect) j["keepMethodOnRedirect"] = *keepMethodOnRedirect;
    if (sendAuthAfterRedirect) j["sendAuthAfterRedirect"] = true;
    if (!verifyTls) j["verifyTls"] = false;
    if (newConnection) j["newConnection"] = true;
    if (!sendCookies) j["sendCookies"] = false;
    if (proxy) j["proxy"] = toStd(*proxy);
    if (!proxyUrl.isEmpty()) j["proxyUrl"] = toStd(url_userinfo::withoutPassword(proxyUrl));
    if (!proxyBypass.isEmpty()) j["proxyBypass"] = toStd(proxyBypass);
    return j;
}

namespace {

std::optional<bool> optBool(const Json& obj, const char* key, const QString& path) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (!it->is_boolean())
        throw JsonReadError(json_read::join(path, QString::fromLatin1(key)),
                            u"expected true or false"_s);
    return it->get<bool>();
}

}  // namespace

RequestOptions RequestOptions::fromJson(const Json& json, const QString& path) {
    json_read::requireObject(json, path);
    RequestOptions o;
    if (auto version = json_read::optString(json, "httpVersion", path)) {
        // A value a later version may add reads as the default rather than failing the
        // whole request.
        if (http_versions::isKnown(*version)) o.httpVersion = *version;
    }
    o.followRedirects = optBool(json, "followRedirects", path);
    if (auto it = json.find("maxRedirects"); it != json.end() && !it->is_null()) {
        if (!it->is_number_integer())
            throw JsonReadError(json_read::join(path, u"maxRedirects"_s), u"expected an integer"_s);
        o.maxRedirects = int(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0,
                                                      ExchangeDefaults::kMaxRedirectsLimit));
    }
    o.keepMethodOnRedirect = optBool(json, "keepMethodOnRedirect", path);
    o.sendAuthAfterRedirect = optBool(json, "sendAuthAfterRedirect", path).value_or(false);
    o.verifyTls = optBool(json, "verifyTls", path).value_or(true);
    o.newConnection = optBool(json, "newConnection", path).value_or(false);
    o.sendCookies = optBool(json, "sendCookies", path).value_or(true);
    if (auto proxy = json_read::optString(json, "proxy", path);
        proxy && (*proxy == u"none" || *proxy == u"url"))
        o.proxy = *proxy;
    o.proxyUrl = json_read::optString(json, "proxyUrl", path).value_or(QString());
    o.proxyBypass = json_read::optString(json, "proxyBypass", path).value_or(QString());
    return o;
}

namespace http_versions {

const Choice (&choices())[4] {
    static const Choice all[4] = {{u"auto"_s, u"Automatic"_s},
                                  {u"1.1"_s, u"HTTP/1.1"_s},
                                  {u"2"_s, u"HTTP/2 (prior knowledge)"_s},
                                  {u"1.0"_s, u"HTTP/1.0"_s}};
    return all;
}

bool isKnown(const QString& value) {
    for (const Choice& c : choices())
        if (c.value == value) return true;
    return false;
}

}  // namespace http_versions
