/*
 * Turns a request model into the plain data the generators write from. A copy of the model is
 * adjusted and passed through HttpService::buildRequest, so the URL, headers and text body come
 * from the same code that sends requests. Form parts, a body file and Basic credentials are then
 * taken from the original model. If the build reports an error, the typed fields are used instead.
 */
#include "interchange/snippets/snippet_request.h"

#include "interchange/curl_export.h"
#include "models/request_body.h"
#include "services/http_service.h"

using namespace Qt::StringLiterals;

bool SnippetRequest::hasHeader(QStringView name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The first match wins, whatever its case. An absent header and one with an empty value both come
// back empty; hasHeader tells them apart.
QString SnippetRequest::header(QStringView name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QString SnippetRequest::bodyText() const {
    return body ? QString::fromUtf8(*body) : QString();
}

bool SnippetRequest::sendsEmptyBody() const {
    return method != u"GET" && method != u"HEAD";
}

namespace snippet_request {

SnippetRequest build(const RequestModel& request, bool includeSecrets) {
    RequestModel probe = request.withoutDisabledRows();
    if (!includeSecrets) {
        // An empty token stays empty, so no placeholder suggests a secret that was not set.
        if (probe.authToken && !probe.authToken->isEmpty())
            probe.authToken = curl_export::kTokenPlaceholder;
        if (probe.apiKeyValue && !probe.apiKeyValue->isEmpty())
            probe.apiKeyValue = curl_export::kApiKeyPlaceholder;
    }
    // Multipart and file bodies are written by each language from their parts and path;
    // the rest of the request is built as the program builds it.
    const bool sendsBody = request.method != u"GET" && request.method != u"HEAD";
    const bool multipart = sendsBody && request.bodyKind == request_body::kMultipart;
    const bool file = sendsBody && request.bodyKind == request_body::kFile;
    if (multipart || file) {
        // As a text request with no body, the probe gives buildRequest neither the form nor the
        // file to handle. A file body keeps its content type.
        probe.bodyKind = request_body::kText;
        probe.body.reset();
        if (multipart) probe.bodyContentType.clear();
    }
    const OutgoingRequest out = HttpService::buildRequest(probe);
    const bool basic =
        request.authType == u"Basic Auth" && request.authUsername && request.authPassword;

    SnippetRequest s;
    s.method = request.method;
    if (out.error.isEmpty()) {
        s.url = QString::fromUtf8(out.url);
        for (const auto& [name, value] : out.headers) {
            // Dropped only for Basic, whose credentials travel in s.basic; a Bearer header has to
            // stay in the list.
            if (basic && name.compare("authorization", Qt::CaseInsensitive) == 0) continue;
            s.headers.append({QString::fromLatin1(name), QString::fromUtf8(value)});
        }
        s.body = out.body;
    } else {
        // Not sendable as it stands (a header with a line break, an unparsable URL): the
        // fields as typed, so the user still gets code to look at.
        s.url = request.url.startsWith(u"http") ? request.url : u"https://"_s + request.url;
        for (const auto& [name, value] : probe.headers) s.headers.append({name, value});
        if (s.sendsEmptyBody() && request.body) s.body = request.body->toUtf8();
    }
    if (multipart) {
        s.isMultipart = true;
        s.body.reset();
        // Also removes a Content-Type typed by hand, which could not name the boundary the runtime
        // picks.
        s.headers.removeIf([](const auto& h) {
            return h.first.compare(u"content-type", Qt::CaseInsensitive) == 0;
        });
        for (const MultipartPart& p : request.multipartParts)
            if (p.enabled) s.parts.append({p.name, p.value, p.isFile, p.contentType});
    } else if (file) {
        s.body.reset();
        // A missing path becomes an empty one, so bodyFile is still set and hasBody() stays true.
        s.bodyFile = request.bodyFile.value_or(QString());
    }
    if (basic) {
        s.basic = SnippetRequest::Credentials{*request.authUsername,
                                              includeSecrets || request.authPassword->isEmpty()
                                                  ? *request.authPassword
                                                  : curl_export::kPasswordPlaceholder};
    }
    return s;
}

}  // namespace snippet_request
