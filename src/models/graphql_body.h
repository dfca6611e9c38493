#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// GraphQL over HTTP: the JSON object a query is sent as.
namespace graphql_body {

// Why `variables` is not a JSON object ("line 2, column 5: ..."); empty when it is one, or
// when it is blank (sent as no variables).
[[nodiscard]] QString variablesError(const QString& variables);

// {"query": ..., "variables": {...}, "operationName": ...}: variables only when not blank,
// the operation name only when not empty. Null with `*error` set when the variables are
// not a JSON object.
[[nodiscard]] std::optional<QByteArray> encode(const QString& query, const QString& variables,
                                               const QString& operationName, QString* error);

}  // namespace graphql_body
