/*
 * Stores one recorded exchange as JSON and reads it back. The request is delegated to RequestModel
 * with the same sealer and an extended path, so errors inside it are reported with their full
 * place. The id, request and timestamp must be present and well formed; only the response status
 * may be absent.
 */
#include "models/history_item.h"

#include "models/json_read_error.h"

#include <nlohmann/json.hpp>

#include <limits>

using Json = nlohmann::ordered_json;
using json_read::toStd;

Json HistoryItem::toJson(const SecretSealer& sealer) const {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["request"] = request.toJson(sealer);
    j["timestamp"] = toStd(timestamp.toIsoString());
    j["responseStatus"] = responseStatus ? Json(*responseStatus) : Json(nullptr);
    return j;
}

HistoryItem HistoryItem::fromJson(const Json& json, const SecretSealer& sealer,
                                  const QString& path) {
    json_read::requireObject(json, path);
    HistoryItem h;
    h.id = json_read::string(json, "id", path);
    auto req = json.find("request");
    if (req == json.end() || !req->is_object())
        throw JsonReadError(json_read::join(path, QStringLiteral("request")),
                            QStringLiteral("expected an object"));
    h.request =
        RequestModel::fromJson(*req, sealer, json_read::join(path, QStringLiteral("request")));
    const QString stamp = json_read::string(json, "timestamp", path);
    auto parsed = Timestamp::parseIso(stamp);
    if (!parsed)
        throw JsonReadError(json_read::join(path, QStringLiteral("timestamp")),
                            QStringLiteral("expected an ISO 8601 date and time"));
    h.timestamp = *parsed;
    auto status = json.find("responseStatus");
    if (status != json.end() && !status->is_null()) {
        bool fits = false;
        // Order matters: is_number_integer is also true for unsigned numbers, and
        // 18446744073709551615 read as int64 would turn into -1 and pass. With this order 200
        // fits, 3000000000 is refused by the first test, and 200.0 is a float that enters neither
        // branch.
        if (status->is_number_unsigned())
            fits = status->get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<int>::max()};
        else if (status->is_number_integer())
            fits = status->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                   status->get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!fits)
            throw JsonReadError(json_read::join(path, QStringLiteral("responseStatus")),
                                QStringLiteral("expected an integer"));
        // The range check above makes this narrowing lossless.
        h.responseStatus = static_cast<int>(status->get<std::int64_t>());
    }
    return h;
}
