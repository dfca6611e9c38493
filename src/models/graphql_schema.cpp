/*
 * Turns an introspection answer into lookup tables and uses them to complete a query as it is
 * typed. fromAnswer fills the root types, the type names and each type's fields; completions scans
 * the text before the cursor and follows field names through those tables to find the type of the
 * innermost open selection. The scan is no full parser, so it copes with unfinished queries.
 */
#include "models/graphql_schema.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

// Each ofType level takes off one list or non-null wrapper: "[Item!]!" needs three to reach Item.
// A type wrapped more deeply than the query asks comes back without its name.
const QString GraphqlSchema::kIntrospectionQuery =
    u"query IntrospectionQuery { __schema { queryType { name } mutationType { name } "
    "subscriptionType { name } types { kind name fields(includeDeprecated: true) { name "
    "type { kind name ofType { kind name ofType { kind name ofType { kind name ofType { kind "
    "name } } } } } } inputFields { name type { kind name ofType { kind name ofType { kind "
    "name ofType { kind name } } } } } } } }"_s;

namespace {

// Gives empty text for a missing key, a null or another type, so callers can read an unchecked
// answer without exceptions.
QString textOf(const Json& obj, const char* key) {
    if (!obj.is_object()) return {};
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// The named type under any LIST and NON_NULL wrappers.
QString namedType(const Json& type) {
    const Json* t = &type;
    // A wrapper has no name of its own, so the first name found is the wanted one. The bound ends
    // the walk on absurdly deep nesting.
    for (int depth = 0; depth < 16 && t->is_object(); ++depth) {
        const QString name = textOf(*t, "name");
        if (!name.isEmpty()) return name;
        const auto of = t->find("ofType");
        if (of == t->end()) break;
        t = &*of;
    }
    return {};
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

}  // namespace

std::optional<GraphqlSchema> GraphqlSchema::fromAnswer(const QByteArray& answer, QString* error) {
    // The false turns exceptions off; bad JSON yields a discarded value, tested next.
    const Json doc = Json::parse(answer.constBegin(), answer.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        *error = u"The answer is not JSON"_s;
        return std::nullopt;
    }
    const auto data = doc.find("data");
    const Json* schema = nullptr;
    if (data != doc.end() && data->is_object()) {
        const auto s = data->find("__schema");
        if (s != data->end() && s->is_object()) schema = &*s;
    }
    // Errors are looked at only when the schema is missing, so an answer carrying both is
    // accepted.
    if (!schema) {
        const auto errors = doc.find("errors");
        if (errors != doc.end() && errors->is_array() && !errors->empty()) {
            const QString message = textOf(errors->front(), "message");
            *error = u"The server answered: "_s + (message.isEmpty() ? u"an error"_s : message);
        } else {
            *error = u"The answer holds no schema"_s;
        }
        return std::nullopt;
    }
    GraphqlSchema out;
    const auto root = [&](const char* key) {
        const auto it = schema->find(key);
        return it == schema->end() ? QString() : textOf(*it, "name");
    };
    out.queryType = root("queryType");
    out.mutationType = root("mutationType");
    out.subscriptionType = root("subscriptionType");
    const auto types = schema->find("types");
    if (types != schema->end() && types->is_array()) {
        for (const Json& type : *types) {
            const QString name = textOf(type, "name");
            if (name.isEmpty() || name.startsWith(u"__"_s)) continue;
            out.typeNames.append(name);
            QList<Field> list;
            // Object and interface types list "fields", input objects "inputFields"; the other
            // member is normally null and is skipped. A type with neither, such as a scalar, stays
            // in typeNames but gets no entry in `fields`.
            for (const char* member : {"fields", "inputFields"}) {
                const auto fields = type.find(member);
                if (fields == type.end() || !fields->is_array()) continue;
                for (const Json& field : *fields) {
                    const QString fieldName = textOf(field, "name");
                    const auto t = field.find("type");
                    if (!fieldName.isEmpty())
                        list.append({fieldName, t == field.end() ? QString() : namedType(*t)});
                }
            }
            if (!list.isEmpty()) out.fields.insert(name, std::move(list));
        }
    }
    return out;
}

QStringList GraphqlSchema::completions(const QString& query, qsizetype cursor,
                                       qsizetype* wordStart) const {
    // Clamped so that the at() calls below stay inside the text.
    cursor = qBound(qsizetype(0), cursor, query.size());
    qsizetype start = cursor;
    while (start > 0 && isNameChar(query.at(start - 1))) --start;
    *wordStart = start;
    const QString prefix = query.mid(start, cursor - start);

    // The selection sets open at the cursor, each with its type ("" when unknown).
    QStringList stack;
    QString lastName, fragmentType, operation;
    int parens = 0;
    bool afterOn = false, afterColon = false;
    // Stops at the start of the word being typed, so that unfinished word is not taken for a field
    // name.
    for (qsizetype i = 0; i < start; ++i) {
        const QChar c = query.at(i);
        if (c == u'#') {
            while (i < start && query.at(i) != u'\n') ++i;
            continue;
        }
        if (c == u'"') {
            const bool block = query.mid(i, 3) == u"\"\"\""_s;
            // Skips the string so that braces in it do not count. `i` ends on the last closing
            // quote, and the loop's own step moves past it. An unclosed string runs up to `start`
            // and ends the scan.
            i += block ? 3 : 1;
            while (i < start && !(block ? query.mid(i, 3) == u"\"\"\""_s : query.at(i) == u'"')) {
                if (!block && query.at(i) == u'\\') ++i;
                ++i;
            }
            if (block) i += 2;
            continue;
        }
        if (isNameChar(c)) {
            qsizetype j = i;
            while (j < start && isNameChar(query.at(j))) ++j;
            const QString word = query.mid(i, j - i);
            // One back, because the loop's ++i follows.
            i = j - 1;
            afterColon = false;
            // Words in parentheses must not replace lastName: in "user(id: $x) {" the brace still
            // belongs to "user".
            if (parens > 0) continue;
            if (afterOn) fragmentType = word;
            afterOn = word == u"on";
            if (stack.isEmpty() && (word == u"query" || word == u"mutation" ||
                                    word == u"subscription" || word == u"fragment"))
                operation = word;
            lastName = word;
            continue;
        }
        if (c == u'(') ++parens;
        if (c == u')') parens = qMax(0, parens - 1);
        if (c == u':') afterColon = true;
        // Braces inside parentheses are input object values, not selections, and must not touch
        // the stack.
        if (parens > 0 || c.isSpace() || c == u'(' || c == u')' || c == u':') continue;
        if (c == u'{') {
            QString type;
            // A type named after "on" wins; otherwise a top-level brace opens the operation's root
            // type, with queryType for a bare "{". Deeper braces look up the last field: in "{
            // user { na" the second brace finds user's type among the query type's fields. With an
            // alias, "me: user {", the last word is the real field.
            if (!fragmentType.isEmpty()) {
                type = fragmentType;
            } else if (stack.isEmpty()) {
                type = operation == u"mutation"       ? mutationType
                       : operation == u"subscription" ? subscriptionType
                                                      : queryType;
            } else {
                for (const Field& f : fields.value(stack.last()))
                    if (f.name == lastName) type = f.type;
            }
            stack.append(type);
            fragmentType.clear();
            lastName.clear();
            afterOn = false;
        } else if (c == u'}') {
            if (!stack.isEmpty()) stack.removeLast();
            lastName.clear();
            // Forgotten so that a following bare "{" starts from queryType again.
            if (stack.isEmpty()) operation.clear();
        }
    }

    QStringList candidates;
    // Parentheses with no open selection hold variable definitions, as in "query Q($id: I". Inside
    // a selection they hold arguments, for which nothing is offered.
    const bool typePlace = afterOn || (parens > 0 && stack.isEmpty() && afterColon);
    if (typePlace) {
        candidates = typeNames;
    } else if (!stack.isEmpty() && parens == 0) {
        for (const Field& f : fields.value(stack.last())) candidates.append(f.name);
        // Offered even when the type is unknown and `fields` has no entry for it.
        candidates.append(u"__typename"_s);
    }
    QStringList out;
    // Case is ignored in matching, but a name already typed exactly is left out.
    for (const QString& name : std::as_const(candidates))
        if (name.startsWith(prefix, Qt::CaseInsensitive) && name != prefix) out.append(name);
    return out;
}
