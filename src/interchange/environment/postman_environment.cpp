/*
 * Turns a Postman environment or globals file into a name and a list of variables, and writes such
 * a list back in the same layout. parse checks size and nesting on the raw bytes, builds the JSON
 * tree and hands it to fromTree, which can also be called with a tree that is already built. What
 * makes the whole file unusable comes back in error; a single value that is left out or merged is
 * named in notes while the rest is kept.
 */
#include "interchange/environment/postman_environment.h"

#include "interchange/import_json.h"

#include <QDateTime>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace import_json;

namespace postman_environment {

bool isEnvironment(const Json& tree) {
    const Json* values = member(tree, "values");
    // A Postman collection has "info" and "item", so a tree with either one is turned down even
    // when it also has a "values" array.
    if (!values || !values->is_array() || member(tree, "info") || member(tree, "item"))
        return false;
    const QString scope = text(tree, "_postman_variable_scope");
    // Without a scope, a "name" must be there too: {"values": []} is refused, {"name": "x",
    // "values": []} is accepted.
    return scope.isEmpty() ? member(tree, "name") != nullptr : true;
}

bool isGlobals(const Json& tree) {
    return isEnvironment(tree) && text(tree, "_postman_variable_scope") == u"globals";
}

PostmanEnvironmentImport fromTree(const Json& tree) {
    PostmanEnvironmentImport result;
    if (!isEnvironment(tree)) {
        result.error = u"The file is not a Postman environment or globals file."_s;
        return result;
    }
    result.globals = isGlobals(tree);
    result.name = text(tree, "name", result.globals ? u"Globals"_s : u"Environment"_s).trimmed();
    if (result.name.isEmpty()) result.name = u"Environment"_s;
    qsizetype index = 0;
    for (const Json& v : *member(tree, "values")) {
        // Counted before any value is left out, so the number in a note is the value's place in
        // the file, from 1.
        ++index;
        const QString key = text(v, "key");
        if (key.isEmpty()) {
            result.notes.append(u"Value %1: no key, left out"_s.arg(index));
            continue;
        }
        Variable variable{.name = key};
        if (const Json* value = member(v, "value")) variable.value = valueText(*value);
        variable.secret = text(v, "type") == u"secret";
        const Json* enabled = member(v, "enabled");
        // Just a literal false turns a variable off; a missing or non-boolean "enabled" leaves it
        // on.
        variable.enabled = !enabled || !enabled->is_boolean() || enabled->get<bool>();
        // A repeated key overwrites the earlier variable in place: A=1, B=2, A=3 gives A=3, B=2
        // and one note.
        bool replaced = false;
        for (Variable& existing : result.variables)
            if (existing.name == key) {
                existing = variable;
                replaced = true;
            }
        if (replaced)
            result.notes.append(u"\u201c"_s + key +
                                u"\u201d given more than once; the last is kept"_s);
        else
            result.variables.append(variable);
    }
    return result;
}

PostmanEnvironmentImport parse(const QByteArray& text) {
    PostmanEnvironmentImport result;
    if (text.size() > kMaxBytes) {
        result.error = u"The file is larger than 50 MB and was not read."_s;
        return result;
    }
    // An environment is two levels deep; anything far deeper is not one.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            // Skips the escaped byte, so \" does not end the string and brackets inside strings
            // are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Checked ahead of Json::parse, so the tree is not built for such input; 64 open
            // brackets pass, the 65th is refused.
            if (++depth > 64) {
                result.error = u"The file is nested deeper than 64 levels."_s;
                return result;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    const Json tree = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (tree.is_discarded()) {
        result.error = u"The file is not valid JSON."_s;
        return result;
    }
    return fromTree(tree);
}

QByteArray write(const QString& name, const QList<Variable>& variables, bool includeSecrets,
                 bool globals) {
    Json values = Json::array();
    for (const Variable& v : variables) {
        // A secret with lockedValue set is written as the placeholder even when includeSecrets is
        // true.
        const bool hidden = v.secret && (!includeSecrets || v.lockedValue);
        values.push_back(
            {{"key", v.name.toStdString()},
             {"value", hidden ? std::string(kSecretPlaceholder) : v.value.toStdString()},
             {"type", v.secret ? "secret" : "default"},
             {"enabled", v.enabled}});
    }
    const Json file = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                       {"name", name.toStdString()},
                       {"values", values},
                       {"_postman_variable_scope", globals ? "globals" : "environment"},
                       {"_postman_exported_at",
                        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
                       {"_postman_exported_using", "Brindlewick API Editor/" BRINDLEWICK_VERSION}};
    return QByteArray::fromStdString(file.dump(2, ' ', false, Json::error_handler_t::replace)) +
           '\n';
}

}  // namespace postman_environment
