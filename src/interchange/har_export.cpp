/*
 * Writes the request history as a HAR 1.2 log. For each item, log resolves variables, lets
 * requestOf build the request as it would go out, and takes the response from the lookup if that
 * still has it; otherwise the entry carries the recorded status alone. Secrets are held back in
 * two stages when they are not wanted: secret variables are removed from the scope before
 * resolving, then tokens, keys and the Basic password are replaced by placeholders. The document
 * is put together as an ordered JSON tree and turned into bytes at the very end.
 */
#include "interchange/har_export.h"

#include "interchange/curl_export.h"
#include "models/request_body.h"
#include "models/variable_resolver.h"
#include "services/http_service.h"
#include "text/text_decoding.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace har_export {

namespace {

std::string s(const QString& text) {
    return text.toStdString();
}

// Copies the bytes as they are, with no check that they are UTF-8; the dump at the end of log
// deals with those that are not.
std::string s(const QByteArray& bytes) {
    return bytes.toStdString();
}

Json requestOf(const RequestModel& r, bool includeSecrets) {
    // A token or an API key goes out as its placeholder, wherever it is sent.
    RequestModel probe = r;
    // The placeholders go into the copy before buildRequest runs, so they end up wherever it puts
    // the credential. Empty fields stay empty, so no placeholder appears for a credential that was
    // not set.
    if (!includeSecrets) {
        if (probe.authToken && !probe.authToken->isEmpty())
            probe.authToken = curl_export::kTokenPlaceholder;
        if (probe.apiKeyValue && !probe.apiKeyValue->isEmpty())
            probe.apiKeyValue = curl_export::kApiKeyPlaceholder;
        if (!probe.oauth2->accessToken.isEmpty())
            probe.oauth2->accessToken = curl_export::kTokenPlaceholder;
    }
    const OutgoingRequest out = HttpService::buildRequest(probe);
    Json headers = Json::array();
    Json query = Json::array();
    std::string url;
    std::optional<QByteArray> body;
    QString contentType;
    // Basic credentials are sent as base64 of user and password together, so a placeholder in the
    // finished header takes the place of the whole value, user name included.
    const bool secret =
        r.authType == u"Basic Auth" && curl_export::hasSecrets(r) && !includeSecrets;
    if (out.error.isEmpty()) {
        url = s(out.url);
        for (const auto& [name, value] : out.headers) {
            const bool hidden =
                secret && QByteArrayView(name).compare("authorization", Qt::CaseInsensitive) == 0;
            headers.push_back({{"name", s(name)},
                               {"value", hidden ? s(u"Basic "_s + curl_export::kPasswordPlaceholder)
                                                : s(value)}});
            // Taken from the headers that go out rather than from the model's field, so postData
            // names the type that is really sent.
            if (QByteArrayView(name).compare("content-type", Qt::CaseInsensitive) == 0)
                contentType = QString::fromUtf8(value);
        }
        body = out.body;
    } else {
        // Not sendable as it stands: the fields as typed.
        url = s(r.url);
        for (const auto& [name, value] : r.sentHeaders())
            headers.push_back({{"name", s(name)}, {"value", s(value)}});
        if (r.body && r.method != u"GET") body = r.body->toUtf8();
        contentType = r.bodyContentType;
    }
    const QString u = QString::fromStdString(url);
    const qsizetype q = u.indexOf(u'?');
    // Splits the query as it stands in the URL, with percent-escapes left in. "?a=1&b&&c=x=y#top"
    // gives a="1", b="" and c="x=y": the fragment is cut, empty pairs are skipped and just the
    // first "=" separates.
    if (q >= 0) {
        for (const QString& pair :
             u.mid(q + 1).section(u'#', 0, 0).split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            query.push_back({{"name", s(eq < 0 ? pair : pair.left(eq))},
                             {"value", s(eq < 0 ? QString() : pair.mid(eq + 1))}});
        }
    }
    // The cookies are filled in later by log, from the finished headers. In HAR, a size of -1
    // means that it is not known.
    Json request = {{"method", s(r.method)},     {"url", url},
                    {"httpVersion", "HTTP/1.1"}, {"cookies", Json::array()},
                    {"headers", headers},        {"queryString", query},
                    {"headersSize", -1},         {"bodySize", body ? qint64(body->size()) : 0}};
    // The parameter lists below are built from this copy, so rows that are switched off do not
    // show up as sent.
    const RequestModel sent = r.withoutDisabledRows();
    const bool bodiless = r.method == u"GET" || r.method == u"HEAD";
    if (bodiless) {
        // No body goes with these.
    } else if (r.bodyKind == request_body::kForm) {
        // The fields as typed beside the text that went.
        Json params = Json::array();
        for (const auto& [name, value] : sent.formFields)
            params.push_back({{"name", s(name)}, {"value", s(value)}});
        request["postData"] = {
            {"mimeType", s(contentType.isEmpty() ? request_body::kFormType : contentType)},
            {"params", params},
            {"text", s(body.value_or(QByteArray()))}};
    } else if (r.bodyKind == request_body::kMultipart) {
        // A multipart body is described by its parts alone, with no "text" member.
        Json params = Json::array();
        for (const MultipartPart& part : sent.multipartParts) {
            if (!part.enabled) continue;
            Json param = {{"name", s(part.name)}};
            if (part.isFile) {
                // Writes the bare file name, so a folder on the user's machine does not get into
                // the log: "/home/me/a.png" becomes "a.png". The type is still guessed from the
                // full value.
                param["fileName"] = s(QFileInfo(part.value).fileName());
                const QString type = part.contentType.isEmpty()
                                         ? request_body::guessedContentType(part.value)
                                         : part.contentType;
                param["contentType"] = s(type);
            } else {
                param["value"] = s(part.value);
                if (!part.contentType.isEmpty()) param["contentType"] = s(part.contentType);
            }
            params.push_back(std::move(param));
        }
        request["postData"] = {{"mimeType", s(request_body::kMultipartType)}, {"params", params}};
    } else if (r.bodyKind == request_body::kFile) {
        // The file's bytes are not kept: where they came from is.
        request["postData"] = {{"mimeType", s(contentType)},
                               {"text", ""},
                               {"comment", s(u"file: "_s + r.bodyFile.value_or(QString()))}};
    } else if (body) {
        request["postData"] = {{"mimeType", s(contentType)}, {"text", s(*body)}};
    }
    return request;
}

// The response part of an entry from an exchange still in memory.
Json responseJson(const ResponseModel& response) {
    // Null when the response has no details. Headers and cookies then stay empty, headersSize
    // stays -1 and the content comes from response.body.
    const ResponseDetails* d = response.details.get();
    Json headers = Json::array();
    Json cookies = Json::array();
    QByteArray statusText;
    QByteArray redirect;
    qint64 headersSize = -1;
    if (d && !d->hops.isEmpty()) {
        // The last hop is the final answer; headers of the redirects before it are not written to
        // the log.
        const ResponseHop& hop = d->hops.last();
        const QList<QByteArray> words = hop.statusLine.split(' ');
        // The reason phrase may hold spaces, so it is cut out by length: in "HTTP/1.1 404 Not
        // Found" the first two words and their spaces take 8 + 3 + 2 = 13 bytes, which leaves "Not
        // Found". "HTTP/2 200" has two words and gives an empty text.
        statusText = words.size() > 2
                         ? hop.statusLine.mid(words.at(0).size() + words.at(1).size() + 2)
                         : QByteArray();
        for (const auto& [name, value] : hop.headers) {
            headers.push_back({{"name", s(name)}, {"value", s(value)}});
            if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
                const ResponseCookie c = ResponseCookie::parse(value);
                Json cookie = {{"name", s(c.name)}, {"value", s(c.value)}};
                // Attribute names are matched without regard to case. Those with no branch here,
                // such as Max-Age, are left out.
                for (const auto& [attribute, v] : c.attributes) {
                    const QByteArray a = attribute.toLower();
                    if (a == "path")
                        cookie["path"] = s(v);
                    else if (a == "domain")
                        cookie["domain"] = s(v);
                    else if (a == "expires")
                        cookie["expires"] = s(v);
                    else if (a == "httponly")
                        cookie["httpOnly"] = true;
                    else if (a == "secure")
                        cookie["secure"] = true;
                }
                cookies.push_back(std::move(cookie));
            }
            if (name.compare("location", Qt::CaseInsensitive) == 0) redirect = value;
        }
        headersSize = hop.rawBlock().size() + 2;  // and the blank line that ends it
    }
    const QByteArray raw = d ? d->raw : response.body;
    Json content = {{"size", qint64(raw.size())},
                    {"mimeType", s(d ? d->contentType : QByteArray())}};
    // A JSON string has to be valid UTF-8, so a body with even one invalid sequence is written
    // whole as base64, with "encoding" telling the reader to decode it.
    if (text_decoding::firstInvalidUtf8(raw) < 0) {
        content["text"] = s(raw);
    } else {
        content["text"] = s(raw.toBase64());
        content["encoding"] = "base64";
    }
    return {{"status", response.statusCode},
            {"statusText", s(statusText)},
            {"httpVersion",
             s(d && !d->httpVersion.isEmpty() ? d->httpVersion : QByteArray("HTTP/1.1"))},
            {"cookies", cookies},
            {"headers", headers},
            {"content", content},
            {"redirectURL", s(redirect)},
            {"headersSize", headersSize},
            {"bodySize", response.sizeBytes}};
}

