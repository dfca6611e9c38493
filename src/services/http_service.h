#pragma once

// HttpService: one RequestModel in, one ResponseModel out, in two steps.
//
//   RequestModel ──buildRequest (pure)──► OutgoingRequest ──CurlDriver (libcurl multi)──┐
//        URL completion, query merge,       url, headers,                                │
//        authorization, content type,       body bytes                                   ▼
//        method check, body encoding                     status, body bytes checked for UTF-8
//                                                        as they came, Content-Type
//   ResponseModel ◄──decodeBody (charset table)──────────────────────────────────────────┘
//
// Threads: sendRequest only hands the exchange to the network thread and returns. Building,
// sending, receiving and decoding all happen there; the calling thread receives the finished
// ResponseModel (its body an implicitly shared buffer, handed over, not copied) and, when
// asked for, progress at most every 100 ms.
//
//   calling thread: sendRequest ─post─► network thread: buildRequest, CurlDriver, decodeBody
//   calling thread: done(response) ◄─post── (and progress(received, expected) meanwhile)
//
// The stopwatch runs from the start of sendRequest until the whole body has arrived;
// decoding is not timed. Every failure on the way (URL, method, header, transport,
// decoding) becomes a status-0 response whose body is "Error: " and the failure's text.
#include "models/proxy_settings.h"
#include "models/request_model.h"
#include "models/response_model.h"
#include "models/tls_settings.h"
#include "services/transfer_progress.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// One part of a multipart/form-data body as libcurl is to write it.
struct OutgoingPart {
    QByteArray name;
    QByteArray data;         // a text part's bytes
    QString filePath;        // a file part: streamed from here when sent; empty for text
    QByteArray fileName;     // a file part's name in its Content-Disposition
    QByteArray contentType;  // empty: none
    bool operator==(const OutgoingPart& other) const = default;
};

// What goes on the wire for one request, built without any network: the pure first step
// of an exchange. `error` is set (and the rest meaningless) when the request cannot be
// sent at all, e.g. "Exception: Unsupported method: G T" or "File not found: /a/b".
struct OutgoingRequest {
    QString method;
    QByteArray url;  // fully encoded, as sent
    QList<QPair<QByteArray, QByteArray>>
        headers;                     // names as entered, one per name (case-insensitive)
    std::optional<QByteArray> body;  // UTF-8; absent for GET and for no body
    // A file sent as the whole body, streamed from disk (then `body` is absent), and its
    // size when it was checked.
    QString bodyFile;
    qint64 bodyFileSize = 0;
    // A multipart/form-data body; libcurl writes the boundary and its content type.
    std::optional<QList<OutgoingPart>> parts;
    QString error;
    int timeoutSeconds = 0;  // the whole exchange's limit; 0 for none

    // How it travels: the request's options over the defaults.
    QString httpVersion = QStringLiteral("auto");
    bool followRedirects = true;
    int maxRedirects = 5;
    bool keepMethodOnRedirect = false;
    bool sendAuthAfterRedirect = false;
    bool verifyTls = true;
    bool newConnection = false;
    bool useCookieJar = true;
    // Headers that carry credentials (those the program adds from the auth settings, and
    // the user's own Authorization and Cookie), lower-case: left out after a redirect to
    // another origin. And an API key sent in the query, name and value, as sent.
    QList<QByteArray> credentialHeaders;
    std::optional<QPair<QByteArray, QByteArray>> credentialQuery;
    // A certificate the user trusted for this host and port: the SHA-256 of its public
    // key. It is then the only one accepted there, whoever issued it.
    std::optional<QByteArray> pinnedKey;
    // PEM files whose authorities are trusted beside the system's.
    QStringList caFiles;
    // Client certificates by host and port; each hop shows the one for its own.
    QList<ClientCertificate> clientCertificates;
    // Auth that libcurl performs itself ("Digest Auth", "NTLM Auth", "AWS Signature"): sent
    // to the first origin only, as the credential headers are, unless sendAuthAfterRedirect.
    struct LibcurlAuth {
        unsigned long methods = 0;  // CURLAUTH_DIGEST, CURLAUTH_NTLM, CURLAUTH_AWS_SIGV4
        QByteArray user;
        QByteArray password;
        QByteArray awsSigV4;  // "aws:amz:<region>:<service>"
        bool operator==(const LibcurlAuth& other) const = default;
    };
    std::optional<LibcurlAuth> libcurlAuth;
    // The proxy each hop takes (redirects may lead to hosts the bypass list names).
    ProxyRoute proxy;
    // The most decoded body bytes held in memory; past it the exchange ends. 0: none.
    qint64 responseLimit = 0;
    // When set, the body is written to this file (atomically) instead of memory.
    QString saveTo;
};

