#pragma once

#include "models/variable.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Postman environment and globals files:
//   {"id", "name", "values": [{"key", "value", "type": "default"|"secret", "enabled"}],
//    "_postman_variable_scope": "environment"|"globals", ...}
// read into one set of variables, and an environment written as such a file.
//
// The text is untrusted: any bytes give variables or an error, never a crash or a hang;
// texts over kMaxBytes are refused.
struct PostmanEnvironmentImport {
    QString name;
    QList<Variable> variables;
    bool globals = false;  // a globals file: its variables are global ones
    QStringList notes;
    QString error;
};

namespace postman_environment {

constexpr qsizetype kMaxBytes = 50 * 1024 * 1024;

[[nodiscard]] PostmanEnvironmentImport parse(const QByteArray& text);
[[nodiscard]] PostmanEnvironmentImport fromTree(const nlohmann::ordered_json& tree);
// The tree is a Postman environment or globals file.
[[nodiscard]] bool isEnvironment(const nlohmann::ordered_json& tree);
[[nodiscard]] bool isGlobals(const nlohmann::ordered_json& tree);

// The file for an environment named `name` (with `globals`, a globals file). A secret's
// value is written only with `includeSecrets`; otherwise "<secret>" stands in (and the
// variable stays a secret).
[[nodiscard]] QByteArray write(const QString& name, const QList<Variable>& variables,
                               bool includeSecrets, bool globals = false);

// What a secret's value is written as without `includeSecrets`.
inline constexpr char kSecretPlaceholder[] = "<secret>";

}  // namespace postman_environment
