/*
 * Turns a tree of saved folders and requests into the text of a Postman collection. collection()
 * builds one ordered JSON document: itemsOf() walks the tree, requestOf() writes a request with
 * help from urlOf() and authOf(), and settingsInto() writes what belongs to a folder or to the
 * collection itself. On the way an "ext" object gathers what Postman's own members cannot hold and
 * is stored beside them. hasSecrets() tells a caller whether literal credentials are present; it
 * shares isLiteralSecret() with the code that puts in placeholders, so the two must change
 * together.
 */
#include "interchange/postman_export.h"

#include "interchange/collection_extension.h"
#include "interchange/curl_export.h"
#include "models/form_encoding.h"
#include "models/path_variables.h"
#include "models/request_auth.h"
#include "models/request_body.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace postman_export {

namespace {

std::string s(const QString& text) {
    return text.toStdString();
}

// Parameters after the first semicolon and letter case are ignored, and a structured suffix counts
// as its base format: "application/problem+json; charset=utf-8" gives json. An unknown or empty
// type gives text. The exact type is lost here, which is why requestOf() also stores
// bodyContentType in the extension member.
QString languageOf(const QString& contentType) {
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    if (type == u"application/json" || type.endsWith(u"+json")) return u"json"_s;
    if (type == u"application/xml" || type == u"text/xml" || type.endsWith(u"+xml"))
        return u"xml"_s;
    if (type == u"text/html") return u"html"_s;
    if (type == u"application/javascript" || type == u"text/javascript") return u"javascript"_s;
    return u"text"_s;
}

// Postman's {key, value} rows, with "disabled": true for the keys in `disabled`.
Json keyValues(const OrderedMap& map, const QStringList& disabled = {}) {
    const QSet<QString> off(disabled.cbegin(), disabled.cend());
    Json list = Json::array();
    for (const auto& [k, v] : map) {
        Json row = {{"key", s(k)}, {"value", s(v)}};
        if (off.contains(k)) row["disabled"] = true;
        list.push_back(std::move(row));
    }
    return list;
}

// Writes the URL twice: whole as raw, and in parts, by peeling off fragment, scheme, query and
// host in that order. "{{baseUrl}}/v1/users?x=1#top" gives no protocol, the host list
// ["{{baseUrl}}"], the path ["v1", "users"] and the query x=1; the fragment stays in raw alone.
Json urlOf(const RequestModel& r) {
    const QString raw = collection_extension::rawUrl(r.url, r.sentParams());
    Json url = {{"raw", s(raw)}};
    // The parts Postman shows beside the raw text; raw stays what is sent.
    QString rest = raw;
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) rest.truncate(hash);
    const qsizetype scheme = rest.indexOf(u"://");
    if (scheme > 0) {
        url["protocol"] = s(rest.left(scheme));
        rest = rest.mid(scheme + 3);
    }
    // The query is cut off before the host is looked for, since a slash in a query value would
    // otherwise pass for the start of the path.
    const qsizetype q = rest.indexOf(u'?');
    const QString query = q >= 0 ? rest.mid(q + 1) : QString();
    if (q >= 0) rest.truncate(q);
    const qsizetype slash = rest.indexOf(u'/');
    const QString host = slash >= 0 ? rest.left(slash) : rest;
    Json hostParts = Json::array();
    // A port gets no member of its own: "localhost:8080" stays whole as the last host part.
    for (const QString& part : host.split(u'.')) hostParts.push_back(s(part));
    url["host"] = hostParts;
    if (slash >= 0) {
        Json path = Json::array();
        for (const QString& part : rest.mid(slash + 1).split(u'/')) path.push_back(s(part));
        url["path"] = path;
    }
    if (q >= 0 && !query.isEmpty()) {
        Json list = Json::array();
        for (const QString& pair : query.split(u'&')) {
            // Split at the first "=" alone: "a=b=c" gives key a and value "b=c". A pair without
            // "=" gets a null value, which keeps it apart from "a=", whose value is empty.
            const qsizetype eq = pair.indexOf(u'=');
            list.push_back({{"key", s(eq < 0 ? pair : pair.left(eq))},
                            {"value", eq < 0 ? Json() : Json(s(pair.mid(eq + 1)))}});
        }
        url["query"] = list;
    }
    // Parameters switched off: listed as such, not in the raw text that is sent.
    if (!r.disabledParams.isEmpty()) {
        // The raw URL may have had no query, in which case the list does not exist yet.
        if (!url.contains("query")) url["query"] = Json::array();
        for (const QString& key : r.disabledParams)
            url["query"].push_back(
                {{"key", s(QString::fromLatin1(form_encoding::component(key.toUtf8())))},
                 {"value", s(QString::fromLatin1(form_encoding::component(
                               r.params.value(key).value_or(QString()).toUtf8())))},
                 {"disabled", true}});
    }
    // The values of the path's ":name" segments, in the path's order.
    if (!r.pathVariables.isEmpty()) {
        // Names come from the URL, so a stored value whose name the path does not have is left
        // out, and the member is not written at all if nothing remains.
        Json list = Json::array();
        for (const QString& name : path_variables::names(r.url))
            if (const std::optional<QString> value = r.pathVariables.value(name))
                list.push_back({{"key", s(name)}, {"value", s(*value)}});
        if (!list.empty()) url["variable"] = std::move(list);
    }
    return url;
}

