#include "interchange/insomnia/insomnia_import.h"

#include "interchange/import_json.h"
#include "interchange/openapi/document_reader.h"
#include "models/identifiers.h"
#include "models/request_body.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;
using namespace import_json;

namespace insomnia_import {

namespace {

QString headerValue(const QList<OrderedMap::Switchable>& rows, QStringView name) {
    for (const OrderedMap::Switchable& row : rows)
        if (row.enabled && row.key.compare(name, Qt::CaseInsensitive) == 0) return row.value;
    return {};
}

class Reader final {
public:
    InsomniaImport result;

    // Rows of [{name, value, disabled}].
    QList<OrderedMap::Switchable> rows(const Json* list) {
        QList<OrderedMap::Switchable> out;
        if (!list || !list->is_array()) return out;
        for (const Json& p : *list) {
            const std::optional<QString> name = textOf(p, "name");
            if (!name || name->isEmpty()) continue;
            out.append({variables(*name), variables(text(p, "value")), !flag(p, "disabled")});
        }
        return out;
    }

    void noteTags(const QString& where, const QString& value) {
        if (value.contains(u"{%"))
            result.notes.append(where + u": a template tag ({% ... %}) is kept as text"_s);
    }

    SidebarItem request(const Json& r, const QString& where) {
        RequestModel m;
        const QString name = text(r, "name", u"Request"_s);
        m.name = name;
        m.method = text(r, "method", u"GET"_s).trimmed().toUpper();
        if (m.method.isEmpty()) m.method = u"GET"_s;
        const QString url = text(r, "url");
        noteTags(where, url);
        m.url = variables(url);

        const QList<OrderedMap::Switchable> headerRows = rows(member(r, "headers"));
        m.headers = OrderedMap::fromSwitchable(headerRows, &m.disabledHeaders, Qt::CaseInsensitive);
        m.params = OrderedMap::fromSwitchable(rows(member(r, "parameters")), &m.disabledParams);
        if (const Json* pathParams = member(r, "pathParameters");
            pathParams && pathParams->is_array())
            for (const Json& p : *pathParams)
                if (const std::optional<QString> n = textOf(p, "name"))
                    m.pathVariables.set(*n, variables(text(p, "value")));

        body(r, where, m);
        // A content type among the headers is the one sent; the body's own stays unused.
        if (!headerValue(headerRows, u"content-type").isEmpty() &&
            m.bodyKind != request_body::kMultipart)
            m.bodyContentType.clear();
        auth(member(r, "authentication"), where, m);
        for (const char* script : {"preRequestScript", "afterResponseScript"})
            if (!text(r, script).trimmed().isEmpty())
                result.notes.append(where + u": "_s + QString::fromLatin1(script) +
                                    u" not carried over (Insomnia's scripts use another API)"_s);
        ++result.requestCount;
        return {.id = identifiers::newId(), .name = name, .request = m};
    }

