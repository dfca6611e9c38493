/*
 * Builds an ordered_json document from parser events instead of through the library's own parse.
 * The parser calls Builder, which keeps a stack of the containers still open and a pointer to the
 * member whose value is due. Members are appended without checking for duplicates, and each object
 * is checked once, when it ends.
 */
#include "models/json_linear_parse.h"

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace json_linear_parse {

namespace {

using Json = nlohmann::ordered_json;
// ordered_json's object is a vector of members: appended to directly, with no look-up.
using Members = std::vector<std::pair<const std::string, Json>>;

// The cast works because ordered_json's object type derives from this vector. Appending through
// the base skips the key search that the derived emplace does.
Members& members(Json& object) {
    return static_cast<Members&>(object.get_ref<Json::object_t&>());
}

// A repeated key: its first place, its last value, as the look-up would have left it.
void mergeRepeatedKeys(Json& object) {
    Members& list = members(object);
    // The views point at the keys inside list, so list must not grow or shrink while they are in
    // use.
    std::unordered_map<std::string_view, std::size_t> placeOf;
    placeOf.reserve(list.size());
    bool repeated = false;
    for (std::size_t i = 0; i < list.size() && !repeated; ++i)
        repeated = !placeOf.emplace(list[i].first, i).second;
    // The usual object has distinct keys and is left as it is, with no second copy built.
    if (!repeated) return;
    Json merged = Json::object();
    Members& out = members(merged);
    std::unordered_map<std::string, std::size_t> outPlace;
    // With {"a":1,"b":2,"a":3}, the third member finds "a" at place 0 and overwrites 1 there,
    // giving {"a":3,"b":2}.
    for (auto& [key, value] : list) {
        const auto [it, added] = outPlace.emplace(key, out.size());
        if (added)
            out.emplace_back(key, std::move(value));
        else
            out[it->second].second = std::move(value);
    }
    // Assigning into the same Json keeps its address, which the parent container owns.
    object = std::move(merged);
}

class Builder final : public nlohmann::json_sax<Json> {
public:
    Json root;

    bool null() override { return _put(Json(nullptr)); }
    bool boolean(bool v) override { return _put(Json(v)); }
    bool number_integer(number_integer_t v) override { return _put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return _put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return _put(Json(v)); }
    bool string(string_t& v) override { return _put(Json(std::move(v))); }
    bool binary(binary_t& v) override { return _put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override {
        Json* made = _place(Json::object());
        _stack.push_back(made);
        return true;
    }
    bool key(string_t& k) override {
        Members& list = members(*_stack.back());
        // The null is a placeholder until the value event arrives. The pointer taken next holds
        // until this object gets its next key, which sets it anew.
        list.emplace_back(std::move(k), nullptr);
        _member = &list.back().second;
        return true;
    }
    bool end_object() override {
        // Merging comes before the pop, while the finished object is still on top of the stack.
        mergeRepeatedKeys(*_stack.back());
        _stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        Json* made = _place(Json::array());
        _stack.push_back(made);
        return true;
    }
    bool end_array() override {
        _stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // False stops the parser and makes sax_parse return false.
        return false;
    }

private:
    // Where a value goes: the root, the array being read, or the member just named. A
    // container's own address stays valid while it is read: its parent grows only after
    // it ends.
    Json* _place(Json value) {
        if (_stack.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& top = *_stack.back();
        if (top.is_array()) {
            top.get_ref<Json::array_t&>().push_back(std::move(value));
            return &top.get_ref<Json::array_t&>().back();
        }
        *_member = std::move(value);
        return _member;
    }
    bool _put(Json value) {
        _place(std::move(value));
        return true;
    }

    std::vector<Json*> _stack;
    Json* _member = nullptr;
};

}  // namespace

std::optional<Json> parse(const char* begin, const char* end) {
    Builder builder;
    // Text left over after the first complete value also counts as a failure. A half-built root is
    // dropped with the builder.
    if (!Json::sax_parse(begin, end, &builder)) return std::nullopt;
    return std::move(builder.root);
}

}  // namespace json_linear_parse
