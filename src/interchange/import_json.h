#pragma once

// Reading the untrusted JSON trees of other tools' files: every accessor takes any value
// (a missing key, a number where text was expected) and gives an empty answer instead of
// throwing. Included by the importers' .cpp files only.
#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace import_json {

using Json = nlohmann::ordered_json;

[[nodiscard]] inline QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The member, or null when absent, null, or `obj` is no object.
[[nodiscard]] inline const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// The member as text when it is a string (numbers and booleans as JSON writes them).
[[nodiscard]] inline std::optional<QString> textOf(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return qs(v->get_ref<const std::string&>());
    if (v->is_number() || v->is_boolean()) return qs(v->dump());
    return std::nullopt;
}

[[nodiscard]] inline QString text(const Json& obj, const char* key, const QString& fallback = {}) {
    return textOf(obj, key).value_or(fallback);
}

[[nodiscard]] inline bool flag(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

// A JSON value as a variable's text: strings as they are, anything else as JSON.
[[nodiscard]] inline QString valueText(const Json& v) {
    if (v.is_string()) return qs(v.get_ref<const std::string&>());
    if (v.is_null()) return {};
    return qs(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace import_json
