#include "interchange/har_export.h"

#include "interchange/curl_export.h"
#include "models/request_body.h"
#include "services/http_service.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace har_export {

namespace {

std::string s(const QString& text) {
    return text.toStdString();
}

std::string s(const QByteArray& bytes) {
    return bytes.toStdString();
}

Json requestOf(const RequestModel& r, bool includeSecrets) {
    // A token or an API key goes out as its placeholder, wherever it is sent.
    RequestModel probe = r;
    if (!includeSecrets) {
        if (probe.authToken && !probe.authToken->isEmpty())
            probe.authToken = curl_export::kTokenPlaceholder;
        if (probe.apiKeyValue && !probe.apiKeyValue->isEmpty())
            probe.apiKeyValue = curl_export::kApiKeyPlaceholder;
    }
    const OutgoingRequest out = HttpService::buildRequest(probe);
    Json headers = Json::array();
    Json query = Json::array();
    std::string url;
    std::optional<QByteArray> body;
    QString contentType;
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
    if (q >= 0) {
        for (const QString& pair :
             u.mid(q + 1).section(u'#', 0, 0).split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            query.push_back({{"name", s(eq < 0 ? pair : pair.left(eq))},
                             {"value", s(eq < 0 ? QString() : pair.mid(eq + 1))}});
        }
    }
    Json request = {{"method", s(r.method)},     {"url", url},
                    {"httpVersion", "HTTP/1.1"}, {"cookies", Json::array()},
                    {"headers", headers},        {"queryString", query},
                    {"headersSize", -1},         {"bodySize", body ? qint64(body->size()) : 0}};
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
        Json params = Json::array();
        for (const MultipartPart& part : sent.multipartParts) {
            Json param = {{"name", s(part.name)}};
            if (part.isFile) {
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

}  // namespace

bool hasSecrets(const QList<HistoryItem>& history) {
    for (const HistoryItem& item : history)
        if (curl_export::hasSecrets(item.request)) return true;
    return false;
}

QByteArray log(const QList<HistoryItem>& history, bool includeSecrets) {
    Json entries = Json::array();
    for (const HistoryItem& item : history) {
        const int status = item.responseStatus.value_or(0);
        Json response = {
            {"status", status},
            {"statusText", ""},
            {"httpVersion", "HTTP/1.1"},
            {"cookies", Json::array()},
            {"headers", Json::array()},
            {"content", {{"size", -1}, {"mimeType", ""}, {"comment", "not kept by the history"}}},
            {"redirectURL", ""},
            {"headersSize", -1},
            {"bodySize", -1}};
        const QDateTime at = item.timestamp.toLocalDateTime();
        entries.push_back({{"startedDateTime",
                            s(at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs))},
                           {"time", 0},
                           {"request", requestOf(item.request, includeSecrets)},
                           {"response", response},
                           {"cache", Json::object()},
                           {"timings", {{"send", 0}, {"wait", 0}, {"receive", 0}}}});
    }
    Json doc = {
        {"log",
         {{"version", "1.2"},
          {"creator", {{"name", "Brindlewick API Editor"}, {"version", BRINDLEWICK_VERSION}}},
          {"entries", entries}}}};
    const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace har_export