// HAR's phases in milliseconds from the measured ones in microseconds; the redirects
// before the final answer count as time blocked.
Json timingsOf(const ResponseTiming& t) {
    const auto ms = [](qint64 us) { return double(us) / 1000.0; };
    // -1 is HAR's mark for a phase that did not take place. HAR counts the TLS handshake inside
    // "connect" as well as in "ssl": a connect of 20 ms and a handshake of 30 ms are written as
    // connect 50 and ssl 30.
    return {{"blocked", t.redirects ? ms(t.redirects) : -1.0},
            {"dns", ms(t.dns)},
            {"connect", ms(t.connect + t.tls)},
            {"ssl", t.tls ? ms(t.tls) : -1.0},
            {"send", ms(t.send)},
            {"wait", ms(t.wait)},
            {"receive", ms(t.download)}};
}

// The request's cookies, from the Cookie header it went with.
Json cookiesOf(const Json& headers) {
    Json cookies = Json::array();
    for (const Json& h : headers) {
        if (QByteArray::fromStdString(h.value("name", std::string())).toLower() != "cookie")
            continue;
        // Splits at ";" and at the first "=" of each piece: "a=1; b; c=x=y" gives a="1", b="" and
        // c="x=y".
        for (const QByteArray& pair :
             QByteArray::fromStdString(h.value("value", std::string())).split(';')) {
            const QByteArray p = pair.trimmed();
            if (p.isEmpty()) continue;
            const qsizetype eq = p.indexOf('=');
            cookies.push_back({{"name", s(eq < 0 ? p : p.left(eq))},
                               {"value", s(eq < 0 ? QByteArray() : p.mid(eq + 1))}});
        }
    }
    return cookies;
}