    void body(const Json& r, const QString& where, RequestModel& m) {
        m.bodyContentType.clear();
        const Json* b = member(r, "body");
        if (!b || !b->is_object()) return;
        const QString mime = text(*b, "mimeType");
        const QString base = mime.section(u';', 0, 0).trimmed().toLower();
        if (base == request_body::kFormType) {
            m.bodyKind = request_body::kForm;
            m.formFields =
                OrderedMap::fromSwitchable(rows(member(*b, "params")), &m.disabledFormFields);
            m.bodyContentType = request_body::kFormType;
        } else if (base == request_body::kMultipartType) {
            m.bodyKind = request_body::kMultipart;
            if (const Json* params = member(*b, "params"); params && params->is_array())
                for (const Json& p : *params) {
                    const std::optional<QString> n = textOf(p, "name");
                    if (!n) continue;
                    MultipartPart part{.name = variables(*n)};
                    part.isFile = text(p, "type") == u"file";
                    part.value = part.isFile ? text(p, "fileName") : variables(text(p, "value"));
                    part.enabled = !flag(p, "disabled");
                    m.multipartParts.append(part);
                }
        } else if (base == u"application/graphql") {
            m.bodyKind = request_body::kGraphql;
            const Json parsed = Json::parse(text(*b, "text").toStdString(), nullptr, false);
            if (parsed.is_object()) {
                m.graphqlQuery = variables(text(parsed, "query"));
                if (const Json* vars = member(parsed, "variables"))
                    m.graphqlVariables =
                        vars->is_string()
                            ? qs(vars->get<std::string>())
                            : qs(vars->dump(2, ' ', false, Json::error_handler_t::replace));
                if (const std::optional<QString> op = textOf(parsed, "operationName"))
                    m.graphqlOperationName = *op;
            } else {
                m.graphqlQuery = variables(text(*b, "text"));
            }
            m.bodyContentType = u"application/json"_s;
        } else if (const std::optional<QString> file = textOf(*b, "fileName");
                   file && !member(*b, "text")) {
            m.bodyKind = request_body::kFile;
            m.bodyFile = *file;
            m.bodyContentType = mime;
        } else if (const std::optional<QString> t = textOf(*b, "text")) {
            noteTags(where, *t);
            m.body = variables(*t);
            m.bodyContentType = mime;
        }
    }

    void auth(const Json* a, const QString& where, RequestModel& m) {
        if (!a || !a->is_object() || a->empty()) return;
        const QString type = text(*a, "type").toLower();
        if (type.isEmpty() || type == u"none") return;
        if (flag(*a, "disabled")) {
            result.notes.append(where + u": switched-off " + type + u" auth not carried over"_s);
            return;
        }
        if (type == u"basic") {
            m.authType = u"Basic Auth"_s;
            m.authUsername = variables(text(*a, "username"));
            m.authPassword = variables(text(*a, "password"));
        } else if (type == u"bearer") {
            m.authType = u"Bearer Token"_s;
            m.authToken = variables(text(*a, "token"));
            const QString prefix = text(*a, "prefix");
            if (!prefix.isEmpty() && prefix != u"Bearer")
                result.notes.append(where + u": token prefix \""_s + prefix +
                                    u"\" not carried over (Bearer is sent)"_s);
        } else if (type == u"apikey") {
            m.authType = u"API Key"_s;
            m.apiKeyName = variables(text(*a, "key"));
            m.apiKeyValue = variables(text(*a, "value"));
            m.apiKeyIn = text(*a, "addTo") == u"queryParams" ? u"query"_s : u"header"_s;
            if (text(*a, "addTo") == u"cookie")
                result.notes.append(where + u": API key in a cookie sent as a header instead"_s);
        } else {
            result.notes.append(where + u": "_s + type + u" auth not carried over"_s);
        }
    }

    // Environment data, nested objects flattened with dots ({{ _.a.b }} reads "a.b").
    void flatten(const Json& data, const QString& prefix, QList<Variable>& out, int depth) {
        if (!data.is_object() || depth > 32) return;
        for (auto it = data.begin(); it != data.end(); ++it) {
            const QString name = prefix + qs(it.key());
            if (it->is_object()) {
                flatten(*it, name + u'.', out, depth + 1);
                continue;
            }
            const QString value = variables(valueText(*it));
            bool replaced = false;
            for (Variable& v : out)
                if (v.name == name) {
                    v.value = value;
                    replaced = true;
                }
            if (!replaced) out.append({.name = name, .value = value});
        }
    }

    void environments(const QString& workspace, const Json* base, const QList<const Json*>& subs) {
        QList<Variable> common;
        if (base)
            flatten(member(*base, "data") ? *member(*base, "data") : Json::object(), {}, common, 0);
        if (subs.isEmpty()) {
            if (!common.isEmpty()) result.environments.append({workspace, common});
            return;
        }
        for (const Json* sub : subs) {
            QList<Variable> vars = common;
            if (const Json* data = member(*sub, "data")) flatten(*data, {}, vars, 0);
            result.environments.append(
                {workspace + u" ("_s + text(*sub, "name", u"Environment"_s) + u')', vars});
        }
    }

