/*
 * Converts the global variables and the named environments to and from JSON, and looks
 * environments up by id. Both directions pass the sealer down to each Variable, which does its own
 * conversion. Reading builds a path as it descends, so that an exception thrown deep inside names
 * its place from the top. The set being read is a local, so a throw leaves no half-read result
 * behind.
 */
#include "models/environment_set.h"

#include "models/json_read_error.h"

#include <nlohmann/json.hpp>

using json_read::toStd;
using Json = nlohmann::ordered_json;

namespace {

Json variablesToJson(const QList<Variable>& variables, const SecretSealer& sealer) {
    Json array = Json::array();
    for (const Variable& v : variables) array.push_back(v.toJson(sealer));
    return array;
}

// A missing key and an explicit null both read as an empty list; any other value that is not an
// array throws.
QList<Variable> variablesFromJson(const Json& obj, const char* key, const SecretSealer& sealer,
                                  const QString& path) {
    QList<Variable> out;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return out;
    const QString here = json_read::join(path, QString::fromLatin1(key));
    if (!it->is_array()) throw JsonReadError(here, QStringLiteral("expected an array"));
    // The index goes into the path, so the first variable of the second environment is reported as
    // environments[1].variables[0].
    for (std::size_t i = 0; i < it->size(); ++i)
        out.append(Variable::fromJson((*it)[i], sealer, json_read::index(here, i)));
    return out;
}

bool anyLocked(const QList<Variable>& variables) {
    for (const Variable& v : variables)
        if (v.lockedValue) return true;
    return false;
}

}  // namespace

// The pointer leads into the environments list, so it must not be kept across a change to that
// list. If two entries share an id, the first wins.
const Environment* EnvironmentSet::find(const QString& id) const {
    for (const Environment& e : environments)
        if (e.id == id) return &e;
    return nullptr;
}

const Environment* EnvironmentSet::active() const {
    return activeEnvironmentId ? find(*activeEnvironmentId) : nullptr;
}

// Looks at every environment, not just the active one.
bool EnvironmentSet::hasLockedValues() const {
    if (anyLocked(globals)) return true;
    for (const Environment& e : environments)
        if (anyLocked(e.variables)) return true;
    return false;
}

Json EnvironmentSet::toJson(const SecretSealer& sealer) const {
    Json j = Json::object();
    j["activeEnvironmentId"] = activeEnvironmentId ? Json(toStd(*activeEnvironmentId)) : Json();
    j["globals"] = variablesToJson(globals, sealer);
    Json list = Json::array();
    for (const Environment& e : environments) {
        Json env = Json::object();
        env["id"] = toStd(e.id);
        env["name"] = toStd(e.name);
        env["variables"] = variablesToJson(e.variables, sealer);
        list.push_back(std::move(env));
    }
    j["environments"] = std::move(list);
    return j;
}

EnvironmentSet EnvironmentSet::fromJson(const Json& json, const SecretSealer& sealer) {
    const QString root;
    json_read::requireObject(json, root);
    EnvironmentSet set;
    // The id is not checked against the environments read below; one that matches none is kept,
    // and active() then returns null.
    set.activeEnvironmentId = json_read::optString(json, "activeEnvironmentId", root);
    set.globals = variablesFromJson(json, "globals", sealer, root);
    auto it = json.find("environments");
    if (it != json.end() && !it->is_null()) {
        const QString here = QStringLiteral("environments");
        if (!it->is_array()) throw JsonReadError(here, QStringLiteral("expected an array"));
        for (std::size_t i = 0; i < it->size(); ++i) {
            const Json& e = (*it)[i];
            const QString path = json_read::index(here, i);
            json_read::requireObject(e, path);
            set.environments.append(
                Environment{.id = json_read::string(e, "id", path),
                            .name = json_read::string(e, "name", path),
                            .variables = variablesFromJson(e, "variables", sealer, path)});
        }
    }
    return set;
}
