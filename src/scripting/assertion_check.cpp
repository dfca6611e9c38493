/*
 * Turns each enabled assertion row into one test result by reading a value from the response and
 * comparing it with the row's expected text. evaluate walks the rows in order; read fetches the
 * row's source as text, with follow walking the path for JSON, and check applies the operator.
 * check returns a failure message, and an empty one means the row passed. Rows share no state, so
 * a JSON body is parsed again for each row that reads it.
 */
#include "scripting/assertion_check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <optional>

using namespace Qt::StringLiterals;

namespace assertion_check {

namespace {

// What a source reads: the value as text, or nothing when it is not there.
struct Read {
    // Unset means the value is missing, which differs from an empty string: a header with empty
    // text still exists.
    std::optional<QString> value;
    bool isNumber = false;
    QString problem;  // why it could not be read at all (the body is not JSON)
};

QString jsonText(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Bool:
            return v.toBool() ? u"true"_s : u"false"_s;
        case QJsonValue::Null:
            return u"null"_s;
        case QJsonValue::Double: {
            const double d = v.toDouble();
            // Whole numbers below 1e15 in size print as integers, so 3.0 becomes "3". Others keep
            // up to 17 significant digits, so 0.1 becomes "0.10000000000000001", and that is the
            // text contains and matches work on.
            return d == double(qint64(d)) && std::abs(d) < 1e15 ? QString::number(qint64(d))
                                                                : QString::number(d, 'g', 17);
        }
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        default:
            return {};
    }
}

// `path` as collections write it: "$.data[0].id", "data[0].id", "items.2.name".
std::optional<QJsonValue> follow(QJsonValue at, QString path) {
    // Each key found steps one level deeper into `at`: "$.data[0].id" gives the keys data, 0 and
    // id. An empty path or a lone "$" yields the root itself.
    path = path.trimmed();
    if (path.startsWith(u'$')) path.remove(0, 1);
    qsizetype i = 0;
    while (i < path.size()) {
        const QChar c = path.at(i);
        if (c == u'.') {
            ++i;
            continue;
        }
        QString key;
        // True only for an unquoted bracket such as [0], which can step into an array but not into
        // an object. A dotted number, as in items.2, can do either, and ['a.b'] reaches a key that
        // contains a dot.
        bool index = false;
        if (c == u'[') {
            const qsizetype end = path.indexOf(u']', i);
            if (end < 0) return std::nullopt;
            key = path.mid(i + 1, end - i - 1).trimmed();
            if (key.size() >= 2 && (key.startsWith(u'\'') || key.startsWith(u'"')))
                key = key.mid(1, key.size() - 2);
            else
                index = true;
            i = end + 1;
        } else {
            qsizetype end = i;
            while (end < path.size() && path.at(end) != u'.' && path.at(end) != u'[') ++end;
            key = path.mid(i, end - i);
            i = end;
        }
        bool isNumber = false;
        const int n = key.toInt(&isNumber);
        if (at.isArray() && isNumber) {
            const QJsonArray a = at.toArray();
            if (n < 0 || n >= a.size()) return std::nullopt;
            at = a.at(n);
        } else if (at.isObject() && !index) {
            const QJsonObject o = at.toObject();
            // A key that holds null is found and later reads as the text "null", so exists passes
            // for it; an absent key ends the walk with nothing.
            const auto it = o.constFind(key);
            if (it == o.constEnd()) return std::nullopt;
            at = it.value();
        } else {
            return std::nullopt;
        }
    }
    return at;
}

Read read(const Assertion& a, const ResponseModel& r) {
    if (a.source == u"status") return {QString::number(r.statusCode), true, {}};
    if (a.source == u"time") return {QString::number(r.durationMs), true, {}};
    if (a.source == u"size") return {QString::number(r.sizeBytes), true, {}};
    if (a.source == u"body") return {r.bodyText(), false, {}};
    if (a.source == u"header") {
        // Headers come from the last hop, the final response after any redirects. When a name
        // repeats, the first match gives the value.
        if (r.details && !r.details->hops.isEmpty()) {
            const QByteArray name = a.property.trimmed().toUtf8();
            for (const auto& [k, v] : r.details->hops.last().headers)
                if (k.compare(name, Qt::CaseInsensitive) == 0)
                    return {QString::fromUtf8(v), false, {}};
        }
        return {};
    }
    if (a.source == u"json") {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
        if (error.error != QJsonParseError::NoError)
            return {std::nullopt, false, u"the body is not JSON"_s};
        const QJsonValue root = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        const std::optional<QJsonValue> v = follow(root, a.property);
        if (!v) return {};
        return {jsonText(*v), v->isDouble(), {}};
    }
    return {std::nullopt, false, u"unknown source \u201c"_s + a.source + u"\u201d"_s};
}

QString quoted(const QString& text, bool number) {
    if (number) return text;
    const QString shown = text.size() > 200 ? text.left(200) + u"…"_s : text;
    return u'\'' + shown + u'\'';
}

std::optional<double> number(const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? std::optional(d) : std::nullopt;
}

// Empty when it holds; otherwise why not.
QString check(const Assertion& a, const Read& got) {
    if (!got.problem.isEmpty()) return got.problem;
    const QString& want = a.expected;
    const QString what = a.source == u"header" ? u"header "_s + a.property
                         : a.source == u"json" ? u"JSON path "_s + a.property
                                               : QString();
    if (a.op == u"exists") return got.value ? QString() : u"expected "_s + what + u" to exist"_s;
    // A missing value fails the remaining operators too, notEquals included. Only header and json
    // can arrive here without a value, so `what` is filled in whenever this message is built.
    if (!got.value) return u"expected "_s + what + u" to exist"_s;
    const QString& value = *got.value;
    const std::optional<double> have = number(value);
    const std::optional<double> need = number(want);
    const QString shown = quoted(value, got.isNumber || (have && a.source != u"body"));
    const QString wanted = quoted(want, bool(need));
    if (a.op == u"equals" || a.op == u"notEquals") {
        // Status, time, size and JSON values compare as numbers when both sides are numeric, so a
        // JSON 5 equals "5.0". Headers and the body compare as exact text: a header "1.0" does not
        // equal "1".
        const bool same = (have && need && (got.isNumber || a.source == u"json")) ? *have == *need
                                                                                  : value == want;
        if (a.op == u"equals")
            return same ? QString() : u"expected "_s + shown + u" to equal "_s + wanted;
        return !same ? QString() : u"expected "_s + shown + u" to not equal "_s + wanted;
    }
    if (a.op == u"contains")
        return value.contains(want)
                   ? QString()
                   : u"expected "_s + shown + u" to include "_s + quoted(want, false);
    if (a.op == u"matches") {
        const QRegularExpression pattern(want);
        if (!pattern.isValid())
            return u"\u201c"_s + want + u"\u201d is not a valid regular expression: "_s +
                   pattern.errorString();
        // The pattern may match anywhere in the value, so 20 matches 1200; a whole match needs
        // anchors.
        return pattern.match(value).hasMatch()
                   ? QString()
                   : u"expected "_s + shown + u" to match /"_s + want + u"/"_s;
    }
    if (a.op == u"lessThan" || a.op == u"greaterThan") {
        // Both comparisons are strict: 200 is neither below nor above 200. The value is checked
        // first, so its message wins when neither side is a number.
        if (!have) return u"expected "_s + shown + u" to be a number"_s;
        if (!need) return u"expected value "_s + quoted(want, false) + u" is not a number"_s;
        if (a.op == u"lessThan")
            return *have < *need ? QString() : u"expected "_s + shown + u" to be below "_s + wanted;
        return *have > *need ? QString() : u"expected "_s + shown + u" to be above "_s + wanted;
    }
    // An operator not handled above fails the row instead of letting it pass unnoticed.
    return u"unknown operator \u201c"_s + a.op + u"\u201d"_s;
}

}  // namespace

QString nameOf(const Assertion& a) {
    // Keys and display names are paired by position, so both lists must keep the same order. A
    // source or operator not in the lists appears in the name as written.
    const qsizetype s = Assertion::sources().indexOf(a.source);
    const qsizetype o = Assertion::operators().indexOf(a.op);
    QString name = s >= 0 ? Assertion::sourceNames().at(s) : a.source;
    if ((a.source == u"header" || a.source == u"json") && !a.property.isEmpty())
        name += u' ' + a.property;
    name += u' ' + (o >= 0 ? Assertion::operatorNames().at(o) : a.op);
    if (a.op != u"exists") name += u' ' + a.expected;
    return name;
}

QList<ScriptTestResult> evaluate(const QList<Assertion>& assertions,
                                 const ResponseModel& response) {
    QList<ScriptTestResult> out;
    for (const Assertion& a : assertions) {
        if (!a.enabled) continue;
        const QString failure = check(a, read(a, response));
        out.append(
            ScriptTestResult{.name = nameOf(a), .passed = failure.isEmpty(), .message = failure});
    }
    return out;
}

}  // namespace assertion_check
