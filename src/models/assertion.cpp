/*
 * Holds the known source and operator codes with their display names, and converts assertions to
 * and from JSON. Writing leaves out values that reading restores by default, so `toJson` and
 * `fromJson` must change together. Reading carries a path along, so that an error names the
 * element it came from.
 */
#include "models/assertion.h"

#include "models/json_read_error.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
using json_read::toStd;
using namespace Qt::StringLiterals;

const QStringList& Assertion::sources() {
    // Matched by position with `sourceNames`: index 2 is "json" here and "JSON Body" there.
    // Entries must be added or moved in both lists.
    static const QStringList list{u"status"_s, u"header"_s, u"json"_s,
                                  u"body"_s,   u"time"_s,   u"size"_s};
    return list;
}

const QStringList& Assertion::sourceNames() {
    static const QStringList list{u"Status Code"_s, u"Header"_s,        u"JSON Body"_s,
                                  u"Body Text"_s,   u"Response Time"_s, u"Response Size"_s};
    return list;
}

const QStringList& Assertion::operators() {
    // Runs parallel to `operatorNames` in the same way.
    static const QStringList list{u"equals"_s,   u"notEquals"_s,   u"contains"_s, u"matches"_s,
                                  u"lessThan"_s, u"greaterThan"_s, u"exists"_s};
    return list;
}

const QStringList& Assertion::operatorNames() {
    static const QStringList list{u"equals"_s,    u"not equals"_s,   u"contains"_s, u"matches"_s,
                                  u"less than"_s, u"greater than"_s, u"exists"_s};
    return list;
}

Json Assertion::toJson() const {
    Json j = Json::object();
    // Written only when off; an absent key leaves the member's default, so the round trip relies
    // on a new `Assertion` being enabled.
    if (!enabled) j["enabled"] = false;
    j["source"] = toStd(source);
    if (!property.isEmpty()) j["property"] = toStd(property);
    j["op"] = toStd(op);
    j["expected"] = toStd(expected);
    return j;
}

Assertion Assertion::fromJson(const Json& json, const QString& path) {
    json_read::requireObject(json, path);
    Assertion a;
    // Null counts as absent, but 0 or "true" is an error.
    if (auto e = json.find("enabled"); e != json.end() && !e->is_null()) {
        if (!e->is_boolean())
            throw JsonReadError(json_read::join(path, u"enabled"_s), u"expected true or false"_s);
        a.enabled = e->get<bool>();
    }
    // Any text is held for source and operator (a newer program may know more); one this
    // program does not know fails when evaluated, with a message saying so.
    a.source = json_read::optString(json, "source", path).value_or(a.source);
    a.property = json_read::optString(json, "property", path).value_or(QString());
    a.op = json_read::optString(json, "op", path).value_or(a.op);
    a.expected = json_read::optString(json, "expected", path).value_or(QString());
    return a;
}

namespace assertions {

Json toJson(const QList<Assertion>& list) {
    Json array = Json::array();
    for (const Assertion& a : list) array.push_back(a.toJson());
    return array;
}

QList<Assertion> fromJson(const Json& json, const QString& path) {
    if (!json.is_array()) throw JsonReadError(path, u"expected an array"_s);
    QList<Assertion> out;
    // Order is kept, and one bad element throws, so no partial list is returned.
    for (std::size_t i = 0; i < json.size(); ++i)
        out.append(Assertion::fromJson(json[i], json_read::index(path, i)));
    return out;
}

}  // namespace assertions
