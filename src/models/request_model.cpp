/*
 * Turns requests into their stored JSON and back, and derives the copies that editing and sending
 * need. A secret is held either in clear or as the sealed text that could not be opened; writing
 * seals the clear one or passes the sealed text on unchanged, and reading tries to open it again.
 * Passwords inside the request URL and the proxy URL are cut out on the way to storage and put
 * back on the way in. Default values are left out when writing, so the reader's fallbacks have to
 * agree with the writer's conditions.
 */
#include "models/request_model.h"

#include "models/form_encoding.h"
#include "models/json_read_error.h"
#include "models/secret_sealer.h"
#include "models/url_userinfo.h"

#include <nlohmann/json.hpp>

#include <QSet>

using json_read::fromStd;
using json_read::toStd;
using Json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

// Starts from a full copy and overwrites what `c` carries, so fields that Changes lacks, such as
// lockedUrlPassword, come through untouched. Nested values like options, authDetails and oauth2
// are replaced whole, not merged: a caller who wants one option changed passes the old options
// with that one edited.
RequestModel RequestModel::copyWith(const Changes& c) const {
    RequestModel r = *this;
    if (c.name) r.name = c.name;
    if (c.url) r.url = *c.url;
    if (c.method) r.method = *c.method;
    if (c.headers) r.headers = *c.headers;
    if (c.params) r.params = *c.params;
    if (c.body) r.body = c.body;
    if (c.bodyContentType) r.bodyContentType = *c.bodyContentType;
    if (c.authType) r.authType = *c.authType;
    if (c.authUsername) r.authUsername = c.authUsername;
    // The locked text goes as soon as a new password arrives, and an empty one counts as new,
    // since the test is for presence and not for content. Clearing the field in an editor
    // therefore also gives up the sealed password. The token and the API key's value follow the
    // same rule.
    if (c.authPassword) {
        r.authPassword = c.authPassword;
        r.lockedPassword.reset();
    }
    if (c.authToken) {
        r.authToken = c.authToken;
        r.lockedToken.reset();
    }
    if (c.apiKeyName) r.apiKeyName = c.apiKeyName;
    if (c.apiKeyValue) {
        r.apiKeyValue = c.apiKeyValue;
        r.lockedApiKeyValue.reset();
    }
    if (c.apiKeyIn) r.apiKeyIn = *c.apiKeyIn;
    if (c.authDetails) r.authDetails = *c.authDetails;
    if (c.oauth2) r.oauth2 = *c.oauth2;
    if (c.preRequestScript) r.preRequestScript = *c.preRequestScript;
    if (c.testScript) r.testScript = *c.testScript;
    if (c.bodyKind) r.bodyKind = *c.bodyKind;
    if (c.formFields) r.formFields = *c.formFields;
    if (c.disabledFormFields) r.disabledFormFields = *c.disabledFormFields;
    if (c.multipartParts) r.multipartParts = *c.multipartParts;
    if (c.bodyFile) r.bodyFile = c.bodyFile;
    if (c.graphqlQuery) r.graphqlQuery = c.graphqlQuery;
    if (c.graphqlVariables) r.graphqlVariables = c.graphqlVariables;
    if (c.graphqlOperationName) r.graphqlOperationName = c.graphqlOperationName;
    if (c.pathVariables) r.pathVariables = *c.pathVariables;
    if (c.assertions) r.assertions = *c.assertions;
    if (c.options) r.options = *c.options;
    if (c.disabledHeaders) r.disabledHeaders = *c.disabledHeaders;
    if (c.disabledParams) r.disabledParams = *c.disabledParams;
    return r;
}

namespace {

// Keeps the order of the remaining rows: with rows A, B, C and keys holding B, the result is A, C.
// Keys are compared exactly, case included, and a key without a row has no effect. The set makes
// each lookup constant time, so long lists do not cost rows times keys.
OrderedMap withoutKeys(const OrderedMap& map, const QStringList& keys) {
    if (keys.isEmpty()) return map;
    const QSet<QString> off(keys.cbegin(), keys.cend());
    QList<OrderedMap::Entry> kept;
    kept.reserve(map.size());
    for (const auto& entry : map)
        if (!off.contains(entry.first)) kept.append(entry);
    // What is left of a map with unique keys is unique too, so the entries need no check for
    // duplicates.
    return OrderedMap::fromUniqueEntries(std::move(kept));
}

}  // namespace

