/*
 * Reads and writes a folder's settings as optional JSON keys, and wraps them in a cheap shared
 * value. writeInto adds a key just for what is set, and readFrom takes an absent or null key as
 * the default, so unset parts survive a round trip as unset. readFrom fills a fresh record and
 * throws at the first bad value, so a caller never gets half-read settings.
 */
#include "models/folder_settings.h"

#include "models/json_read_error.h"

#include <nlohmann/json.hpp>

#include <cstring>

using Json = nlohmann::ordered_json;
using json_read::fromStd;
using json_read::toStd;

namespace {

// The request form's keys that are not about auth: left out of a folder's "auth".
constexpr const char* kNotAuth[] = {"name",   "url",  "method",         "headers",
                                    "params", "body", "bodyContentType"};

}  // namespace

bool FolderSettings::isEmpty() const {
    // The defaulted operator== compares each member, so a field added to the struct counts here
    // without a change.
    return *this == FolderSettings{};
}

OrderedMap FolderSettings::sentHeaders() const {
    if (disabledHeaders.isEmpty()) return headers;
    QList<OrderedMap::Entry> kept;
    for (const OrderedMap::Entry& e : headers)
        if (!disabledHeaders.contains(e.first)) kept.append(e);
    // The entries were taken from a map, and leaving some out cannot create a duplicate key.
    return OrderedMap::fromUniqueEntries(std::move(kept));
}

bool FolderSettings::isKey(const std::string& key) {
    for (const char* k : kKeys)
        if (key == k) return true;
    return false;
}

// Adds or overwrites keys but removes none: a key already in `j` stays when its field here is
// unset, so `j` should start without them.
void FolderSettings::writeInto(Json& j, const SecretSealer& sealer) const {
    if (!headers.isEmpty()) {
        Json h = Json::object();
        for (const auto& [k, v] : headers) h[toStd(k)] = toStd(v);
        j["headers"] = std::move(h);
    }
    if (!disabledHeaders.isEmpty()) {
        Json d = Json::array();
        for (const QString& k : disabledHeaders) d.push_back(toStd(k));
        j["disabledHeaders"] = std::move(d);
    }
    // Inherited auth is stored as no "auth" key at all; readFrom then leaves the default,
    // kInherit, in place.
    if (hasAuth()) {
        Json a = request_auth::authOnly(auth).toJson(sealer);
        for (const char* k : kNotAuth) a.erase(k);
        // erase returns the iterator to the entry after the removed one; advancing the erased
        // iterator instead would be invalid.
        for (auto it = a.begin(); it != a.end();) it = it->is_null() ? a.erase(it) : std::next(it);
        j["auth"] = std::move(a);
    }
    if (!preRequestScript.isEmpty()) j["preRequestScript"] = toStd(preRequestScript);
    if (!testScript.isEmpty()) j["testScript"] = toStd(testScript);
    if (!variables.isEmpty()) {
        Json v = Json::array();
        for (const Variable& variable : variables) v.push_back(variable.toJson(sealer));
        j["variables"] = std::move(v);
    }
}

FolderSettings FolderSettings::readFrom(const Json& j, const SecretSealer& sealer,
                                        const QString& path) {
    FolderSettings s;
    if (auto h = j.find("headers"); h != j.end() && !h->is_null()) {
        const QString here = json_read::join(path, QStringLiteral("headers"));
        if (!h->is_object()) throw JsonReadError(here, QStringLiteral("expected an object"));
        QList<OrderedMap::Entry> entries;
        for (auto it = h->begin(); it != h->end(); ++it) {
            if (!it.value().is_string())
                throw JsonReadError(json_read::join(here, fromStd(it.key())),
                                    QStringLiteral("expected a string"));
            entries.append({fromStd(it.key()), fromStd(it.value().get<std::string>())});
        }
        s.headers = OrderedMap::fromEntries(std::move(entries));
    }
    if (auto d = j.find("disabledHeaders"); d != j.end() && !d->is_null()) {
        const QString here = json_read::join(path, QStringLiteral("disabledHeaders"));
        if (!d->is_array()) throw JsonReadError(here, QStringLiteral("expected an array"));
        for (std::size_t i = 0; i < d->size(); ++i) {
            if (!(*d)[i].is_string())
                throw JsonReadError(json_read::index(here, i), QStringLiteral("expected a string"));
            // The name is not checked against `headers`. One without a matching header does no
            // harm, as sentHeaders walks the headers and not this list.
            s.disabledHeaders.append(fromStd((*d)[i].get<std::string>()));
        }
    }
    if (auto a = j.find("auth"); a != j.end() && !a->is_null()) {
        const QString here = json_read::join(path, QStringLiteral("auth"));
        json_read::requireObject(*a, here);
        // Passing `here` makes errors name the place under "auth"; authOnly then reduces the
        // request read to its auth fields.
        s.auth = request_auth::authOnly(RequestModel::fromJson(*a, sealer, here));
    }
    s.preRequestScript = json_read::optString(j, "preRequestScript", path).value_or(QString());
    s.testScript = json_read::optString(j, "testScript", path).value_or(QString());
    if (auto v = j.find("variables"); v != j.end() && !v->is_null()) {
        const QString here = json_read::join(path, QStringLiteral("variables"));
        if (!v->is_array()) throw JsonReadError(here, QStringLiteral("expected an array"));
        for (std::size_t i = 0; i < v->size(); ++i)
            s.variables.append(Variable::fromJson((*v)[i], sealer, json_read::index(here, i)));
    }
    return s;
}

FolderSettingsValue::FolderSettingsValue(FolderSettings settings) {
    // The test has to come before the move, which would leave `settings` without its contents. A
    // null pointer stands for empty settings.
    if (!settings.isEmpty())
        _settings = std::make_shared<const FolderSettings>(std::move(settings));
}

const FolderSettings& FolderSettingsValue::operator*() const {
    // One default record serves all empty values and lives until the program exits, so the
    // returned reference stays valid for them. For set values it is valid as long as some copy
    // holds the settings.
    static const FolderSettings kNone;
    return _settings ? *_settings : kNone;
}