// A value that is one variable reference, `{{apiToken}}`, holds no secret of its own: it
// travels as it is, so the collection works wherever the variable is set.
bool isReference(const QString& value) {
    // The first "}}" must be the closing one and no second "{{" may follow: "{{apiToken}}" has 12
    // characters and its "}}" at 10, so it passes, while "{{a}}{{b}}" and "Bearer {{a}}" do not.
    // The size test rejects "{{}}", which names nothing.
    const QString v = value.trimmed();
    return v.size() > 4 && v.startsWith(u"{{") && v.endsWith(u"}}") && v.indexOf(u"{{", 2) < 0 &&
           v.indexOf(u"}}") == v.size() - 2;
}

bool isLiteralSecret(const std::optional<QString>& value) {
    return value && !value->isEmpty() && !isReference(*value);
}

// Gives the text to write for a credential. Without includeSecrets a password typed as "abc"
// becomes the placeholder, while "{{apiToken}}" and an empty value pass through unchanged; an
// absent one gives empty text.
QString secret(const std::optional<QString>& value, bool includeSecrets,
               const QString& placeholder) {
    if (!value) return {};
    return includeSecrets || !isLiteralSecret(value) ? *value : placeholder;
}

// Postman's auth object for the auth fields of `r`; null for a type it has no form for.
Json authOf(const RequestModel& r, bool includeSecrets) {
    // An absent user name or password gets no row, so the importer can keep absent and empty
    // apart.
    if (r.authType == u"Basic Auth") {
        Json basic = Json::array();
        if (r.authUsername)
            basic.push_back(
                {{"key", "username"}, {"value", s(*r.authUsername)}, {"type", "string"}});
        if (r.authPassword)
            basic.push_back({{"key", "password"},
                             {"value", s(secret(r.authPassword, includeSecrets,
                                                curl_export::kPasswordPlaceholder))},
                             {"type", "string"}});
        return {{"type", "basic"}, {"basic", basic}};
    } else if (r.authType == u"Bearer Token") {
        return {{"type", "bearer"},
                {"bearer", Json::array({{{"key", "token"},
                                         {"value", s(secret(r.authToken, includeSecrets,
                                                            curl_export::kTokenPlaceholder))},
                                         {"type", "string"}}})}};
    } else if (r.authType == u"API Key") {
        return {{"type", "apikey"},
                {"apikey",
                 Json::array({{{"key", "key"}, {"value", s(r.apiKeyName.value_or(QString()))}},
                              {{"key", "value"},
                               {"value", s(secret(r.apiKeyValue, includeSecrets,
                                                  curl_export::kApiKeyPlaceholder))}},
                              {{"key", "in"}, {"value", s(r.apiKeyIn)}}})}};
    } else if (r.authType == u"No Auth") {
        return {{"type", "noauth"}};
    }
    // A type added above needs its counterpart in the importer's applyAuth() to survive a round
    // trip.
    return nullptr;
}