    // v4: resources joined by parentId.
    void version4(const Json& resources) {
        QHash<QString, QList<const Json*>> children;
        QList<const Json*> workspaces;
        for (const Json& r : resources) {
            if (!r.is_object()) continue;
            const QString type = text(r, "_type");
            if (type == u"workspace") workspaces.append(&r);
            children[text(r, "parentId")].append(&r);
        }
        QSet<QString> visited;
        // An export of requests without their workspace still has their top parent.
        if (workspaces.isEmpty()) {
            for (auto it = children.cbegin(); it != children.cend(); ++it) {
                bool orphan = true;
                for (const Json& r : resources)
                    if (r.is_object() && text(r, "_id") == it.key()) orphan = false;
                if (orphan && !it.key().isEmpty()) {
                    Json workspace = {{"_id", it.key().toStdString()}, {"name", "Insomnia"}};
                    _synthetic.push_back(workspace);
                }
            }
            for (const Json& w : _synthetic) workspaces.append(&w);
        }
        for (const Json* w : workspaces) {
            const QString id = text(*w, "_id");
            if (visited.contains(id)) continue;
            visited.insert(id);
            const QString name = text(*w, "name", u"Insomnia"_s);
            SidebarItem folder = group(id, name, name, children, visited, 1);
            result.folders.append(folder);
            const Json* base = nullptr;
            QList<const Json*> subs;
            for (const Json* r : children.value(id))
                if (text(*r, "_type") == u"environment") {
                    base = r;
                    for (const Json* s : children.value(text(*r, "_id")))
                        if (text(*s, "_type") == u"environment") subs.append(s);
                    break;
                }
            environments(name, base, subs);
        }
    }

    SidebarItem group(const QString& id, const QString& name, const QString& where,
                      const QHash<QString, QList<const Json*>>& children, QSet<QString>& visited,
                      int depth) {
        SidebarItem folder{.id = identifiers::newId(),
                           .name = name,
                           .type = SidebarItemType::folder,
                           .children = QList<SidebarItem>(),
                           .isExpanded = depth == 1};
        QList<const Json*> list = children.value(id);
        // Insomnia orders siblings by metaSortKey.
        std::stable_sort(list.begin(), list.end(), [](const Json* a, const Json* b) {
            const Json* ka = member(*a, "metaSortKey");
            const Json* kb = member(*b, "metaSortKey");
            const double x = ka && ka->is_number() ? ka->get<double>() : 0;
            const double y = kb && kb->is_number() ? kb->get<double>() : 0;
            return x < y;
        });
        for (const Json* r : list) {
            const QString type = text(*r, "_type");
            const QString childId = text(*r, "_id");
            const QString childName =
                text(*r, "name", type == u"request" ? u"Request"_s : u"Folder"_s);
            const QString childWhere = where + u" / "_s + childName;
            if (type == u"request") {
                folder.children->append(request(*r, childWhere));
            } else if (type == u"request_group") {
                if (visited.contains(childId)) {
                    result.notes.append(childWhere + u": a folder inside itself, left out"_s);
                    continue;
                }
                visited.insert(childId);
                if (depth + 1 >= SidebarItem::kMaxDepth) {
                    result.notes.append(childWhere + u": nested too deep, left out"_s);
                    continue;
                }
                SidebarItem sub =
                    group(childId, childName, childWhere, children, visited, depth + 1);
                if (const Json* a = member(*r, "authentication");
                    a && a->is_object() && !a->empty() && text(*a, "type") != u"none")
                    result.notes.append(childWhere + u": the folder's auth not carried over"_s);
                folder.children->append(sub);
            } else if (type == u"grpc_request" || type == u"websocket_request" ||
                       type == u"unit_test_suite" || type == u"api_spec" ||
                       type == u"socketio_request") {
                result.notes.append(childWhere + u": "_s + type + u" not carried over"_s);
            }
        }
        return folder;
    }