// Turns a RequestModel into one HTTP exchange and always yields a ResponseModel.
class HttpService final {
public:
    using Completion = std::function<void(ResponseModel)>;
    using Progress = std::function<void(const TransferProgress&)>;

    // Content-Length and Transfer-Encoding: a user's value is left out and the true one
    // sent (the body's length, or none without a body).
    [[nodiscard]] static bool isOwnHeader(QStringView name);

    // URL completion, query merge, authorization and content-type headers, method check
    // and body encoding. Pure; tested without a network.
    [[nodiscard]] static OutgoingRequest buildRequest(const RequestModel& request,
                                                      const ExchangeDefaults& defaults = {},
                                                      const TlsSettings& tls = {},
                                                      const ProxySettings& proxy = {},
                                                      const ProxyEnvironment& environment = {});

    // Decodes a body by the response's Content-Type charset. Returns false when the bytes
    // are not valid in the chosen encoding (and then sets `*error` when given). The result
    // is UTF-8 (shares `bytes` when they already are).
    [[nodiscard]] static bool decodeBody(const QByteArray& bytes, const QByteArray& contentType,
                                         QByteArray* utf8Out, QString* error = nullptr);

    // Runs the exchange on `client` (open, used by nothing else). `done` is called exactly
    // once, later, on the calling thread (which must run an event loop), never from inside
    // this call. Never fails: every failure is a status-0 response whose body starts with
    // "Error: ". Does not close the client; closing it (on the calling thread) before `done`
    // ran makes the exchange end as such a failure. At application exit an exchange still
    // running is dropped without calling `done`.
    void sendRequest(const RequestModel& request, const std::shared_ptr<HttpClient>& client,
                     Completion done) const;
    // As above, and `progress` is called on the calling thread while the body arrives, at
    // most once per 100 ms, never after `done` nor after the client was closed.
    void sendRequest(const RequestModel& request, const std::shared_ptr<HttpClient>& client,
                     Completion done, Progress progress) const;
    // As above, with the response body written to the file `saveTo` as it arrives, never
    // held in memory: into a temporary file beside it, renamed to `saveTo` once the body
    // is complete and removed when the exchange fails or is cancelled. The response's
    // body is then empty and its details name the file.
    void sendRequest(const RequestModel& request, const std::shared_ptr<HttpClient>& client,
                     Completion done, Progress progress, const QString& saveTo) const;

    // A limit on each later exchange, from its start until its whole body has arrived; one
    // that runs over ends as "Error: Request timed out after N s". 0 (the default): none.
    void setTimeoutSeconds(int seconds) { _timeoutSeconds = qMax(0, seconds); }
    [[nodiscard]] int timeoutSeconds() const { return _timeoutSeconds; }

    // The cookie jar that every exchange shares (those whose request turns it off aside),
    // as lines of libcurl's cookie engine (Cookie::toLine). `done` runs on the calling
    // thread, which must run an event loop.
    static void readCookies(std::function<void(QList<QByteArray>)> done);
    static void replaceCookies(QList<QByteArray> lines, std::function<void()> done = {});

    // What a request's options fall back on, for each later exchange.
    void setExchangeDefaults(const ExchangeDefaults& defaults) { _defaults = defaults; }
    [[nodiscard]] const ExchangeDefaults& exchangeDefaults() const { return _defaults; }
    // Trusted certificates and extra authorities, for each later exchange.
    void setTlsSettings(const TlsSettings& tls) { _tls = tls; }
    [[nodiscard]] const TlsSettings& tlsSettings() const { return _tls; }
    // Settings → "Proxy…", for each later exchange; "system" reads the environment's
    // variables at each send.
    void setProxySettings(const ProxySettings& proxy) { _proxy = proxy; }
    [[nodiscard]] const ProxySettings& proxySettings() const { return _proxy; }

    // The most body bytes (content coding undone) an exchange may hold in memory; one that
    // would hold more ends as "Error: Response larger than 1 GB; use Send and Save to File".
    // 0: no limit. Bodies saved to a file are not limited.
    static constexpr qint64 kDefaultResponseLimit = qint64(1) << 30;
    void setResponseLimit(qint64 bytes) { _responseLimit = qMax<qint64>(0, bytes); }
    [[nodiscard]] qint64 responseLimit() const { return _responseLimit; }
    // "100 MB", "1 GB", "4 GB": the limit as the message and the settings name it.
    [[nodiscard]] static QString limitText(qint64 bytes);

private:
    int _timeoutSeconds = 0;
    ExchangeDefaults _defaults;
    TlsSettings _tls;
    ProxySettings _proxy;
    qint64 _responseLimit = kDefaultResponseLimit;
};