OrderedMap RequestModel::sentHeaders() const {
    return withoutKeys(headers, disabledHeaders);
}

OrderedMap RequestModel::sentParams() const {
    return withoutKeys(params, disabledParams);
}

// Filters headers, params and form fields and then empties the three lists, so that none names a
// row that is gone and a second call returns at the first test. Multipart parts are carried over
// as they are, each with its own enabled flag.
RequestModel RequestModel::withoutDisabledRows() const {
    if (disabledHeaders.isEmpty() && disabledParams.isEmpty() && disabledFormFields.isEmpty())
        return *this;
    RequestModel r = *this;
    r.headers = sentHeaders();
    r.params = sentParams();
    r.formFields = withoutKeys(formFields, disabledFormFields);
    r.disabledHeaders.clear();
    r.disabledParams.clear();
    r.disabledFormFields.clear();
    return r;
}

// Presence decides here, not content: a password set to empty text counts as a secret. Besides the
// credential fields it looks where secrets sit inside other values, in the URL, the OAuth settings
// and the proxy URL. A new field for a secret needs a test here as well as in toJson.
bool RequestModel::hasClearSecrets() const {
    if (authPassword || authToken || apiKeyValue) return true;
    const std::optional<url_userinfo::Userinfo> info = url_userinfo::find(url);
    if (info && info->password) return true;
    if (oauth2->hasSecrets()) return true;
    const std::optional<url_userinfo::Userinfo> proxy = url_userinfo::find(options.proxyUrl);
    return proxy && proxy->password;
}

RequestModel RequestModel::withSecretsOpened(const SecretSealer& sealer) const {
    RequestModel r = *this;
    // Opens one secret in place. When the sealer returns nothing, both fields stay as they were,
    // so a later call with the right key can still succeed; on success the sealed text is dropped,
    // which keeps the secret from being held in two forms. Each secret is tried on its own, and
    // one failure does not stop the others.
    const auto reopen = [&](std::optional<QString>& clear, std::optional<QString>& locked) {
        if (!locked) return;
        if (std::optional<QString> opened = sealer.open(*locked)) {
            clear = std::move(opened);
            locked.reset();
        }
    };
    reopen(r.authPassword, r.lockedPassword);
    reopen(r.authToken, r.lockedToken);
    reopen(r.apiKeyValue, r.lockedApiKeyValue);
    // This password has no clear field of its own: once opened it is written back into the URL it
    // was taken from, where hasClearSecrets and toJson look for it.
    if (r.lockedUrlPassword) {
        if (std::optional<QString> opened = sealer.open(*r.lockedUrlPassword)) {
            r.url = url_userinfo::withPassword(r.url, *opened);
            r.lockedUrlPassword.reset();
        }
    }
    // The test spares requests without locked OAuth secrets a needless replacement of the boxed
    // settings.
    if (!r.oauth2->locked.isEmpty()) r.oauth2 = r.oauth2->withSecretsOpened(sealer);
    if (r.lockedProxyPassword) {
        if (std::optional<QString> opened = sealer.open(*r.lockedProxyPassword)) {
            r.options.proxyUrl = url_userinfo::withPassword(r.options.proxyUrl, *opened);
            r.lockedProxyPassword.reset();
        }
    }
    return r;
}

