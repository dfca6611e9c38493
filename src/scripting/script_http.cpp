/*
 * Converts an HTTP request made by a script into a request record, and the response to it into the
 * answer the script receives.
 */
#include "scripting/script_http.h"

namespace script_http {

RequestModel request(const ScriptRequest& r) {
    RequestModel request{.url = r.url, .method = r.method, .body = r.body, .bodyContentType = {}};
    for (const auto& [k, v] : r.headers) request.headers.set(k, v);
    return request;
}

ScriptHttpAnswer answer(const ResponseModel& response) {
    ScriptHttpAnswer a;
    // Status code 0 marks a failed send whose body is the error text. The 7 characters of "Error:
    // " are cut by length, and the other fields keep their defaults.
    if (response.statusCode == 0) {
        a.error = response.bodyText().remove(0, QStringLiteral("Error: ").size());
        return a;
    }
    a.code = response.statusCode;
    a.body = response.bodyText();
    a.responseTime = response.durationMs;
    a.responseSize = response.sizeBytes;
    if (response.details && !response.details->hops.isEmpty()) {
        const ResponseHop& hop = response.details->hops.last();
        const QList<QByteArray> words = hop.statusLine.split(' ');
        // "HTTP/1.1 404 Not Found" splits into four words; those from the third on give "Not
        // Found".
        a.status = QString::fromUtf8(words.mid(2).join(' '));
        for (const auto& [k, v] : hop.headers) {
            a.headers.append({QString::fromUtf8(k), QString::fromUtf8(v)});
        }
    }
    return a;
}

}  // namespace script_http
