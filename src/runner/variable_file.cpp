/*
 * Turns the bytes of a JSON variable file into a name and a list of variables. read() loads the
 * file and hands its content to parse(), which checks the structure. Failures are reported through
 * the result's error text, so callers test that first.
 */
#include "runner/variable_file.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>

namespace variable_file {

namespace {

using Json = nlohmann::ordered_json;

// Strings come back without quotes, null as an empty string, and other values as compact JSON: 42
// gives "42", true gives "true".
QString text(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return {};
    return QString::fromStdString(value.dump());
}

}  // namespace

VariableFile parse(const QByteArray& bytes) {
    VariableFile out;
    if (bytes.size() > kMaxBytes) {
        out.error = QStringLiteral("The file is larger than 50 MB");
        return out;
    }
    // With exceptions off, malformed input yields a discarded value, which the next check catches.
    const Json doc = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        out.error = QStringLiteral("The file is not a JSON object");
        return out;
    }
    if (const auto name = doc.find("name"); name != doc.end() && name->is_string()) {
        out.name = text(*name);
    }
    const auto values = doc.find("values");
    if (values == doc.end() || !values->is_array()) {
        out.error = QStringLiteral("The file has no \"values\" array of variables");
        return out;
    }
    // Counts from 1, so a bad first entry is reported as "Variable 1".
    int index = 0;
    for (const Json& v : *values) {
        ++index;
        const auto key = v.is_object() ? v.find("key") : v.end();
        if (!v.is_object() || key == v.end() || !key->is_string()) {
            out.error = QStringLiteral("Variable %1 has no \"key\"").arg(index);
            // One bad entry rejects the whole list, though a name already read stays.
            out.variables.clear();
            return out;
        }
        Variable variable{.name = text(*key)};
        if (const auto value = v.find("value"); value != v.end()) variable.value = text(*value);
        // A non-boolean such as "false" in quotes is ignored, leaving the field's default.
        if (const auto enabled = v.find("enabled"); enabled != v.end() && enabled->is_boolean()) {
            variable.enabled = enabled->get<bool>();
        }
        if (const auto type = v.find("type"); type != v.end() && type->is_string()) {
            variable.secret = type->get<std::string>() == "secret";
        }
        out.variables.append(variable);
    }
    return out;
}

VariableFile read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return VariableFile{
            .name = {},
            .variables = {},
            .error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString())};
    }
    // The extra byte lets parse() detect an oversized file without loading all of it.
    VariableFile out = parse(file.read(kMaxBytes + 1));
    if (!out.error.isEmpty()) out.error = QFileInfo(path).fileName() + u": " + out.error;
    return out;
}

}  // namespace variable_file
