/*
 * Turns the text of a Postman collection into one folder of the saved tree, with notes about
 * content that was left out. parse() refuses text that is too large, too deeply nested, not JSON
 * or not a collection, then hands the document to a Reader, whose folder() calls itself for
 * subfolders and requestItem() for requests. The small helpers check a member's shape before
 * reading it and answer with an empty or absent value, so a badly shaped member does not end the
 * import. Within a request the order matters: URL, headers and body come first, then auth, and
 * last the program's own extension member, which may replace what the standard members gave.
 */
#include "interchange/postman_import.h"

#include "interchange/collection_extension.h"
#include "models/identifiers.h"
#include "models/path_variables.h"
#include "models/request_auth.h"
#include "models/request_body.h"

#include <nlohmann/json.hpp>

#include <QSet>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace postman_import {

namespace {

// JSON nesting allowed: two levels per folder (the item array and the item), plus the
// members of a request, for as many folder levels as the saved tree holds.
constexpr int kMaxJsonDepth = 2 * SidebarItem::kMaxDepth + 16;

// Deepest nesting of arrays and objects, counted without parsing; stops counting (and
// says so) as soon as `limit` is passed.
bool nestingWithin(const QByteArray& text, int limit) {
    // Scanning bytes is enough, because no byte of a multi-byte UTF-8 character equals a quote,
    // brace or bracket. Brackets inside strings do not count, so {"a":"[["} has depth 1. Closers
    // that match nothing are left for Json::parse() to refuse.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Jump over the escaped character, or the quote in \" would be taken for the end
                // of the string and the text after it misread.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

QString qs(const std::string& s) {
    // Pointer and length are both passed, so a null character inside the text does not cut it
    // short.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The member as text when it is a string (numbers and booleans written as JSON would),
// nullopt otherwise.
std::optional<QString> textOf(const Json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    const auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    if (it->is_string()) return qs(it->get_ref<const std::string&>());
    // A port or variable value given without quotes, 8080 or true, comes out as that same text;
    // null, lists and objects count as absent.
    if (it->is_number() || it->is_boolean()) return qs(it->dump());
    return std::nullopt;
}

QString textOr(const Json& obj, const char* key, const QString& fallback = {}) {
    return textOf(obj, key).value_or(fallback);
}

bool flag(const Json& obj, const char* key) {
    if (!obj.is_object()) return false;
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// A null member counts as missing, so callers test one pointer. That pointer leads into the parsed
// document and is good only while the document stays alive and unchanged, as it does in parse()
// during the whole walk.
const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// The rows of a Postman list ({key, value, disabled}), those switched off included.
QList<OrderedMap::Switchable> rows(const Json* list) {
    QList<OrderedMap::Switchable> out;
    if (!list || !list->is_array()) return out;
    out.reserve(static_cast<qsizetype>(list->size()));
    for (const Json& p : *list) {
        if (!p.is_object()) continue;
        const std::optional<QString> key = textOf(p, "key");
        // A row without a usable key is dropped without a note; one whose value is null or missing
        // is kept with empty text.
        if (!key) continue;
        out.append({*key, textOr(p, "value"), !flag(p, "disabled")});
    }
    return out;
}

// The enabled pairs of such a list.
OrderedMap pairs(const Json* list) {
    QList<OrderedMap::Entry> out;
    for (OrderedMap::Switchable& row : rows(list))
        if (row.enabled) out.append({std::move(row.key), std::move(row.value)});
    return OrderedMap::fromEntries(std::move(out));
}

// What readAuth() found at one level, still in Postman's terms: the values are keyed by names such
// as username, token or in, and applyAuth() turns them into the fields of a request.
struct Auth {
    QString type;  // "" when none is set at this level (inherit)
    OrderedMap values;
};

// v2.1 lists its parameters as [{key, value}], v2.0 as an object.
Auth readAuth(const Json* auth) {
    Auth a;
    if (!auth || !auth->is_object()) return a;
    a.type = textOr(*auth, "type");
    if (a.type.isEmpty()) return a;
    // The type names the member that holds its parameters: for
    // {"type":"bearer","bearer":[{"key":"token","value":"{{t}}"}]} the member bearer is read and
    // values gets token = {{t}}. If that member is missing the type is still returned, so the
    // level counts as having auth.
    const Json* params = member(*auth, a.type.toStdString().c_str());
    if (params && params->is_array()) {
        a.values = pairs(params);
    } else if (params && params->is_object()) {
        for (auto it = params->begin(); it != params->end(); ++it)
            if (it->is_string()) a.values.set(qs(it.key()), qs(it->get<std::string>()));
    }
    return a;
}

// Host and path may each be one string, a list of strings or a list of objects with a value.
// ["v1","users"] joined with a slash gives "v1/users"; a single string is returned as it is.
QString joined(const Json* part, QChar separator) {
    if (!part) return {};
    if (part->is_string()) return qs(part->get<std::string>());
    if (!part->is_array()) return {};
    QStringList pieces;
    for (const Json& p : *part) {
        if (p.is_string()) {
            pieces.append(qs(p.get<std::string>()));
        } else if (p.is_object()) {
            pieces.append(textOr(p, "value"));
        }
    }
    return pieces.join(separator);
}

QString urlOf(const Json* url) {
    if (!url) return {};
    if (url->is_string()) return qs(url->get<std::string>());
    if (!url->is_object()) return {};
    // The raw text wins, and the parts are read only when it is absent. Then host ["localhost"],
    // port 8080, path ["v1","users"] and an enabled query row a=1 give
    // "localhost:8080/v1/users?a=1". Nothing is encoded on the way.
    if (const std::optional<QString> raw = textOf(*url, "raw")) return *raw;
    QString out;
    if (const std::optional<QString> protocol = textOf(*url, "protocol"))
        out = *protocol + u"://"_s;
    out += joined(member(*url, "host"), u'.');
    if (const std::optional<QString> port = textOf(*url, "port")) out += u':' + *port;
    const QString path = joined(member(*url, "path"), u'/');
    if (!path.isEmpty()) out += (path.startsWith(u'/') ? QString() : u"/"_s) + path;
    const OrderedMap query = pairs(member(*url, "query"));
    QStringList q;
    for (const auto& [k, v] : query) q.append(k + u'=' + v);
    if (!q.isEmpty()) out += u'?' + q.join(u'&');
    if (const std::optional<QString> hash = textOf(*url, "hash")) out += u'#' + *hash;
    return out;
}

// The counterpart of the exporter's languageOf(). Several types share one language there, so this
// gives back only the common one, and applyExtension() restores the exact type if it was saved. An
// unknown language gives plain text.
QString contentTypeForLanguage(const QString& language) {
    if (language == u"json") return u"application/json"_s;
    if (language == u"xml") return u"application/xml"_s;
    if (language == u"html") return u"text/html"_s;
    if (language == u"javascript") return u"application/javascript"_s;
    return u"text/plain"_s;
}

// Walks one collection and gathers notes, the request count and the top variables in result, which
// parse() moves out afterwards, so a Reader serves one document. The "where" argument is the path
// of names down to an entry, such as "Shop / Users / List", and begins the notes about it.
// folder() is the entry point and must be started at depth 1, which marks the collection itself.
class Reader final {
public:
    PostmanImport result;

    // `inherited`: a folder above gives auth (a request without its own then inherits it).
    SidebarItem folder(const Json& node, const QString& name, const QString& where, bool inherited,
                       int depth) {
        SidebarItem f{.id = identifiers::newId(),
                      .name = name,
                      .type = SidebarItemType::folder,
                      .children = QList<SidebarItem>(),
                      .isExpanded = depth == 1};
        // The open state saved by the program's own export replaces the default above, which opens
        // the top folder alone.
        if (const Json* ext = member(node, collection_extension::kKey))
            if (const Json* expanded = member(*ext, "isExpanded");
                expanded && expanded->is_boolean())
                f.isExpanded = expanded->get<bool>();
        if (depth == 1) {
            // Also handed back on their own, for a runner that takes them without the tree.
            result.variables = variablesOf(node);
        }
        // Passing true keeps prerequest and test scripts out of the notes, because scriptOf()
        // carries them over just below.
        noteLevel(node, where, true);
        // The folder's (or collection's) scripts, auth and variables become its settings.
        FolderSettings settings;
        settings.preRequestScript = scriptOf(node, "prerequest");
        settings.testScript = scriptOf(node, "test");
        settings.variables = variablesOf(node);
        // Headers of a folder travel in the program's own member (Postman has none there).
        if (const Json* ext = member(node, collection_extension::kKey); ext && ext->is_object())
            if (const Json* h = member(*ext, "headers"); h && h->is_array())
                settings.headers = OrderedMap::fromSwitchable(rows(h), &settings.disabledHeaders,
                                                              Qt::CaseInsensitive);
        const Auth auth = readAuth(member(node, "auth"));
        if (!auth.type.isEmpty()) {
            // applyAuth() writes into a request, so a scratch one takes the values. The test for a
            // competing Authorization header is made for requests only, hence the false. When the
            // type is not carried over, the settings keep no auth and the folder is treated as if
            // it had set none.
            RequestModel a;
            if (applyAuth(auth, a, where, false)) settings.auth = request_auth::authOnly(a);
        }
        f.settings = settings;
        // A folder with noauth stops inheritance below it until another folder sets auth; one
        // without auth passes on what it received. With bearer at the top and noauth in a
        // subfolder, a request in that subfolder without auth of its own is not set to inherit.
        const bool passesAuth =
            settings.hasAuth() ? settings.auth.authType != u"No Auth"_s : inherited;
        const Json* items = member(node, "item");
        if (!items || !items->is_array()) return f;
        QList<SidebarItem> children;
        children.reserve(qsizetype(items->size()));
        for (const Json& child : *items) {
            if (!child.is_object()) {
                result.notes.append(where + u": an entry that is not an object was skipped"_s);
                continue;
            }
            const QString childName = textOr(child, "name", u"Untitled"_s);
            const QString childWhere = where + u" / "_s + childName;
            // An entry whose item member is an array is a folder, even if it has a request member
            // too; only otherwise is it read as a request.
            const Json* childItems = member(child, "item");
            if (childItems && childItems->is_array()) {
                // The collection is depth 1, so folders reach at most kMaxDepth - 1. If the limit
                // were 4, a folder inside one of depth 3 would be skipped with all its content and
                // a single note. This also bounds the recursion.
                if (depth + 1 >= SidebarItem::kMaxDepth) {
                    result.notes.append(childWhere + u": nested too deep, skipped"_s);
                    continue;
                }
                children.append(folder(child, childName, childWhere, passesAuth, depth + 1));
            } else if (const Json* request = member(child, "request")) {
                children.append(requestItem(child, *request, childName, childWhere, passesAuth));
            } else {
                result.notes.append(childWhere + u": neither a folder nor a request, skipped"_s);
            }
        }
        f.children = std::move(children);
        return f;
    }

private:
    // A collection's or folder's variables. Postman has no secret flag on them except the
    // "secret" type.
    static QList<Variable> variablesOf(const Json& node) {
        QList<Variable> out;
        const Json* vars = member(node, "variable");
        if (!vars || !vars->is_array()) return out;
        for (const Json& v : *vars) {
            const std::optional<QString> key = textOf(v, "key");
            if (!key || key->isEmpty()) continue;
            out.append(
                Variable{.name = *key,
                         .value = textOf(v, "value").value_or(QString()),
                         .secret = textOf(v, "type") == u"secret"_s,
                         .enabled = !(member(v, "disabled") && *member(v, "disabled") == true)});
        }
        return out;
    }

    // `request`'s auth from Postman's; false (and a note) for a type with no place here.
    bool applyAuth(const Auth& auth, RequestModel& request, const QString& where,
                   bool ownAuthorizationHeader) {
        // User name and password stay absent when the collection gives none, while token and key
        // fields fall back to empty text. Where false is returned the request has not been
        // touched, so its authType stays as it was.
        if (auth.type == u"basic") {
            request.authType = u"Basic Auth"_s;
            request.authUsername = auth.values.value(u"username"_s);
            request.authPassword = auth.values.value(u"password"_s);
        } else if (auth.type == u"bearer") {
            if (ownAuthorizationHeader) {
                result.notes.append(where +
                                    u": bearer token left out, an Authorization header "
                                    "is given"_s);
                return false;
            }
            request.authType = u"Bearer Token"_s;
            request.authToken = auth.values.value(u"token"_s).value_or(QString());
        } else if (auth.type == u"apikey") {
            request.authType = u"API Key"_s;
            request.apiKeyName = auth.values.value(u"key"_s).value_or(QString());
            request.apiKeyValue = auth.values.value(u"value"_s).value_or(QString());
            request.apiKeyIn = auth.values.value(u"in"_s) == u"query"_s ? u"query"_s : u"header"_s;
        } else if (auth.type == u"noauth") {
            request.authType = u"No Auth"_s;
        } else {
            result.notes.append(
                where + u": "_s + auth.type +
                u" authentication not carried over (only Basic, Bearer and API key)"_s);
            return false;
        }
        return true;
    }

    // The source of the node's script for `listen` ("prerequest", "test"): its "exec"
    // lines joined, or its text; empty when it has none.
    static QString scriptOf(const Json& node, const char* listen) {
        const Json* listed = member(node, "event");
        if (!listed || !(listed->is_array() || listed->is_object())) return {};
        // One event may stand alone, not in a list (collections written by hand do so).
        const Json events = listed->is_array() ? *listed : Json::array({*listed});
        // Several events for the same moment are joined in file order into one script; disabled
        // events and those without exec add nothing.
        QStringList parts;
        for (const Json& e : events) {
            if (textOf(e, "listen") != QString::fromLatin1(listen)) continue;
            if (const Json* disabled = member(e, "disabled"); disabled && *disabled == true)
                continue;
            const Json* script = member(e, "script");
            const Json* exec = script ? member(*script, "exec") : nullptr;
            if (!exec) continue;
            if (exec->is_string()) {
                parts.append(qs(exec->get<std::string>()));
            } else if (exec->is_array()) {
                QStringList lines;
                for (const Json& line : *exec) {
                    if (line.is_string()) lines.append(qs(line.get<std::string>()));
                }
                parts.append(lines.join(u'\n'));
            }
        }
        const QString text = parts.join(u'\n');
        // Blank lines alone count as no script. Otherwise the text is returned untrimmed, so
        // leading lines and indentation stay.
        return text.trimmed().isEmpty() ? QString() : text;
    }

    // `scriptsKept`: prerequest and test scripts are carried over, so they are not noted.
    void noteLevel(const Json& node, const QString& where, bool scriptsKept = false) {
        if (const Json* events = member(node, "event"); events && events->is_array()) {
            for (const Json& e : *events) {
                const QString listen = textOr(e, "listen", u"script"_s);
                if (scriptsKept && (listen == u"prerequest" || listen == u"test")) continue;
                const Json* script = member(e, "script");
                const Json* exec = script ? member(*script, "exec") : nullptr;
                // A missing exec, [] and [""] mean an empty script and give no note; an exec that
                // is one string counts as content.
                const bool empty = !exec || (exec->is_array() && exec->empty()) ||
                                   (exec->is_array() && exec->size() == 1 && exec->at(0) == "");
                if (!empty)
                    result.notes.append(where + u": "_s +
                                        (listen == u"prerequest" ? u"pre-request script"_s
                                         : listen == u"test"     ? u"test script"_s
                                                                 : listen + u" script"_s) +
                                        u" not carried over (scripts are not supported)"_s);
            }
        }
    }

    // A request's own variables have no place (a folder's and the collection's do).
    void noteRequestVariables(const Json& node, const QString& where) {
        if (const Json* vars = member(node, "variable"); vars && vars->is_array()) {
            for (const Json& v : *vars) {
                const std::optional<QString> key = textOf(v, "key");
                if (!key) continue;
                result.notes.append(where + u": variable "_s + *key +
                                    u" not carried over (variables of a request have no place; "
                                    "the folder's and the collection's do); {{"_s +
                                    *key + u"}} is left as typed"_s);
            }
        }
    }

    // Builds one request in an order the later steps rely on: hasHeader() needs the headers read,
    // and the content type can be cleared only after body() has set it.
    SidebarItem requestItem(const Json& item, const Json& r, const QString& name,
                            const QString& where, bool inherited) {
        ++result.requestCount;
        noteLevel(item, where, true);
        noteRequestVariables(item, where);
        RequestModel request;
        request.name = name;
        request.preRequestScript = scriptOf(item, "prerequest");
        request.testScript = scriptOf(item, "test");
        // Drops whatever type a new RequestModel starts with, so that a request without a body
        // does not carry one.
        request.bodyContentType.clear();
        // A request may be nothing but its URL. It keeps the model's default method and has no
        // headers, so it inherits whenever a folder above gives auth.
        if (r.is_string()) {
            request.url = qs(r.get<std::string>());
            if (inherited) request.authType = request_auth::kInherit;
            return {.id = identifiers::newId(), .name = name, .request = request};
        }
        request.method = textOr(r, "method", u"GET"_s);
        request.url = urlOf(member(r, "url"));
        if (const Json* url = member(r, "url"); url && url->is_object()) {
            // Path variables: the values of the URL's ":name" segments, in the path's order;
            // a value for a name the path does not have would never be sent.
            OrderedMap given;
            // The enabled flag of these rows is not looked at. For the path "/:a/:b" with rows c=3
            // and b=2, only b=2 is kept.
            for (OrderedMap::Switchable& row : rows(member(*url, "variable")))
                given.set(row.key, row.value);
            if (!given.isEmpty()) {
                QList<OrderedMap::Entry> values;
                for (const QString& name : path_variables::names(request.url))
                    if (const std::optional<QString> value = given.value(name))
                        values.append({name, *value});
                request.pathVariables = OrderedMap::fromUniqueEntries(std::move(values));
            }
        }

        // Headers: a list of {key, value, disabled}, or in v2.0 also "Key: Value" lines.
        // Rows switched off come along, switched off; one row per name, case aside.
        QList<OrderedMap::Switchable> headerRows;
        if (const Json* h = member(r, "header")) {
            if (h->is_array()) {
                headerRows = rows(h);
            } else if (h->is_string()) {
                for (const QString& line : qs(h->get<std::string>()).split(u'\n')) {
                    // The first colon splits, so a value may contain more of them: "X-Range: a:b"
                    // gives X-Range and "a:b". Lines without a colon or with nothing before it are
                    // skipped, and trimming also removes a carriage return at the end.
                    const qsizetype colon = line.indexOf(u':');
                    if (colon > 0)
                        headerRows.append(
                            {line.left(colon).trimmed(), line.mid(colon + 1).trimmed(), true});
                }
            }
        }
        // Only enabled names go in. A switched-off Authorization or Content-Type header therefore
        // causes no duplicate note, does not make hasHeader() true, and leaves the request's auth
        // and body type in force.
        QSet<QString> seenNames;
        for (const OrderedMap::Switchable& row : std::as_const(headerRows)) {
            if (!row.enabled) continue;
            const QString lower = row.key.toLower();
            if (seenNames.contains(lower))
                result.notes.append(where + u": header "_s + row.key +
                                    u" given more than once; the last value is kept"_s);
            seenNames.insert(lower);
        }
        const OrderedMap headers =
            OrderedMap::fromSwitchable(headerRows, &request.disabledHeaders, Qt::CaseInsensitive);
        auto hasHeader = [&](QStringView key) {
            return seenNames.contains(key.toString().toLower());
        };

        // Query rows switched off: the URL holds those that are on; these wait in Params.
        if (const Json* url = member(r, "url"); url && url->is_object()) {
            // Enabled rows are already part of the URL from urlOf(), so having them in params too
            // would give them twice. Until applyExtension() replaces it, params holds switched-off
            // rows only.
            QList<OrderedMap::Switchable> off;
            for (OrderedMap::Switchable& row : rows(member(*url, "query")))
                if (!row.enabled) off.append(std::move(row));
            request.params = OrderedMap::fromSwitchable(off, &request.disabledParams);
        }

        body(r, where, request);
        // With an enabled Content-Type header the header decides, so the type that body() derived
        // is removed.
        if (hasHeader(u"content-type")) request.bodyContentType.clear();

        // No auth of its own: the folders' (Postman's default), unless the request gives
        // its own Authorization header.
        const Auth auth = readAuth(member(r, "auth"));
        // If the type cannot be carried over, authType keeps the model's default and does not
        // become inherit, so the request does not take a folder's credentials in place of its own.
        if (!auth.type.isEmpty())
            applyAuth(auth, request, where, hasHeader(u"authorization"));
        else if (inherited && !hasHeader(u"authorization"))
            request.authType = request_auth::kInherit;
        request.headers = headers;

        // Last, because the saved content type and auth type replace those derived above, and the
        // saved URL is compared with the request.url built here.
        if (const Json* ext = member(item, collection_extension::kKey); ext && ext->is_object())
            applyExtension(*ext, request);
        if (const Json* responses = member(item, "response");
            responses && responses->is_array() && !responses->empty())
            result.notes.append(where + u": "_s + QString::number(responses->size()) +
                                u" saved example response(s) not carried over"_s);
        return {.id = identifiers::newId(), .name = name, .request = request};
    }

    // Each known mode sets the content type and its own fields; raw leaves bodyKind at the model's
    // default. A disabled body or one without a mode leaves the request as it was, and so does an
    // unknown mode, but with a note.
    void body(const Json& r, const QString& where, RequestModel& request) {
        const Json* b = member(r, "body");
        if (!b || !b->is_object() || flag(*b, "disabled")) return;
        const QString mode = textOr(*b, "mode");
        if (mode.isEmpty()) return;
        if (mode == u"raw") {
            request.body = textOr(*b, "raw");
            // Without options the language is text and the type becomes text/plain; with language
            // json it becomes application/json.
            QString language = u"text"_s;
            if (const Json* options = member(*b, "options"))
                if (const Json* raw = member(*options, "raw"))
                    language = textOr(*raw, "language", language);
            request.bodyContentType = contentTypeForLanguage(language);
        } else if (mode == u"urlencoded") {
            request.bodyKind = request_body::kForm;
            request.formFields = OrderedMap::fromSwitchable(rows(member(*b, "urlencoded")),
                                                            &request.disabledFormFields);
            request.bodyContentType = request_body::kFormType;
        } else if (mode == u"graphql") {
            const Json* g = member(*b, "graphql");
            request.bodyKind = request_body::kGraphql;
            request.graphqlQuery = g ? textOr(*g, "query") : QString();
            // Variables come as JSON text, or (older exports) as the JSON itself.
            const Json* vars = g ? member(*g, "variables") : nullptr;
            // JSON given directly is written out as text with an indent of two, so the model holds
            // text in both cases.
            if (vars && vars->is_string())
                request.graphqlVariables = qs(vars->get<std::string>());
            else if (vars && !vars->is_null())
                request.graphqlVariables = qs(vars->dump(2));
            request.bodyContentType = u"application/json"_s;
        } else if (mode == u"formdata") {
            request.bodyKind = request_body::kMultipart;
            request.bodyContentType = request_body::kMultipartType;
            const Json* list = member(*b, "formdata");
            // The kind is already set, so a multipart body without a list stays multipart with no
            // parts.
            if (!list || !list->is_array()) return;
            for (const Json& p : *list) {
                if (!p.is_object()) continue;
                const std::optional<QString> key = textOf(p, "key");
                if (!key) continue;
                MultipartPart part{.name = *key,
                                   .isFile = textOr(p, "type") == u"file",
                                   .value = {},
                                   .contentType = textOr(p, "contentType"),
                                   .enabled = !flag(p, "disabled")};
                if (!part.isFile) {
                    part.value = textOr(p, "value");
                    request.multipartParts.append(std::move(part));
                    continue;
                }
                // A file part names its file in "src": one path, or several (one part each).
                const Json* src = member(p, "src");
                // A src of ["a.png","b.png"] becomes two parts that share the name, content type
                // and enabled state; an empty list adds no part. A file part without src is kept
                // with an empty path.
                if (src && src->is_array()) {
                    for (const Json& one : *src) {
                        if (!one.is_string()) continue;
                        MultipartPart each = part;
                        each.value = qs(one.get<std::string>());
                        request.multipartParts.append(std::move(each));
                    }
                    continue;
                }
                if (src && src->is_string()) part.value = qs(src->get<std::string>());
                request.multipartParts.append(std::move(part));
            }
        } else if (mode == u"file") {
            request.bodyKind = request_body::kFile;
            const Json* f = member(*b, "file");
            const std::optional<QString> src = f ? textOf(*f, "src") : std::nullopt;
            if (src && !src->isEmpty()) request.bodyFile = *src;
            request.bodyContentType = request_body::guessedContentType(src.value_or(QString()));
        } else {
            result.notes.append(where + u": body mode "_s + mode + u" not carried over"_s);
        }
    }

    // Our own export: restores what the standard members cannot hold, as long as they
    // still say what was exported.
    static void applyExtension(const Json& ext, RequestModel& request) {
        // The exporter merged the parameters into raw and saved the typed URL and its params
        // apart. Merging them again must give the imported URL: if "{{baseUrl}}/users" with page=2
        // yields the "{{baseUrl}}/users?page=2" found in raw, the two are split again. If raw was
        // edited in between, the texts differ and the URL and params from the standard members
        // stay.
        if (const std::optional<QString> typed = textOf(ext, "url")) {
            QStringList disabled;
            OrderedMap params;
            if (const Json* p = member(ext, "params"); p && p->is_array())
                params = OrderedMap::fromSwitchable(rows(p), &disabled);
            RequestModel typedRequest;
            typedRequest.params = params;
            typedRequest.disabledParams = disabled;
            if (collection_extension::rawUrl(*typed, typedRequest.sentParams()) == request.url) {
                request.url = *typed;
                request.params = params;
                request.disabledParams = disabled;
            }
        }
        if (const std::optional<QString> type = textOf(ext, "bodyContentType"))
            request.bodyContentType = *type;
        if (const std::optional<QString> name = textOf(ext, "graphqlOperationName");
            name && request.bodyKind == request_body::kGraphql)
            request.graphqlOperationName = *name;
        // The exporter writes authType only for inherit and for auth that its Postman form cannot
        // hold. User name and password are replaced along with it, so a null or missing one ends
        // up absent.
        if (const std::optional<QString> authType = textOf(ext, "authType")) {
            request.authType = *authType;
            request.authUsername = textOf(ext, "authUsername");
            request.authPassword = textOf(ext, "authPassword");
        }
    }
};

}  // namespace

PostmanImport parse(const QByteArray& json) {
    PostmanImport out;
    if (json.size() > kMaxBytes) {
        out.error = u"The file is larger than 50 MB and was not read."_s;
        return out;
    }
    if (!nestingWithin(json, kMaxJsonDepth)) {
        out.error = u"The file is nested too deeply to be a collection."_s;
        return out;
    }
    // The false argument turns exceptions off: bad JSON gives a discarded value, which is tested
    // next.
    Json doc = Json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (doc.is_discarded()) {
        out.error = u"The file is not valid JSON."_s;
        return out;
    }
    // A collection shared through the API comes wrapped in {"collection": …}.
    if (doc.is_object() && doc.contains("collection") && !doc.contains("info")) {
        // Taken out into a local first, so that doc is not assigned from a part of the tree it is
        // about to drop.
        Json inner = std::move(doc["collection"]);
        doc = std::move(inner);
    }
    // These pointers lead into doc, so they may be taken only after the unwrapping above has
    // replaced it.
    const Json* info = member(doc, "info");
    const Json* items = member(doc, "item");
    // The SDK's own form has no "info": its name stands at the top (as newman reads it).
    const bool named = (info && info->is_object()) || (doc.is_object() && doc.contains("name"));
    if (!named || !items || !items->is_array()) {
        out.error = doc.is_object() && doc.contains("requests")
                        ? u"This is a Postman collection of format v1; export it as v2.1."_s
                        : u"This is not a Postman collection: \"info\" and \"item\" are missing."_s;
        return out;
    }
    const Json& head = info && info->is_object() ? *info : doc;
    const QString schema = textOr(head, "schema");
    Reader reader;
    // An unfamiliar schema is no reason to refuse, since the presence of a name and an item list
    // was checked above; the note tells how the text was read.
    if (!schema.isEmpty() && !schema.contains(u"v2.1") && !schema.contains(u"v2.0"))
        reader.result.notes.append(u"Schema "_s + schema + u": read as v2.1"_s);
    const QString name = textOr(head, "name", u"Imported collection"_s);
    // The name also begins the "where" path of the entries below. Nothing stands above the
    // collection, so no auth is inherited into it.
    SidebarItem folder = reader.folder(doc, name, name, false, 1);
    // Order matters: this assignment replaces the whole of out, so the folder has to be put in
    // afterwards.
    out = std::move(reader.result);
    out.folder = std::move(folder);
    return out;
}

}  // namespace postman_import
