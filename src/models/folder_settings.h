#pragma once

#include "models/ordered_map.h"
#include "models/request_auth.h"
#include "models/request_model.h"
#include "models/variable.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class SecretSealer;

// What a folder (or the workspace root) gives every request below it: headers, auth,
// scripts run around each of their sends, and collection variables.
struct FolderSettings {
    OrderedMap headers;
    QStringList disabledHeaders;  // keys of `headers` switched off, in map order
    // Only the auth fields count (request_auth). A folder passes its parent's auth on
    // until it is given one of its own; at the root that means no auth.
    RequestModel auth = RequestModel{.authType = request_auth::kInherit};
    QString preRequestScript;
    QString testScript;
    QList<Variable> variables;

    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] bool hasAuth() const { return auth.authType != request_auth::kInherit; }
    // The headers that are sent (rows switched off left out).
    [[nodiscard]] OrderedMap sentHeaders() const;

    // The keys this record adds to a stored folder (or to the workspace's own form), each
    // only when set: "headers" and "disabledHeaders", "auth" (the request form's auth keys,
    // secrets sealed), "preRequestScript", "testScript", "variables" (as environments
    // store theirs).
    static inline const char* const kKeys[] = {"headers",          "disabledHeaders", "auth",
                                               "preRequestScript", "testScript",      "variables"};
    [[nodiscard]] static bool isKey(const std::string& key);
    void writeInto(nlohmann::ordered_json& object, const SecretSealer& sealer) const;
    // Reads those keys of `object` (others are ignored). Throws JsonReadError under `path`.
    static FolderSettings readFrom(const nlohmann::ordered_json& object, const SecretSealer& sealer,
                                   const QString& path = {});

    bool operator==(const FolderSettings& other) const = default;
};

// FolderSettings as every saved entry holds them: most entries have none, so they cost
// one pointer until set (a tree of 100,000 requests, and a stack that reads one thousand
// levels deep, stay as they were). A value: copies share the settings, which never change.
class FolderSettingsValue final {
public:
    FolderSettingsValue() = default;
    // Empty settings hold nothing.
    FolderSettingsValue(FolderSettings settings);  // NOLINT(google-explicit-constructor)

    [[nodiscard]] const FolderSettings& operator*() const;
    [[nodiscard]] const FolderSettings* operator->() const { return &**this; }

    bool operator==(const FolderSettingsValue& other) const { return **this == *other; }

private:
    std::shared_ptr<const FolderSettings> _settings;
};