namespace {

Json optToJson(const std::optional<QString>& v) {
    return v ? Json(toStd(*v)) : Json(nullptr);
}

// Clear text wins over locked text, because it is the newer value when both are present. The
// locked text is already sealed and is written as it is; sealing it again would wrap it twice, and
// opening it once would no longer give the secret.
Json sealedToJson(const std::optional<QString>& clear, const std::optional<QString>& locked,
                  const SecretSealer& sealer) {
    if (clear) return Json(toStd(sealer.seal(*clear)));
    if (locked) return Json(toStd(*locked));
    return Json(nullptr);
}

Json mapToJson(const OrderedMap& m) {
    Json obj = Json::object();
    // The map's keys are unique already: appending to the object's own list skips the
    // library's search for an equal key, which made storing 20,000 headers quadratic.
    auto& members = static_cast<Json::object_t::Container&>(obj.get_ref<Json::object_t&>());
    // The ordered object is a vector of key and value pairs underneath, which is why it can be
    // reserved and appended to directly. This holds for ordered_json only, and only while the keys
    // given are unique.
    members.reserve(static_cast<std::size_t>(m.size()));
    for (const auto& [k, v] : m) members.emplace_back(toStd(k), toStd(v));
    return obj;
}

Json keysToJson(const QStringList& keys) {
    Json out = Json::array();
    for (const QString& k : keys) out.push_back(toStd(k));
    return out;
}

// A missing key and a null both read as an empty list, while any other wrong type throws. The
// error's path includes the position of the bad entry, counted from 0, so a number in third place
// is reported under index 2.
QStringList keysFromJson(const Json& obj, const char* key, const QString& path) {
    QStringList out;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return out;
    const QString here = json_read::join(path, QString::fromLatin1(key));
    if (!it->is_array()) throw JsonReadError(here, QStringLiteral("expected an array"));
    for (std::size_t i = 0; i < it->size(); ++i) {
        const Json& k = (*it)[i];
        if (!k.is_string())
            throw JsonReadError(json_read::join(here, QString::number(i)),
                                QStringLiteral("expected a string"));
        out.append(fromStd(k.get_ref<const std::string&>()));
    }
    return out;
}

// Reads entries in the order of the stored object, which ordered_json preserves, so rows return to
// their places. Values must be strings; a number or a null inside the map throws under the name of
// its row instead of being converted.
OrderedMap mapFromJson(const Json& obj, const char* key, const QString& path) {
    OrderedMap out;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return out;
    const QString here = json_read::join(path, QString::fromLatin1(key));
    if (!it->is_object()) throw JsonReadError(here, QStringLiteral("expected an object"));
    QList<OrderedMap::Entry> entries;
    entries.reserve(static_cast<qsizetype>(it->size()));
    for (auto member = it->begin(); member != it->end(); ++member) {
        const QString name = fromStd(member.key());
        if (!member->is_string())
            throw JsonReadError(json_read::join(here, name), QStringLiteral("expected a string"));
        entries.append({name, fromStd(member->get_ref<const std::string&>())});
    }
    return OrderedMap::fromEntries(std::move(entries));
}

// The three keys name, kind and value are written for every part, even when empty. The content
// type and the disabled mark appear only when they differ from the default, and the array keeps
// the order of the table.
Json partsToJson(const MultipartParts& parts) {
    Json array = Json::array();
    for (const MultipartPart& part : parts) {
        Json p = Json::object();
        p["name"] = toStd(part.name);
        p["kind"] = part.isFile ? "file" : "text";
        p["value"] = toStd(part.value);
        if (!part.contentType.isEmpty()) p["contentType"] = toStd(part.contentType);
        if (!part.enabled) p["disabled"] = true;
        array.push_back(std::move(p));
    }
    return array;
}

MultipartParts partsFromJson(const Json& obj, const QString& path) {
    MultipartParts parts;
    auto it = obj.find("multipartParts");
    if (it == obj.end() || it->is_null()) return parts;
    const QString here = json_read::join(path, u"multipartParts"_s);
    if (!it->is_array()) throw JsonReadError(here, QStringLiteral("expected an array"));
    for (std::size_t i = 0; i < it->size(); ++i) {
        const Json& p = (*it)[i];
        const QString at = json_read::join(here, QString::number(i));
        json_read::requireObject(p, at);
        MultipartPart part;
        part.name = json_read::optString(p, "name", at).value_or(QString());
        const QString kind = json_read::optString(p, "kind", at).value_or(u"text"_s);
        // An unknown kind is refused, since reading it as text would turn a file's path into the
        // value of the part. A missing kind does read as text.
        if (kind != u"text" && kind != u"file")
            throw JsonReadError(json_read::join(at, u"kind"_s),
                                QStringLiteral("expected \"text\" or \"file\""));
        part.isFile = kind == u"file";
        part.value = json_read::optString(p, "value", at).value_or(QString());
        part.contentType = json_read::optString(p, "contentType", at).value_or(QString());
        // The stored flag is the reverse of the field: "disabled": true gives enabled = false.
        // Without the key, or with null, the part keeps its default and stays enabled.
        auto disabled = p.find("disabled");
        if (disabled != p.end() && !disabled->is_null()) {
            if (!disabled->is_boolean())
                throw JsonReadError(json_read::join(at, u"disabled"_s),
                                    QStringLiteral("expected true or false"));
            part.enabled = !disabled->get<bool>();
        }
        parts.append(std::move(part));
    }
    return parts;
}

}  // namespace