    // v5: a nested collection.
    void version5(const Json& tree) {
        const QString name = text(tree, "name", u"Insomnia"_s);
        SidebarItem folder{.id = identifiers::newId(),
                           .name = name,
                           .type = SidebarItemType::folder,
                           .children = QList<SidebarItem>(),
                           .isExpanded = true};
        if (const Json* items = member(tree, "collection"))
            folder.children = items5(*items, name, 1);
        result.folders.append(folder);
        if (const Json* env = member(tree, "environments"); env && env->is_object()) {
            QList<const Json*> subs;
            if (const Json* s = member(*env, "subEnvironments"); s && s->is_array())
                for (const Json& e : *s)
                    if (e.is_object()) subs.append(&e);
            environments(name, env, subs);
        }
        const QString type = text(tree, "type");
        if (!type.startsWith(u"collection."))
            result.notes.append(u"An Insomnia file of type \""_s + type +
                                u"\": only its requests are read"_s);
    }

    QList<SidebarItem> items5(const Json& list, const QString& where, int depth) {
        QList<SidebarItem> out;
        if (!list.is_array()) return out;
        for (const Json& item : list) {
            if (!item.is_object()) continue;
            const QString name =
                text(item, "name", member(item, "children") ? u"Folder"_s : u"Request"_s);
            const QString childWhere = where + u" / "_s + name;
            if (const Json* children = member(item, "children")) {
                if (depth + 1 >= SidebarItem::kMaxDepth) {
                    result.notes.append(childWhere + u": nested too deep, left out"_s);
                    continue;
                }
                out.append({.id = identifiers::newId(),
                            .name = name,
                            .type = SidebarItemType::folder,
                            .children = items5(*children, childWhere, depth + 1)});
                if (const Json* a = member(item, "authentication");
                    a && a->is_object() && !a->empty() && text(*a, "type") != u"none")
                    result.notes.append(childWhere + u": the folder's auth not carried over"_s);
            } else if (member(item, "url") || member(item, "method")) {
                out.append(request(item, childWhere));
            } else {
                result.notes.append(childWhere + u": not a request, left out"_s);
            }
        }
        return out;
    }

private:
    std::vector<Json> _synthetic;
};

}  // namespace

QString variables(const QString& text) {
    if (!text.contains(u"{{")) return text;
    static const QRegularExpression reference(
        u"\\{\\{\\s*(?:_\\.)?([A-Za-z0-9_\\-\\.\\$]+)\\s*\\}\\}"_s);
    QString out = text;
    out.replace(reference, u"{{\\1}}"_s);
    return out;
}

bool isInsomnia(const Json& tree) {
    if (!tree.is_object()) return false;
    if (text(tree, "_type") == u"export" && member(tree, "resources")) return true;
    return text(tree, "type").contains(u".insomnia.rest/"_s);
}

InsomniaImport fromTree(const Json& tree) {
    Reader reader;
    InsomniaImport& result = reader.result;
    if (!isInsomnia(tree)) {
        result.error = u"The file is not an Insomnia export."_s;
        return result;
    }
    if (const Json* resources = member(tree, "resources")) {
        const QString version = text(tree, "__export_format");
        if (version != u"4" && version != u"3") {
            result.error = u"Insomnia exports of format "_s + version + u" are not read here."_s;
            return result;
        }
        if (!resources->is_array()) {
            result.error = u"The file's resources are not a list."_s;
            return result;
        }
        result.format = u"Insomnia v4"_s;
        reader.version4(*resources);
    } else {
        result.format = u"Insomnia v5"_s;
        reader.version5(tree);
    }
    if (result.folders.isEmpty()) result.error = u"The export holds no workspace."_s;
    return std::move(reader.result);
}

InsomniaImport parse(const QByteArray& text) {
    if (text.size() > kMaxBytes) {
        InsomniaImport refused;
        refused.error = u"The file is larger than 50 MB and was not read."_s;
        return refused;
    }
    const document_reader::Result read = document_reader::read(text);
    if (!read.error.isEmpty()) {
        InsomniaImport failed;
        failed.error = read.error;
        return failed;
    }
    return fromTree(read.tree);
}

}  // namespace insomnia_import
