/*
 * Turns a variable into its stored JSON object and back, sealing a secret's value on the way out
 * and opening it on the way in. Sealed text that does not open is carried in lockedValue, so
 * loading and storing again writes it back unchanged.
 */
#include "models/variable.h"

#include "models/json_read_error.h"
#include "models/secret_sealer.h"

#include <nlohmann/json.hpp>

using json_read::toStd;
using Json = nlohmann::ordered_json;

namespace {

// A missing key and an explicit null both give `fallback`; a value of another type, such as "yes"
// or 1, throws with the key joined to `path`.
bool optBool(const Json& obj, const char* key, bool fallback, const QString& path) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (!it->is_boolean())
        throw JsonReadError(json_read::join(path, QString::fromLatin1(key)),
                            QStringLiteral("expected true or false"));
    return it->get<bool>();
}

}  // namespace

Json Variable::toJson(const SecretSealer& sealer) const {
    Json j = Json::object();
    j["name"] = toStd(name);
    // lockedValue is tested before sealing because fromJson leaves `value` empty beside it;
    // sealing that empty text would overwrite the stored secret.
    if (!secret)
        j["value"] = toStd(value);
    else if (lockedValue)
        j["value"] = toStd(*lockedValue);
    else
        j["value"] = toStd(sealer.seal(value));
    j["secret"] = secret;
    j["enabled"] = enabled;
    return j;
}

Variable Variable::fromJson(const Json& json, const SecretSealer& sealer, const QString& path) {
    json_read::requireObject(json, path);
    Variable v;
    v.name = json_read::string(json, "name", path);
    v.secret = optBool(json, "secret", false, path);
    v.enabled = optBool(json, "enabled", true, path);
    const QString stored = json_read::optString(json, "value", path).value_or(QString());
    if (v.secret) {
        // A value stored in clear (written by hand) is taken as it is and sealed next time.
        if (std::optional<QString> opened = sealer.open(stored))
            v.value = std::move(*opened);
        else
            v.lockedValue = stored;
    } else {
        v.value = stored;
    }
    return v;
}
