#pragma once

#include <nlohmann/json.hpp>

#include <optional>

namespace json_linear_parse {

// The same document nlohmann::ordered_json::parse gives (members in file order, a repeated
// key keeping its first place and its last value), in time linear in the members of each
// object: ordered_json looks every new key up in the keys before it, so a stored request
// with 20,000 headers took 0.4 s to read at every start. Nullopt when the text is not JSON.
[[nodiscard]] std::optional<nlohmann::ordered_json> parse(const char* begin, const char* end);

}  // namespace json_linear_parse
