#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <stdexcept>

// A stored record that cannot be read. The message names the place in the document
// ("[3].request.headers.Accept: expected a string") so the loader can report it; it
// never quotes stored values, which may hold secrets.
class JsonReadError final : public std::runtime_error {
public:
    JsonReadError(const QString& path, const QString& problem);
    [[nodiscard]] QString message() const { return QString::fromStdString(what()); }
};

namespace json_read {
using Json = nlohmann::ordered_json;

QString join(const QString& path, const QString& key);
QString index(const QString& path, std::size_t i);
const Json& requireObject(const Json& j, const QString& path);
// Missing key or null -> nullopt; a string -> its text; anything else throws.
std::optional<QString> optString(const Json& obj, const char* key, const QString& path);
QString string(const Json& obj, const char* key, const QString& path);  // required
QString fromStd(const std::string& s);
std::string toStd(const QString& s);
// "<path> “<name>”: <problem>" for a stored entry that cannot be read; the name only when
// the entry has one that is text. Used to name the entries a load leaves out.
QString describeUnreadable(const Json& json, const QString& problem, const QString& path);
}  // namespace json_read