// The order of the assignments is the order of the keys in the stored text, so a new key inserted
// midway moves those after it.
Json RequestModel::toJson(const SecretSealer& sealer) const {
    // A key whose value is what a missing key reads as is left out: a tree of a million
    // imported requests would otherwise store five times the size of the file it came from.
    // Every reader, older ones included, reads a missing key as that value.
    Json j = Json::object();
    if (name) j["name"] = toStd(*name);
    // Looked up once and used twice: here to store the URL without its password, and further down
    // to seal that password under "urlPassword". Both must rest on the same result, or the
    // password could be lost or stay in the stored URL.
    const std::optional<url_userinfo::Userinfo> userinfo = url_userinfo::find(url);
    const bool urlPassword = userinfo && userinfo->password;
    j["url"] = toStd(urlPassword ? url_userinfo::withoutPassword(url) : url);
    // Each value compared here has to equal both the fallback in fromJson and the field's initial
    // value. If one changed alone, a stored request that lacks the key would come back with a
    // different method, content type or auth type.
    if (method != u"GET") j["method"] = toStd(method);
    if (!headers.isEmpty()) j["headers"] = mapToJson(headers);
    if (!params.isEmpty()) j["params"] = mapToJson(params);
    if (body) j["body"] = toStd(*body);
    if (bodyContentType != u"application/json") j["bodyContentType"] = toStd(bodyContentType);
    if (authType != u"No Auth") j["authType"] = toStd(authType);
    if (authUsername) j["authUsername"] = toStd(*authUsername);
    if (authPassword)
        j["authPassword"] = toStd(sealer.seal(*authPassword));
    else if (lockedPassword)
        j["authPassword"] = toStd(*lockedPassword);
    // These four keys are written together as soon as one of them is needed. A request with just a
    // bearer token thus also stores null for the API key's name and value, and "header" for its
    // place.
    if (authToken || lockedToken || apiKeyName || apiKeyValue || lockedApiKeyValue ||
        apiKeyIn != u"header") {
        j["authToken"] = sealedToJson(authToken, lockedToken, sealer);
        j["apiKeyName"] = optToJson(apiKeyName);
        j["apiKeyValue"] = sealedToJson(apiKeyValue, lockedApiKeyValue, sealer);
        j["apiKeyIn"] = toStd(apiKeyIn);
    }
    if (!preRequestScript.isEmpty()) j["preRequestScript"] = toStd(preRequestScript);
    if (!testScript.isEmpty()) j["testScript"] = toStd(testScript);
    if (!disabledParams.isEmpty()) j["disabledParams"] = keysToJson(disabledParams);
    if (!disabledHeaders.isEmpty()) j["disabledHeaders"] = keysToJson(disabledHeaders);
    if (!options.isDefault()) j["options"] = options.toJson();
    if (!bodyKind.isEmpty()) j["bodyKind"] = toStd(bodyKind);
    if (!formFields.isEmpty()) j["formFields"] = mapToJson(formFields);
    if (!disabledFormFields.isEmpty()) j["disabledFormFields"] = keysToJson(disabledFormFields);
    if (!multipartParts.isEmpty()) j["multipartParts"] = partsToJson(multipartParts);
    if (bodyFile) j["bodyFile"] = toStd(*bodyFile);
    if (graphqlQuery) j["graphqlQuery"] = toStd(*graphqlQuery);
    if (graphqlVariables) j["graphqlVariables"] = toStd(*graphqlVariables);
    if (graphqlOperationName) j["graphqlOperationName"] = toStd(*graphqlOperationName);
    if (!pathVariables.isEmpty()) j["pathVariables"] = mapToJson(pathVariables);
    if (!assertions.isEmpty()) j["assertions"] = assertions::toJson(assertions);
    // A password now in the URL takes precedence over a locked one, which is then not written.
    // Without either, the key is absent.
    if (urlPassword)
        j["urlPassword"] = toStd(sealer.seal(*userinfo->password));
    else if (lockedUrlPassword)
        j["urlPassword"] = toStd(*lockedUrlPassword);
    // Same choice for the proxy: the password found in its URL is sealed, otherwise the locked
    // text is passed on unchanged.
    const std::optional<url_userinfo::Userinfo> proxyUserinfo =
        url_userinfo::find(options.proxyUrl);
    if (proxyUserinfo && proxyUserinfo->password)
        j["proxyPassword"] = toStd(sealer.seal(*proxyUserinfo->password));
    else if (lockedProxyPassword)
        j["proxyPassword"] = toStd(*lockedProxyPassword);
    if (!authDetails.domain.isEmpty()) j["authDomain"] = toStd(authDetails.domain);
    if (!authDetails.awsRegion.isEmpty()) j["awsRegion"] = toStd(authDetails.awsRegion);
    if (!authDetails.awsService.isEmpty()) j["awsService"] = toStd(authDetails.awsService);
    if (!oauth2->isDefault()) j["oauth2"] = oauth2->toJson(sealer);
    return j;
}