// With a null scope the request comes back unresolved. Without includeSecrets it is resolved
// against a scope that lacks the secret variables, so their values cannot get in.
RequestModel resolved(const RequestModel& r, bool includeSecrets, const VariableScope* variables) {
    if (!variables) return r;
    return resolveRequest(r, includeSecrets ? *variables : variables->withoutSecrets()).request;
}

}  // namespace

// Checks the credentials held by the request itself first. Then it resolves the request with and
// without the secret variables: a difference means that one of them is really used, while a secret
// variable that no field refers to does not count.
bool hasSecrets(const QList<HistoryItem>& history, const VariableScope* variables) {
    for (const HistoryItem& item : history) {
        if (curl_export::hasSecrets(item.request)) return true;
        if (variables &&
            !(resolved(item.request, true, variables) == resolved(item.request, false, variables)))
            return true;
    }
    return false;
}

QByteArray log(const QList<HistoryItem>& history, bool includeSecrets,
               const ResponseLookup& responseOf, const VariableScope* variables) {
    Json entries = Json::array();
    qsizetype withResponse = 0;
    for (const HistoryItem& item : history) {
        const int status = item.responseStatus.value_or(0);
        // Both an empty lookup function and a null result mean that the response is no longer
        // there.
        const ResponseModel* kept = responseOf ? responseOf(item.id) : nullptr;
        // Variables are resolved first, so a token that came from a variable is also replaced by
        // its placeholder in requestOf.
        Json request = requestOf(resolved(item.request, includeSecrets, variables), includeSecrets);
        // Has to follow requestOf, since the cookies are read from the Cookie header among the
        // headers it produced.
        request["cookies"] = cookiesOf(request["headers"]);
        Json response;
        // HAR requires these three phases in each entry, so zeros stand in when nothing was
        // measured.
        Json timings = {{"send", 0}, {"wait", 0}, {"receive", 0}};
        double time = 0;
        if (kept) {
            ++withResponse;
            response = responseJson(*kept);
            if (kept->details) {
                // Replaces the "HTTP/1.1" that requestOf assumes with the version of the actual
                // exchange.
                if (!kept->details->httpVersion.isEmpty())
                    request["httpVersion"] = s(kept->details->httpVersion);
                timings = timingsOf(kept->details->timing);
                // The total is in microseconds and is divided down to milliseconds; durationMs in
                // the other branch already has that unit.
                time = double(kept->details->timing.total) / 1000.0;
            } else {
                time = double(kept->durationMs);
            }
        } else {
            // The status is 0 when the history item recorded none.
            response = {{"status", status},
                        {"statusText", ""},
                        {"httpVersion", "HTTP/1.1"},
                        {"cookies", Json::array()},
                        {"headers", Json::array()},
                        {"content",
                         {{"size", -1}, {"mimeType", ""}, {"comment", "not kept by the history"}}},
                        {"redirectURL", ""},
                        {"headersSize", -1},
                        {"bodySize", -1}};
        }
        // Qt writes a local time in ISO form without its offset. Fixing the offset first gives a
        // text that ends in one, such as "+02:00", so the moment stays clear in another time zone.
        const QDateTime at = item.timestamp.toLocalDateTime();
        entries.push_back({{"startedDateTime",
                            s(at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs))},
                           {"time", time},
                           {"request", request},
                           {"response", response},
                           {"cache", Json::object()},
                           {"timings", timings}});
    }
    // No comment is added when each item had its response, which includes an empty history (0 of
    // 0).
    const QString comment =
        withResponse == history.size()
            ? QString()
            : u"The history keeps no responses: only the %1 exchange(s) whose response a tab "
              "still showed carry headers, content and timings; the others carry their status "
              "alone."_s.arg(withResponse);
    Json doc = {
        {"log",
         {{"version", "1.2"},
          {"creator", {{"name", "Brindlewick API Editor"}, {"version", BRINDLEWICK_VERSION}}},
          {"entries", entries}}}};
    if (!comment.isEmpty()) doc["log"]["comment"] = s(comment);
    // The replace handler puts U+FFFD in place of bytes that are not valid UTF-8, for example in a
    // header value or a request body; the default handler would throw and the whole log would be
    // lost.
    const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace har_export
