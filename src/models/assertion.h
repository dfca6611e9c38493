#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>
#include <QStringList>

// One row of a request's "Assertions" table: a check of the response that needs no script.
// `source` says what is read ("status", "header" named by `property`, "json" at the path
// `property`, "body", "time" in milliseconds, "size" in bytes), `op` how it is compared
// with `expected` (which may hold {{variables}}, resolved when the request is sent).
struct Assertion {
    bool enabled = true;
    QString source = QStringLiteral("status");
    QString property;
    QString op = QStringLiteral("equals");
    QString expected;

    // The sources and operators in the order the table offers them, with their shown names.
    static const QStringList& sources();      // "status", "header", "json", "body", "time", "size"
    static const QStringList& sourceNames();  // "Status Code", "Header", "JSON Body", …
    static const QStringList& operators();    // "equals", "notEquals", "contains", …
    static const QStringList& operatorNames();  // "equals", "not equals", "contains", …

    // {"enabled", "source", "property", "op", "expected"}; `enabled` and `property` only
    // when they differ from their default.
    [[nodiscard]] nlohmann::ordered_json toJson() const;
    // Throws JsonReadError naming the offending key under `path`.
    static Assertion fromJson(const nlohmann::ordered_json& json, const QString& path = {});

    bool operator==(const Assertion& other) const = default;
};

// A list of assertions in stored form: an array of toJson objects.
namespace assertions {
[[nodiscard]] nlohmann::ordered_json toJson(const QList<Assertion>& list);
[[nodiscard]] QList<Assertion> fromJson(const nlohmann::ordered_json& json, const QString& path);
}  // namespace assertions
