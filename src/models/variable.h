#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

class SecretSealer;

// One variable of an environment or of the global set: `{{name}}` in a request stands for
// `value` when the request is sent. A secret's value is stored sealed, like a password.
struct Variable {
    QString name;
    QString value;
    bool secret = false;
    bool enabled = true;
    // The stored (sealed) value of a secret this run could not open (the key is missing or
    // another one). Written back as it was read, never sent or shown; a value the user
    // enters replaces it.
    std::optional<QString> lockedValue;

    // {"name", "value", "secret", "enabled"}, a secret's value sealed by `sealer`.
    [[nodiscard]] nlohmann::ordered_json toJson(const SecretSealer& sealer) const;
    // Throws JsonReadError naming the offending key under `path`.
    static Variable fromJson(const nlohmann::ordered_json& json, const SecretSealer& sealer,
                             const QString& path = {});

    bool operator==(const Variable& other) const = default;
};
