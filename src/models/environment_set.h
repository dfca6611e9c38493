#pragma once

#include "models/variable.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

class SecretSealer;

// A named set of variables ("local", "staging", "production").
struct Environment {
    QString id;
    QString name;
    QList<Variable> variables;

    bool operator==(const Environment& other) const = default;
};

// Everything stored under "environments": the global variables, the named environments
// and which one (at most one) is active. An active environment's variable wins over a
// global one of the same name.
//
// Stored form:
//   {"activeEnvironmentId": <id or null>, "globals": [<variable>...],
//    "environments": [{"id", "name", "variables": [<variable>...]}]}
struct EnvironmentSet {
    std::optional<QString> activeEnvironmentId;
    QList<Variable> globals;
    QList<Environment> environments;

    // The active environment, or null (none chosen, or its id names none).
    [[nodiscard]] const Environment* active() const;
    [[nodiscard]] const Environment* find(const QString& id) const;
    // True when any secret's stored value could not be opened (it is kept sealed).
    [[nodiscard]] bool hasLockedValues() const;

    [[nodiscard]] nlohmann::ordered_json toJson(const SecretSealer& sealer) const;
    // Throws JsonReadError naming the offending place; a read fails as a whole.
    static EnvironmentSet fromJson(const nlohmann::ordered_json& json, const SecretSealer& sealer);

    bool operator==(const EnvironmentSet& other) const = default;
};
