#include "models/variable_resolver.h"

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
    while (i < n && isNameChar(text[i])) ++i;
    const qsizetype nameEnd = i;
    if (nameEnd == nameStart) return false;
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
        if (!entry) {
            if (unknown && !unknown->contains(r.name)) unknown->append(r.name);
            return;
        }
        if (!changed) {
            out.reserve(text.size());
            changed = true;
        }
        out.append(QStringView(text).sliced(copied, r.start - copied));
        out.append(entry->value);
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
    return out;
}