// A folder's (or the collection's) scripts as Postman's "event" list; empty when none.
Json eventsOf(const QString& before, const QString& after) {
    Json events = Json::array();
    // The script is stored as a list of lines: two lines of source give two entries, which the
    // importer joins again with a newline. An empty script adds no event.
    const auto event = [&events](const char* listen, const QString& source) {
        if (source.isEmpty()) return;
        Json exec = Json::array();
        for (const QString& line : source.split(u'\n')) exec.push_back(s(line));
        events.push_back(
            {{"listen", listen}, {"script", {{"type", "text/javascript"}, {"exec", exec}}}});
    };
    event("prerequest", before);
    event("test", after);
    return events;
}

// Headers have no place on a Postman folder: they travel in the extension member.
void settingsInto(Json& node, const FolderSettings& settings, bool includeSecrets, Json& ext) {
    // A "No Auth" setting is written too, as noauth; on import it stops requests below from
    // inheriting auth set further up.
    if (settings.hasAuth())
        if (Json auth = authOf(settings.auth, includeSecrets); !auth.is_null())
            node["auth"] = std::move(auth);
    if (Json events = eventsOf(settings.preRequestScript, settings.testScript); !events.empty())
        node["event"] = std::move(events);
    if (!settings.variables.isEmpty()) {
        Json list = Json::array();
        // Without includeSecrets, a variable marked secret loses its value even if that is a
        // single "{{name}}" reference, which an auth field would keep. An empty value stays empty
        // and does not come back as a placeholder.
        for (const Variable& v : settings.variables) {
            Json row = {{"key", s(v.name)},
                        {"value", s(v.secret && !includeSecrets && !v.value.isEmpty()
                                        ? curl_export::kPasswordPlaceholder
                                        : v.value)}};
            if (v.secret) row["type"] = "secret";
            if (!v.enabled) row["disabled"] = true;
            list.push_back(std::move(row));
        }
        node["variable"] = std::move(list);
    }
    if (!settings.headers.isEmpty())
        ext["headers"] = keyValues(settings.headers, settings.disabledHeaders);
}

// Fills the standard request and, in ext, what applyExtension() on the import side needs to
// rebuild the same model. At most one body form is written, chosen by bodyKind; plain text is the
// last choice, and a request with none of them gets no body member.
Json requestOf(const RequestModel& r, bool includeSecrets, Json& ext) {
    Json request = Json::object();
    request["method"] = s(r.method);
    request["header"] = keyValues(r.headers, r.disabledHeaders);
    if (r.bodyKind == request_body::kForm) {
        request["body"] = {{"mode", "urlencoded"},
                           {"urlencoded", keyValues(r.formFields, r.disabledFormFields)}};
    } else if (r.bodyKind == request_body::kMultipart) {
        Json parts = Json::array();
        for (const MultipartPart& part : r.multipartParts) {
            Json row = {{"key", s(part.name)}};
            if (part.isFile) {
                row["type"] = "file";
                row["src"] = s(part.value);
            } else {
                row["type"] = "text";
                row["value"] = s(part.value);
            }
            if (!part.contentType.isEmpty()) row["contentType"] = s(part.contentType);
            if (!part.enabled) row["disabled"] = true;
            parts.push_back(std::move(row));
        }
        request["body"] = {{"mode", "formdata"}, {"formdata", parts}};
    } else if (r.bodyKind == request_body::kFile) {
        Json file = Json::object();
        if (r.bodyFile) file["src"] = s(*r.bodyFile);
        request["body"] = {{"mode", "file"}, {"file", file}};
    } else if (r.bodyKind == request_body::kGraphql) {
        Json graphql = {{"query", s(r.graphqlQuery.value_or(QString()))}};
        if (r.graphqlVariables) graphql["variables"] = s(*r.graphqlVariables);
        request["body"] = {{"mode", "graphql"}, {"graphql", graphql}};
        // Postman's GraphQL body has no operation name.
        if (r.graphqlOperationName) ext["graphqlOperationName"] = s(*r.graphqlOperationName);
    } else if (r.body) {
        request["body"] = {
            {"mode", "raw"},
            {"raw", s(*r.body)},
            {"options", {{"raw", {{"language", s(languageOf(r.bodyContentType))}}}}}};
    }
    // The type goes to ext as well, since the importer takes a missing auth for inherit only when
    // a folder above gives auth.
    if (r.authType == request_auth::kInherit) {
        // No "auth": Postman's own way of taking the folder's.
        ext["authType"] = s(r.authType);
    } else if (Json auth = authOf(r, includeSecrets);
               !auth.is_null() &&
               !(r.authType == u"No Auth" && (r.authUsername || r.authPassword))) {
        request["auth"] = std::move(auth);
    } else {
        // Reached by a type authOf() has no form for, and by "No Auth" with a user name or
        // password still filled in. Other programs see noauth; the type and both fields go to ext,
        // where null marks an absent field as distinct from an empty one.
        request["auth"] = {{"type", "noauth"}};
        if (r.authType != u"No Auth" || r.authUsername || r.authPassword) {
            ext["authType"] = s(r.authType);
            ext["authUsername"] = r.authUsername ? Json(s(*r.authUsername)) : Json();
            ext["authPassword"] = r.authPassword
                                      ? Json(s(secret(r.authPassword, includeSecrets,
                                                      curl_export::kPasswordPlaceholder)))
                                      : Json();
        }
    }
    request["url"] = urlOf(r);
    // The URL as typed, next to the merged one in raw. The importer merges this with params again
    // and uses them only if the result equals raw, so both sides must keep calling rawUrl() with
    // sentParams().
    ext["url"] = s(r.url);
    if (!r.params.isEmpty()) ext["params"] = keyValues(r.params, r.disabledParams);
    // Written even when empty, because the importer would otherwise keep the type it derives from
    // the body's language.
    ext["bodyContentType"] = s(r.bodyContentType);
    return request;
}

