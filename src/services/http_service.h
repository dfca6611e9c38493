#pragma once

// HttpService: one RequestModel in, one ResponseModel out, in two steps.
//
//   RequestModel ──buildRequest (pure)──► OutgoingRequest ──CurlDriver (libcurl multi,
//        URL completion, query merge,       url, headers,        on the event loop)
//        authorization, content type,       body bytes                  │
//        method check, body encoding                                    ▼
//   ResponseModel ◄──decodeBody (charset table)──── status, body bytes, Content-Type
//
// The stopwatch runs from the start of sendRequest until the whole body has arrived;
// decoding is not timed. Every failure on the way (URL, method, header, transport,
// decoding) becomes a status-0 response whose body is "Error: " and the failure's text.
#include "models/request_model.h"
#include "models/response_model.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// What goes on the wire for one request, built without any network: the pure first step
// of an exchange. `error` is set (and the rest meaningless) when the request cannot be
// sent at all, e.g. "Exception: Unsupported method: get".
struct OutgoingRequest {
    QString method;
    QByteArray url;  // fully encoded, as sent
    QList<QPair<QByteArray, QByteArray>>
        headers;                     // names as entered, one per name (case-insensitive)
    std::optional<QByteArray> body;  // UTF-8; absent for GET and for no body
    QString error;
};

// Turns a RequestModel into one HTTP exchange and always yields a ResponseModel.
class HttpService final {
public:
    using Completion = std::function<void(ResponseModel)>;

    // URL completion, query merge, authorization and content-type headers, method check
    // and body encoding. Pure; tested without a network.
    [[nodiscard]] static OutgoingRequest buildRequest(const RequestModel& request);

    // Decodes a body by the response's Content-Type charset. Returns false when the bytes
    // are not valid in the chosen encoding (and then sets `*error` when given). The result
    // is UTF-8 (shares `bytes` when they already are).
    [[nodiscard]] static bool decodeBody(const QByteArray& bytes, const QByteArray& contentType,
                                         QByteArray* utf8Out, QString* error = nullptr);

    // Runs the exchange on `client` (open, used by nothing else). `done` is called exactly
    // once, later, on the calling thread, never from inside this call. Never fails: every
    // failure is a status-0 response whose body starts with "Error: ". Does not close the
    // client; closing it from outside makes the exchange end as such a failure.
    void sendRequest(const RequestModel& request, const std::shared_ptr<HttpClient>& client,
                     Completion done) const;
};
