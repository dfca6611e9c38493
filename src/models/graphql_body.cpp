/*
 * Builds the JSON body of a GraphQL request and explains faulty variables. Both public functions
 * go through parse, which returns null for blank text as well as for bad text; the error text
 * tells the two apart, so encode tests that and not the null.
 */
#include "models/graphql_body.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace graphql_body {

namespace {

// Parses `variables`; null for blank text. Throws parse_error, or sets `*notObject`.
std::optional<Json> parse(const QString& variables, QString* error) {
    if (variables.trimmed().isEmpty()) return std::nullopt;
    const QByteArray bytes = variables.toUtf8();
    try {
        Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd());
        if (!parsed.is_object()) {
            *error = u"Variables must be a JSON object, as {\"id\": 1}"_s;
            return std::nullopt;
        }
        return parsed;
    } catch (const Json::parse_error& e) {
        // The byte where it went wrong, as the line and column a person counts.
        const qsizetype at = qBound<qsizetype>(0, qsizetype(e.byte) - 1, bytes.size());
        const QByteArrayView before(bytes.constData(), at);
        const qsizetype line = before.count('\n') + 1;
        // On the first line lastIndexOf gives -1, so the line starts at 0.
        const qsizetype lineStart = before.lastIndexOf('\n') + 1;
        // Decoding first counts characters and not UTF-8 bytes: after {"é": the offset is 6 bytes
        // but 5 characters, so the column is 6.
        const qsizetype column =
            QString::fromUtf8(bytes.constData() + lineStart, at - lineStart).size() + 1;
        *error = u"Variables are not valid JSON (line %1, column %2)"_s.arg(line).arg(column);
        return std::nullopt;
    }
}

}  // namespace

QString variablesError(const QString& variables) {
    QString error;
    (void)parse(variables, &error);
    return error;
}

std::optional<QByteArray> encode(const QString& query, const QString& variables,
                                 const QString& operationName, QString* error) {
    // Parsing into a local leaves the caller's `*error` untouched on success.
    QString problem;
    std::optional<Json> vars = parse(variables, &problem);
    if (!problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
    }
    Json body = Json::object();
    body["query"] = query.toStdString();
    if (vars) body["variables"] = std::move(*vars);
    if (!operationName.isEmpty()) body["operationName"] = operationName.toStdString();
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw. The
    // indent of -1 gives compact text.
    const std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace graphql_body