Json itemsOf(const QList<SidebarItem>& items, bool includeSecrets) {
    Json list = Json::array();
    for (const SidebarItem& item : items) {
        Json entry = {{"name", s(item.name)}};
        Json ext = Json::object();
        if (item.isFolder()) {
            // An empty folder still gets an item list: the importer recognises a folder by that
            // array.
            entry["item"] = itemsOf(item.children.value_or(QList<SidebarItem>()), includeSecrets);
            ext["isExpanded"] = item.isExpanded;
            settingsInto(entry, *item.settings, includeSecrets, ext);
        } else {
            const RequestModel request = item.request.value_or(RequestModel{});
            if (Json events = eventsOf(request.preRequestScript, request.testScript);
                !events.empty())
                entry["event"] = std::move(events);
            entry["request"] = requestOf(request, includeSecrets, ext);
            entry["response"] = Json::array();
        }
        entry[collection_extension::kKey] = ext;
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

// Looks at each credential field whatever the auth type is. A variable flagged secret counts as
// soon as it has a value, matching the replacement in settingsInto().
bool hasSecrets(const FolderSettings& settings) {
    const RequestModel& a = settings.auth;
    return isLiteralSecret(a.authPassword) || isLiteralSecret(a.authToken) ||
           isLiteralSecret(a.apiKeyValue) ||
           std::any_of(settings.variables.cbegin(), settings.variables.cend(),
                       [](const Variable& v) { return v.secret && !v.value.isEmpty(); });
}

// Depth first, stopping at the first hit. A request's token or key counts only under its own auth
// type, since authOf() writes it only then; a password counts under any type, because requestOf()
// can also put it in ext for a type without a Postman form.
bool hasSecrets(const QList<SidebarItem>& items) {
    for (const SidebarItem& item : items) {
        if (hasSecrets(*item.settings)) return true;
        if (const std::optional<RequestModel>& r = item.request;
            r && (isLiteralSecret(r->authPassword) ||
                  (r->authType == u"Bearer Token" && isLiteralSecret(r->authToken)) ||
                  (r->authType == u"API Key" && isLiteralSecret(r->apiKeyValue))))
            return true;
        if (item.children && hasSecrets(*item.children)) return true;
    }
    return false;
}

QByteArray collection(const QString& name, const QList<SidebarItem>& items, bool includeSecrets,
                      const FolderSettings& settings) {
    Json doc = Json::object();
    doc["info"] = {
        {"_postman_id", s(QUuid::createUuid().toString(QUuid::WithoutBraces))},
        {"name", s(name)},
        {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}};
    doc["item"] = itemsOf(items, includeSecrets);
    Json ext = Json::object();
    settingsInto(doc, settings, includeSecrets, ext);
    if (!ext.empty()) doc[collection_extension::kKey] = std::move(ext);
    // Non-ASCII text is left as UTF-8. The replace handler substitutes invalid byte sequences,
    // where the default one would throw.
    const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace postman_export
