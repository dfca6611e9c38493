/*
 * Translates between the program's records and what scripts see. Before a run, scriptRequest
 * flattens the request, and make packs it with the variables, the run info and, if there is one,
 * the response into a JSON object. After a run, applyRequest compares the request as shown with
 * the request as the script left it and carries the differences back, and apply puts variable
 * changes into one scope's values. applyRequest depends on `before` being what scriptRequest gave
 * for the same request.
 */
#include "scripting/script_context.h"

#include <QJsonArray>
#include <QUrl>

namespace script_context {

namespace {

QJsonObject toObject(const QHash<QString, QString>& values) {
    QJsonObject out;
    for (auto it = values.begin(); it != values.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

// An array of [name, value] pairs rather than an object, so that order and repeated names survive,
// as with several Set-Cookie headers.
QJsonArray pairs(const QList<QPair<QString, QString>>& list) {
    QJsonArray out;
    for (const auto& [k, v] : list) out.append(QJsonArray{k, v});
    return out;
}

QString reasonPhrase(const ResponseModel& r) {
    if (!r.details || r.details->hops.isEmpty()) return {};
    const QByteArray& line = r.details->hops.last().statusLine;
    // "HTTP/1.1 200 OK": the words after the code.
    const qsizetype first = line.indexOf(' ');
    // "HTTP/1.1 404 Not Found" has its first two spaces at 8 and 12, so the text from 13 on is
    // "Not Found". A line without a second space, such as "HTTP/2 200", gives an empty phrase.
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    return second < 0 ? QString() : QString::fromUtf8(line.mid(second + 1)).trimmed();
}

}  // namespace

ScriptRequest scriptRequest(const RequestModel& request) {
    ScriptRequest out{request.url, request.method, {}, request.body};
    if (!request.params.isEmpty()) {
        QStringList query;
        for (const auto& [k, v] : request.params) query.append(k + u'=' + v);
        // Names and values are joined as they stand, without percent-encoding. With a=1 and b=2,
        // /p becomes /p?a=1&b=2, and /p?x=0 becomes /p?x=0&a=1&b=2.
        out.url += (out.url.contains(u'?') ? u'&' : u'?') + query.join(u'&');
    }
    for (const auto& [k, v] : request.headers) out.headers.append({k, v});
    return out;
}

QJsonObject make(const RequestModel& request, const ResponseModel* response,
                 const Variables& variables, const Info& info) {
    const ScriptRequest r = scriptRequest(request);
    // An absent body goes in as JSON null, which keeps it distinct from an empty string.
    QJsonObject context{
        {QStringLiteral("request"),
         QJsonObject{{QStringLiteral("id"), info.requestId},
                     {QStringLiteral("name"), info.requestName},
                     {QStringLiteral("url"), r.url},
                     {QStringLiteral("method"), r.method},
                     {QStringLiteral("headers"), pairs(r.headers)},
                     {QStringLiteral("body"), r.body ? QJsonValue(*r.body) : QJsonValue()}}},
        {QStringLiteral("variables"),
         QJsonObject{{QStringLiteral("globals"), toObject(variables.globals)},
                     {QStringLiteral("environment"), toObject(variables.environment)},
                     {QStringLiteral("collection"), toObject(variables.collection)},
                     {QStringLiteral("local"), toObject(variables.local)},
                     {QStringLiteral("data"), toObject(variables.data)}}},
        {QStringLiteral("info"),
         QJsonObject{{QStringLiteral("requestName"), info.requestName},
                     {QStringLiteral("requestId"), info.requestId},
                     {QStringLiteral("iteration"), info.iteration},
                     {QStringLiteral("iterationCount"), info.iterationCount}}}};
    // Without a response, the response and cookies keys are left out altogether rather than set to
    // null.
    if (response) {
        QList<QPair<QString, QString>> headers;
        QJsonArray cookies;
        if (response->details && !response->details->hops.isEmpty()) {
            // Headers and cookies are those of the last hop; cookies set by earlier redirects are
            // not listed.
            for (const auto& [k, v] : response->details->hops.last().headers) {
                headers.append({QString::fromUtf8(k), QString::fromUtf8(v)});
                if (k.compare("set-cookie", Qt::CaseInsensitive) == 0) {
                    const ResponseCookie c = ResponseCookie::parse(v);
                    cookies.append(
                        QJsonObject{{QStringLiteral("name"), QString::fromUtf8(c.name)},
                                    {QStringLiteral("value"), QString::fromUtf8(c.value)}});
                }
            }
        }
        context.insert(QStringLiteral("response"),
                       QJsonObject{{QStringLiteral("code"), response->statusCode},
                                   {QStringLiteral("status"), reasonPhrase(*response)},
                                   {QStringLiteral("headers"), pairs(headers)},
                                   {QStringLiteral("body"), response->bodyText()},
                                   {QStringLiteral("responseTime"), response->durationMs},
                                   {QStringLiteral("responseSize"), response->sizeBytes}});
        context.insert(QStringLiteral("cookies"), cookies);
    }
    return context;
}

RequestModel applyRequest(const RequestModel& request, const ScriptRequest& before,
                          const ScriptRequest& after) {
    RequestModel out = request;
    // The URL shown to the script already contains the params, so keeping the rows beside a
    // changed URL would send them twice. With the URL unchanged, the rows stay separate from it.
    if (after.url != before.url) {
        out.url = after.url;
        out.params = OrderedMap();
    }
    if (after.method != before.method) out.method = after.method;
    if (after.headers != before.headers) {
        OrderedMap headers;
        for (const auto& [k, v] : after.headers) headers.set(k, v);
        out.headers = headers;
    }
    if (after.body != before.body) out.body = after.body;
    return out;
}

void apply(QHash<QString, QString>& values, const ScriptVariableChanges& changes) {
    // Removal comes first, so a name both unset and set keeps its set value.
    for (const QString& name : changes.unset) values.remove(name);
    for (auto it = changes.set.begin(); it != changes.set.end(); ++it)
        values.insert(it.key(), it.value());
}

}  // namespace script_context