// Changes `r` in place and relies on bodyContentType, body and formFields being filled already.
// Other content types are left alone.
void RequestModel::readOlderForm(RequestModel& r) {
    if (r.bodyContentType != request_body::kFormType) return;
    // Stored before forms had fields of their own: the typed body is the form, as long as
    // the form sends the same bytes (a JSON text sent with curl's default form type, a
    // repeated name or bytes that are not UTF-8 stay the text they are).
    if (!r.formFields.isEmpty() || !r.body) {
        // Nothing has to be parsed here: either the fields are there already or there is no typed
        // text, and just the kind is missing.
        r.bodyKind = request_body::kForm;
        return;
    }
    // The typed text stays in `body` beside the new fields. When it cannot be expressed as fields,
    // bodyKind remains empty and the text is sent as typed.
    if (std::optional<OrderedMap> fields = form_encoding::fieldsOf(*r.body)) {
        r.bodyKind = request_body::kForm;
        r.formFields = std::move(*fields);
    }
}

// The order of reading matters in three places: the URL comes before its password, the options
// before the proxy's password, and the content type, body and form fields before the body kind. An
// error thrown by any step abandons the whole request, so no half-read one is returned.
RequestModel RequestModel::fromJson(const Json& json, const SecretSealer& sealer,
                                    const QString& path) {
    json_read::requireObject(json, path);
    RequestModel r;
    r.name = json_read::optString(json, "name", path);
    r.url = json_read::optString(json, "url", path).value_or(QString());
    r.method = json_read::optString(json, "method", path).value_or(QStringLiteral("GET"));
    r.headers = mapFromJson(json, "headers", path);
    r.params = mapFromJson(json, "params", path);
    r.body = json_read::optString(json, "body", path);
    r.bodyContentType = json_read::optString(json, "bodyContentType", path)
                            .value_or(QStringLiteral("application/json"));
    r.authType = json_read::optString(json, "authType", path).value_or(QStringLiteral("No Auth"));
    r.authUsername = json_read::optString(json, "authUsername", path);
    // Opening failure is no error: the stored text moves to the locked field, from which toJson
    // writes it back unchanged. One of the two fields is filled, never both, and the token and the
    // API key's value are read the same way.
    if (auto stored = json_read::optString(json, "authPassword", path)) {
        r.authPassword = sealer.open(*stored);
        if (!r.authPassword) r.lockedPassword = std::move(*stored);
    }
    if (auto stored = json_read::optString(json, "authToken", path)) {
        r.authToken = sealer.open(*stored);
        if (!r.authToken) r.lockedToken = std::move(*stored);
    }
    r.apiKeyName = json_read::optString(json, "apiKeyName", path);
    if (auto stored = json_read::optString(json, "apiKeyValue", path)) {
        r.apiKeyValue = sealer.open(*stored);
        if (!r.apiKeyValue) r.lockedApiKeyValue = std::move(*stored);
    }
    r.apiKeyIn = json_read::optString(json, "apiKeyIn", path).value_or(QStringLiteral("header"));
    r.preRequestScript = json_read::optString(json, "preRequestScript", path).value_or(QString());
    r.testScript = json_read::optString(json, "testScript", path).value_or(QString());
    r.disabledParams = keysFromJson(json, "disabledParams", path);
    r.disabledHeaders = keysFromJson(json, "disabledHeaders", path);
    // Has to run before the proxy password is read below, because assigning the options replaces
    // proxyUrl and would wipe out a password already put into it.
    if (auto it = json.find("options"); it != json.end() && !it->is_null())
        r.options = RequestOptions::fromJson(*it, json_read::join(path, QStringLiteral("options")));
    r.formFields = mapFromJson(json, "formFields", path);
    r.disabledFormFields = keysFromJson(json, "disabledFormFields", path);
    r.multipartParts = partsFromJson(json, path);
    r.bodyFile = json_read::optString(json, "bodyFile", path);
    r.graphqlQuery = json_read::optString(json, "graphqlQuery", path);
    r.graphqlVariables = json_read::optString(json, "graphqlVariables", path);
    r.graphqlOperationName = json_read::optString(json, "graphqlOperationName", path);
    r.pathVariables = mapFromJson(json, "pathVariables", path);
    if (auto it = json.find("assertions"); it != json.end() && !it->is_null())
        r.assertions =
            assertions::fromJson(*it, json_read::join(path, QStringLiteral("assertions")));
    // toJson leaves this key out while the kind is empty, so a typed body with the form content
    // type also takes the second branch, not just older stored requests.
    if (auto kind = json_read::optString(json, "bodyKind", path))
        r.bodyKind = *kind;
    else
        readOlderForm(r);
    // The URL was stored without this password. If it opens, it goes back into the URL; if not,
    // the URL stays usable without it and the sealed text is kept aside.
    if (auto stored = json_read::optString(json, "urlPassword", path)) {
        if (std::optional<QString> opened = sealer.open(*stored))
            r.url = url_userinfo::withPassword(r.url, *opened);
        else
            r.lockedUrlPassword = std::move(*stored);
    }
    if (auto stored = json_read::optString(json, "proxyPassword", path)) {
        if (std::optional<QString> opened = sealer.open(*stored))
            r.options.proxyUrl = url_userinfo::withPassword(r.options.proxyUrl, *opened);
        else
            r.lockedProxyPassword = std::move(*stored);
    }
    r.authDetails.domain = json_read::optString(json, "authDomain", path).value_or(QString());
    r.authDetails.awsRegion = json_read::optString(json, "awsRegion", path).value_or(QString());
    r.authDetails.awsService = json_read::optString(json, "awsService", path).value_or(QString());
    // The sealer is handed on because the OAuth settings hold secrets of their own. Without the
    // key, the default settings of the new request stay in place, matching the isDefault test in
    // toJson.
    if (auto it = json.find("oauth2"); it != json.end() && !it->is_null())
        r.oauth2 =
            OAuth2Settings::fromJson(*it, sealer, json_read::join(path, QStringLiteral("oauth2")));
    return r;
}
