#include "models/variable_resolver.h"

#include "models/path_variables.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

#include <initializer_list>
#include <optional>

namespace variables {

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.';
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// The reference that starts with the "{{" at `open`, if one does.
bool matchAt(QStringView text, qsizetype open, Reference* out) {
    qsizetype i = open + 2;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i])) ++i;
    const qsizetype nameStart = i;
    // "$" opens a dynamic variable ({{$guid}}).
    if (i < n && text[i] == u'$') ++i;
    while (i < n && isNameChar(text[i])) ++i;
    const qsizetype nameEnd = i;
    if (nameEnd == nameStart || (nameEnd == nameStart + 1 && text[nameStart] == u'$')) return false;
    while (i < n && isBlank(text[i])) ++i;
    if (i + 1 >= n || text[i] != u'}' || text[i + 1] != u'}') return false;
    out->start = open;
    out->length = i + 2 - open;
    out->name = text.sliced(nameStart, nameEnd - nameStart).toString();
    return true;
}

// Calls `visit` for each reference, in order; references never overlap.
template <typename Visit>
void scan(QStringView text, Visit&& visit) {
    qsizetype from = 0;
    Reference ref;
    while (true) {
        const qsizetype open = text.indexOf(u"{{", from);
        if (open < 0) return;
        if (matchAt(text, open, &ref)) {
            visit(ref);
            from = ref.start + ref.length;
        } else {
            // "{{{x}}}": the reference may begin one brace later.
            from = open + 1;
        }
    }
}

}  // namespace

std::optional<QString> dynamicValue(const QString& name) {
    auto* random = QRandomGenerator::global();
    auto pick = [&](std::initializer_list<const char16_t*> words) {
        const auto* it = words.begin() + random->bounded(int(words.size()));
        return QString::fromUtf16(*it);
    };
    if (name == u"$guid" || name == u"$randomUUID")
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (name == u"$timestamp") return QString::number(QDateTime::currentSecsSinceEpoch());
    if (name == u"$isoTimestamp")
        return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (name == u"$randomInt") return QString::number(random->bounded(1001));
    if (name == u"$randomBoolean")
        return random->bounded(2) ? QStringLiteral("true") : QStringLiteral("false");
    if (name == u"$randomAlphaNumeric")
        return QString(QChar(u"abcdefghijklmnopqrstuvwxyz0123456789"[random->bounded(36)]));
    if (name == u"$randomHexadecimal")
        return QString(QChar(u"0123456789abcdef"[random->bounded(16)]));
    if (name == u"$randomFirstName")
        return pick({u"Ada", u"Grace", u"Alan", u"Linus", u"Barbara", u"Ken"});
    if (name == u"$randomLastName")
        return pick({u"Lovelace", u"Hopper", u"Turing", u"Liskov", u"Thompson"});
    if (name == u"$randomFullName")
        return *dynamicValue(QStringLiteral("$randomFirstName")) + u' ' +
               *dynamicValue(QStringLiteral("$randomLastName"));
    if (name == u"$randomUserName")
        return dynamicValue(QStringLiteral("$randomFirstName"))->toLower() + u'.' +
               dynamicValue(QStringLiteral("$randomLastName"))->toLower();
    if (name == u"$randomEmail")
        return *dynamicValue(QStringLiteral("$randomUserName")) + QStringLiteral("@example.com");
    if (name == u"$randomWord")
        return pick({u"alpha", u"bravo", u"cedar", u"delta", u"ember", u"fjord"});
    if (name == u"$randomColor")
        return pick({u"red", u"green", u"blue", u"teal", u"olive", u"purple"});
    if (name == u"$randomCity") return pick({u"Lisbon", u"Oslo", u"Kyoto", u"Quito", u"Perth"});
    if (name == u"$randomCountry")
        return pick({u"Portugal", u"Norway", u"Japan", u"Ecuador", u"Australia"});
    if (name == u"$randomPrice") return QString::number(random->bounded(100000) / 100.0, 'f', 2);
    if (name == u"$randomIP") {
        return QStringLiteral("%1.%2.%3.%4")
            .arg(1 + random->bounded(254))
            .arg(random->bounded(256))
            .arg(random->bounded(256))
            .arg(1 + random->bounded(254));
    }
    if (name == u"$randomPhoneNumber") {
        return QStringLiteral("%1-%2-%3")
            .arg(200 + random->bounded(800))
            .arg(200 + random->bounded(800))
            .arg(1000 + random->bounded(9000));
    }
    return std::nullopt;
}

QList<Reference> references(QStringView text) {
    QList<Reference> out;
    scan(text, [&](const Reference& r) { out.append(r); });
    return out;
}

QString resolve(const QString& text, const VariableScope& scope, QStringList* unknown) {
    if (!text.contains(u"{{")) return text;
    QString out;
    qsizetype copied = 0;
    bool changed = false;
    scan(text, [&](const Reference& r) {
        const VariableScope::Entry* entry = scope.find(r.name);
        std::optional<QString> dynamic;
        if (!entry && r.name.startsWith(u'$')) dynamic = dynamicValue(r.name);
        if (!entry && !dynamic) {
            if (unknown && !unknown->contains(r.name)) unknown->append(r.name);
            return;
        }
        if (!changed) {
            out.reserve(text.size());
            changed = true;
        }
        out.append(QStringView(text).sliced(copied, r.start - copied));
        out.append(entry ? entry->value : *dynamic);
        copied = r.start + r.length;
    });
    if (!changed) return text;
    out.append(QStringView(text).sliced(copied));
    return out;
}

}  // namespace variables

ResolvedRequest resolveRequest(const RequestModel& request, const VariableScope& scope) {
    // Rows switched off are not sent, so their variables are neither resolved nor missed.
    ResolvedRequest out{request.withoutDisabledRows(), {}};
    QStringList& unknown = out.unresolved;
    RequestModel& r = out.request;
    auto text = [&](const QString& t) { return variables::resolve(t, scope, &unknown); };
    auto opt = [&](std::optional<QString>& t) {
        if (t) t = text(*t);
    };
    auto map = [&](const OrderedMap& m) {
        QList<OrderedMap::Entry> resolved;
        resolved.reserve(m.size());
        bool changed = false;
        for (const auto& [name, value] : m) {
            QString n = text(name);
            QString v = text(value);
            changed = changed || !n.isSharedWith(name) || !v.isSharedWith(value);
            resolved.append({std::move(n), std::move(v)});
        }
        return changed ? OrderedMap::fromEntries(std::move(resolved)) : m;
    };
    r.url = text(r.url);
    r.params = map(r.params);
    r.headers = map(r.headers);
    opt(r.body);
    opt(r.authUsername);
    opt(r.authPassword);
    opt(r.authToken);
    opt(r.apiKeyName);
    opt(r.apiKeyValue);
    r.formFields = map(r.formFields);
    r.pathVariables = map(r.pathVariables);
    opt(r.bodyFile);
    opt(r.graphqlQuery);
    opt(r.graphqlVariables);
    opt(r.graphqlOperationName);
    for (Assertion& a : r.assertions) {
        if (!a.enabled) continue;
        a.property = text(a.property);
        a.expected = text(a.expected);
    }
    for (MultipartPart& part : r.multipartParts) {
        part.name = text(part.name);
        part.value = text(part.value);
        part.contentType = text(part.contentType);
    }
    // Values go in after their own variables; a ":name" left without one is missed as an
    // unknown variable is.
    r.url = path_variables::substitute(r.url, r.pathVariables, &unknown);
    return out;
}
