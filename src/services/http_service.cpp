#include "services/http_service.h"

#include "models/form_encoding.h"
#include "models/graphql_body.h"
#include "models/http_method.h"
#include "models/request_body.h"
#include "services/curl_driver.h"
#include "services/curl_library.h"
#include "services/http_client.h"
#include "services/network_thread.h"
#include "services/thread_mailbox.h"
#include "text/text_decoding.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using FormData = form_encoding::Fields;
using form_encoding::set;

// ---- URL ----

struct UrlHandle {
    const CurlApi& curl;
    CURLU* url = curl.url();
    explicit UrlHandle(const CurlApi& api) : curl(api) {}
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;
    ~UrlHandle() { curl.urlCleanup(url); }
};

QByteArray takeCurlString(const CurlApi& curl, char* text) {
    QByteArray bytes(text);
    curl.free(text);
    return bytes;
}

// What libcurl can hold of a request's line and headers (its request buffer); past it the
// send fails as "Out of memory", which says nothing of the cause.
constexpr qsizetype kMaxRequestHead = qsizetype(1) << 20;

QString tooLongText(qint64 bytes) {
    return u"Request too long: its URL and headers take "_s +
           QString::number((bytes + 1023) / 1024) + u" KB, at most 1024 KB can be sent"_s;
}

// The scheme of a URL typed with one other than http or https ("file", "ftp"), lower case;
// empty for http, https (in any case: a capital one is left to the rule below) or none.
QString otherScheme(const QString& url) {
    const qsizetype sep = url.indexOf(u"://");
    if (sep <= 0 || !url.at(0).isLetter()) return {};
    for (qsizetype i = 0; i < sep; ++i) {
        const QChar c = url.at(i);
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'+' && c != u'-' && c != u'.')
            return {};
    }
    const QString scheme = url.left(sep).toLower();
    return scheme == u"http" || scheme == u"https" ? QString() : scheme;
}

// Completes, parses and (with params) re-queries the URL. Parsing is libcurl's own, the
// same parser that will read the result, so what is accepted here is what is sent. It
// percent-encodes what cannot go on the wire as typed (spaces, non-ASCII) and keeps
// everything else, the query included, exactly as typed.
bool buildUrl(const CurlApi& curl, const RequestModel& request, QByteArray* url, QString* error) {
    QString text = request.url;
    // Another scheme would otherwise get "https://" put before it and be sent to a host
    // named after the scheme ("file:///etc/passwd" failing as an unknown host "file").
    if (const QString scheme = otherScheme(text); !scheme.isEmpty()) {
        *error = u"URL rejected: only http and https URLs are sent, not "_s + scheme + u"://"_s;
        return false;
    }
    if (!text.startsWith(u"http")) text.prepend(u"https://"_s);
    QByteArray typed = text.toUtf8();
    // Checked before the parser, which calls anything past its own limit malformed.
    if (typed.size() > kMaxRequestHead) {
        *error = tooLongText(typed.size());
        return false;
    }
    // libcurl would send a space typed in the query as "+", which then reads as a typed
    // "+"; it goes as "%20", as it does in the path. And it drops a bare "?" at the end,
    // which a server may tell apart from none.
    const qsizetype question = typed.indexOf('?');
    bool bareQuestion = false;
    if (question >= 0) {
        qsizetype end = typed.indexOf('#', question);
        if (end < 0) end = typed.size();
        bareQuestion = end == question + 1;
        QByteArray query = typed.mid(question, end - question);
        if (query.contains(' '))
            typed = typed.left(question) + query.replace(" ", "%20") + typed.mid(end);
    }

    UrlHandle handle(curl);
    if (!handle.url) {
        *error = QString::fromUtf8(curl.easyStrerror(CURLE_OUT_OF_MEMORY));
        return false;
    }
    CURLUcode rc = typed.contains('\0')
                       ? CURLUE_MALFORMED_INPUT
                       : curl.urlSet(handle.url, CURLUPART_URL, typed.constData(), CURLU_URLENCODE);
    // The fragment never goes on the wire.
    if (rc == CURLUE_OK) rc = curl.urlSet(handle.url, CURLUPART_FRAGMENT, nullptr, 0);
    if (rc != CURLUE_OK) {
        *error = u"URL rejected: "_s + QString::fromUtf8(curl.urlStrerror(rc));
        return false;
    }

    QByteArray query;
    if (!request.params.isEmpty()) {
        char* current = nullptr;
        FormData form;
        if (curl.urlGet(handle.url, CURLUPART_QUERY, &current, 0) == CURLUE_OK) {
            form = form_encoding::decode(takeCurlString(curl, current));
        }
        for (const auto& [name, value] : request.params) set(form, name.toUtf8(), value.toUtf8());
        query = form_encoding::encode(form);
        // The query is put back by hand below: libcurl would rewrite "%2C" as "%2c".
        curl.urlSet(handle.url, CURLUPART_QUERY, nullptr, 0);
    }

    char* full = nullptr;
    rc = curl.urlGet(handle.url, CURLUPART_URL, &full, 0);
    if (rc != CURLUE_OK) {
        *error = u"URL rejected: "_s + QString::fromUtf8(curl.urlStrerror(rc));
        return false;
    }
    *url = takeCurlString(curl, full);
    if (!request.params.isEmpty())
        url->append('?').append(query);
    else if (bareQuestion && !url->endsWith('?'))
        url->append('?');
    return true;
}

// The host (lower case, without brackets) and port of an https URL; port 0 for any other.
std::pair<QString, int> httpsHostAndPort(const CurlApi& curl, const QByteArray& url) {
    UrlHandle handle(curl);
    if (!handle.url || curl.urlSet(handle.url, CURLUPART_URL, url.constData(), 0) != CURLUE_OK)
        return {};
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    std::pair<QString, int> out;
    if (curl.urlGet(handle.url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        qstricmp(scheme, "https") == 0 &&
        curl.urlGet(handle.url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl.urlGet(handle.url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        QString name = QString::fromUtf8(host).toLower();
        if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);
        out = {name, QByteArray(port).toInt()};
    }
    curl.free(scheme);
    curl.free(host);
    curl.free(port);
    return out;
}

// ---- Headers and body ----

using HeaderEntries = QList<QPair<QString, QString>>;

qsizetype indexOfHeader(const HeaderEntries& headers, QStringView name) {
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (headers.at(i).first.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// On the wire names are case-insensitive: a later entry replaces an earlier one whose
// name differs only in case, in the earlier one's place, so each name goes out once.
HeaderEntries mergeByName(const OrderedMap& headers) {
    HeaderEntries merged;
    merged.reserve(headers.size());
    QHash<QString, qsizetype> placeOf;  // by lower-case name: 20,000 headers in linear time
    placeOf.reserve(headers.size());
    for (const auto& entry : headers) {
        const QString lower = entry.first.toLower();
        const auto it = placeOf.constFind(lower);
        if (it == placeOf.cend()) {
            placeOf.insert(lower, merged.size());
            merged.append(entry);
        } else {
            merged[*it] = entry;
        }
    }
    return merged;
}

// text/*, the three XML types and any "+xml" type.
bool isTextual(const QString& contentType) {
    const QString mediaType = contentType.section(u';', 0, 0).trimmed().toLower();
    return mediaType.startsWith(u"text/") || mediaType == u"application/xml" ||
           mediaType == u"application/xml-external-parsed-entity" ||
           mediaType == u"application/xml-dtd" || mediaType.endsWith(u"+xml");
}

bool hasCharsetParameter(const QString& contentType) {
    const QStringList parts = contentType.split(u';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts.at(i).section(u'=', 0, 0).trimmed().compare(u"charset", Qt::CaseInsensitive) ==
            0) {
            return true;
        }
    }
    return false;
}

bool isHeaderName(const QString& name) {
    return http_method::isToken(name);
}

// A line break or NUL in a value would end the header line early and let the rest be
// read as further headers (or as the body).
bool isHeaderValue(const QString& value) {
    return !value.contains(u'\r') && !value.contains(u'\n') && !value.contains(QChar(0));
}

// A file to send: there, a file, and readable now (it is opened again when sent).
bool checkFile(const QString& path, qint64* size, QString* error) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir()) {
        *error = u"File not found: "_s + path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"File cannot be read: "_s + path + u" ("_s + file.errorString() + u')';
        return false;
    }
    *size = file.size();
    return true;
}

// The type a file's name suggests; "application/octet-stream" when it suggests none.
QByteArray guessedType(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QByteArrayLiteral("application/octet-stream") : type.name().toUtf8();
}

bool buildParts(const MultipartParts& parts, QList<OutgoingPart>* out, QString* error) {
    for (const MultipartPart& part : parts) {
        if (!part.enabled) continue;
        OutgoingPart p;
        p.name = part.name.toUtf8();
        p.contentType = part.contentType.toUtf8();
        if (part.isFile) {
            qint64 size = 0;
            if (!checkFile(part.value, &size, error)) return false;
            p.filePath = part.value;
            p.fileName = QFileInfo(part.value).fileName().toUtf8();
            if (p.contentType.isEmpty()) p.contentType = guessedType(part.value);
        } else {
            p.data = part.value.toUtf8();
        }
        out->append(std::move(p));
    }
    return true;
}

ResponseModel failure(const QString& text, qint64 elapsedMs,
                      std::shared_ptr<const ServerCertificate> certificate = nullptr) {
    ResponseModel r{0, "Error: " + text.toUtf8(), elapsedMs, 0};
    r.untrustedCertificate = std::move(certificate);
    return r;
}

}  // namespace

OutgoingRequest HttpService::buildRequest(const RequestModel& edited,
                                          const ExchangeDefaults& defaults, const TlsSettings& tls,
                                          const ProxySettings& proxy,
                                          const ProxyEnvironment& environment) {
    // Rows switched off in the editors stay in the record but never reach the wire.
    const RequestModel request = edited.withoutDisabledRows();
    OutgoingRequest out;
    out.method = request.method;
    const RequestOptions& options = request.options;
    out.httpVersion = options.httpVersion.value_or(defaults.httpVersion);
    out.followRedirects = options.followRedirects.value_or(defaults.followRedirects);
    out.maxRedirects = std::clamp(options.maxRedirects.value_or(defaults.maxRedirects), 0,
                                  ExchangeDefaults::kMaxRedirectsLimit);
    out.keepMethodOnRedirect = options.keepMethodOnRedirect.value_or(defaults.keepMethodOnRedirect);
    out.sendAuthAfterRedirect = options.sendAuthAfterRedirect;
    out.verifyTls = options.verifyTls;
    out.newConnection = options.newConnection;
    out.useCookieJar = options.sendCookies;
    out.caFiles = tls.caFiles;
    out.clientCertificates = tls.clients;
    out.proxy = proxy_rules::route(proxy, options.proxy, options.proxyUrl, options.proxyBypass,
                                   environment);
    const CurlApi* curl = CurlLibrary::api();
    if (!curl) {
        out.error = CurlLibrary::loadError();
        return out;
    }
    // An API key for the query joins the parameters, where a parameter of the same name
    // takes its value, as a header of the same name does for one sent as a header.
    const bool apiKey =
        request.authType == u"API Key" && request.apiKeyName && !request.apiKeyName->isEmpty();
    const bool apiKeyInQuery = apiKey && request.apiKeyIn == u"query";
    const bool oauthInQuery = request.authType == u"OAuth 2.0" &&
                              !request.oauth2->accessToken.isEmpty() &&
                              request.oauth2->addTo == u"query";
    if (oauthInQuery) {
        const QString name = request.oauth2->effectiveTokenName();
        out.credentialQuery = {name.toUtf8(), request.oauth2->accessToken.toUtf8()};
        RequestModel withToken = request;
        withToken.params.set(name, request.oauth2->accessToken);
        if (!buildUrl(*curl, withToken, &out.url, &out.error)) return out;
    } else if (apiKeyInQuery) {
        out.credentialQuery = {request.apiKeyName->toUtf8(),
                               request.apiKeyValue.value_or(QString()).toUtf8()};
        RequestModel withKey = request;
        withKey.params.set(*request.apiKeyName, request.apiKeyValue.value_or(QString()));
        if (!buildUrl(*curl, withKey, &out.url, &out.error)) return out;
    } else if (!buildUrl(*curl, request, &out.url, &out.error)) {
        return out;
    }
    if (!tls.trusted.isEmpty()) {
        if (const auto [host, port] = httpsHostAndPort(*curl, out.url); port > 0)
            out.pinnedKey = tls.pinFor(host, port);
    }

    OrderedMap headers = request.headers;
    out.credentialHeaders = {QByteArrayLiteral("authorization"), QByteArrayLiteral("cookie"),
                             QByteArrayLiteral("proxy-authorization")};
    if (request.authType == u"Basic Auth" && request.authUsername && request.authPassword) {
        const QByteArray credentials =
            (*request.authUsername + u':' + *request.authPassword).toUtf8();
        headers.set(u"authorization"_s, u"Basic "_s + QString::fromLatin1(credentials.toBase64()));
    } else if (request.authType == u"Bearer Token" && request.authToken &&
               !request.authToken->isEmpty()) {
        headers.set(u"authorization"_s, u"Bearer "_s + *request.authToken);
    } else if (request.authType == u"Digest Auth" || request.authType == u"NTLM Auth") {
        const QString user = request.authUsername.value_or(QString());
        const QString& domain = request.authDetails.domain;
        const bool ntlm = request.authType == u"NTLM Auth";
        out.libcurlAuth = OutgoingRequest::LibcurlAuth{
            .methods = ntlm ? CURLAUTH_NTLM : CURLAUTH_DIGEST,
            .user = (ntlm && !domain.isEmpty() ? domain + u'\\' + user : user).toUtf8(),
            .password = request.authPassword.value_or(QString()).toUtf8()};
    } else if (request.authType == u"AWS Signature") {
        // The region and service name the key's scope; libcurl reads both from the host
        // name (service.region.amazonaws.com) when they are left out.
        QByteArray scope = "aws:amz";
        const QString& region = request.authDetails.awsRegion;
        const QString& service = request.authDetails.awsService;
        if (!region.trimmed().isEmpty()) {
            scope += ':' + region.trimmed().toUtf8();
            if (!service.trimmed().isEmpty()) scope += ':' + service.trimmed().toUtf8();
        }
        out.libcurlAuth = OutgoingRequest::LibcurlAuth{
            .methods = CURLAUTH_AWS_SIGV4,
            .user = request.authUsername.value_or(QString()).toUtf8(),
            .password = request.authPassword.value_or(QString()).toUtf8(),
            .awsSigV4 = scope};
        if (request.authToken && !request.authToken->isEmpty()) {
            headers.set(u"x-amz-security-token"_s, *request.authToken);
            out.credentialHeaders.append(QByteArrayLiteral("x-amz-security-token"));
        }
    } else if (request.authType == u"OAuth 2.0" && !request.oauth2->accessToken.isEmpty() &&
               request.oauth2->addTo != u"query") {
        const OAuth2Settings& o = request.oauth2;
        const QString prefix = o.headerPrefix.trimmed();
        headers.set(o.effectiveTokenName(),
                    prefix.isEmpty() ? o.accessToken : prefix + u' ' + o.accessToken);
        out.credentialHeaders.append(o.effectiveTokenName().toLatin1().toLower());
    } else if (apiKey && !apiKeyInQuery) {
        headers.set(*request.apiKeyName, request.apiKeyValue.value_or(QString()));
        out.credentialHeaders.append(request.apiKeyName->toLatin1().toLower());
    }
    const QString& kind = request.bodyKind;
    // A multipart body's type carries libcurl's boundary; libcurl writes it.
    if (kind != request_body::kMultipart && !request.bodyContentType.isEmpty() &&
        indexOfHeader(mergeByName(headers), u"content-type") < 0) {
        headers.set(u"content-type"_s, request.bodyContentType);
    }

    // Any token goes out as typed (WebDAV, PURGE, a lower-case "get"); anything else would
    // not even form a request line.
    if (!http_method::isToken(request.method)) {
        out.error = u"Exception: Unsupported method: "_s + request.method;
        return out;
    }

    HeaderEntries wire = mergeByName(headers);
    // The body's length and framing are the program's: a length that disagrees with the
    // body would leave the server waiting for bytes that never come (or cut the body).
    wire.removeIf([](const auto& h) { return HttpService::isOwnHeader(h.first); });
    const bool bodiless = request.method == u"GET" || request.method == u"HEAD";
    if (bodiless) {
        // No body of any kind goes with these.
    } else if (kind == request_body::kForm) {
        form_encoding::Fields fields;
        for (const auto& [name, value] : request.formFields)
            fields.append({name.toUtf8(), value.toUtf8()});
        out.body = form_encoding::encode(fields);
    } else if (kind == request_body::kMultipart) {
        QList<OutgoingPart> parts;
        if (!buildParts(request.multipartParts, &parts, &out.error)) return out;
        out.parts = std::move(parts);
        // A type typed without a boundary could not be parsed by any server.
        const qsizetype i = indexOfHeader(wire, u"content-type");
        if (i >= 0 && !wire.at(i).second.contains(u"boundary=", Qt::CaseInsensitive))
            wire.removeAt(i);
    } else if (kind == request_body::kFile) {
        const QString path = request.bodyFile.value_or(QString());
        if (!checkFile(path, &out.bodyFileSize, &out.error)) return out;
        out.bodyFile = path;
    } else if (kind == request_body::kGraphql) {
        QString problem;
        out.body = graphql_body::encode(request.graphqlQuery.value_or(QString()),
                                        request.graphqlVariables.value_or(QString()),
                                        request.graphqlOperationName.value_or(QString()), &problem);
        if (!out.body) {
            out.error = u"GraphQL: "_s + problem;
            return out;
        }
    } else if (request.body) {
        out.body = request.body->toUtf8();
        const qsizetype i = indexOfHeader(wire, u"content-type");
        if (i < 0) {
            wire.append({u"content-type"_s, u"text/plain; charset=utf-8"_s});
        } else if (isTextual(wire.at(i).second) && !hasCharsetParameter(wire.at(i).second)) {
            QString value = wire.at(i).second.trimmed();
            while (value.endsWith(u';')) value.chop(1);
            wire[i].second = value + u"; charset=utf-8"_s;
        }
    }

    for (const auto& [name, value] : wire) {
        if (!isHeaderName(name)) {
            out.error = u"Invalid HTTP header field name: \""_s + name + u'"';
            return out;
        }
        if (!isHeaderValue(value)) {
            out.error = u"Invalid HTTP header field value for \""_s + name +
                        u"\": line breaks are not allowed"_s;
            return out;
        }
        out.headers.append({name.toLatin1(), value.toUtf8()});
    }
    // The request line and every header go in one buffer; what libcurl adds (Host,
    // User-Agent, Accept, Accept-Encoding, the length) is allowed for.
    qint64 head = out.method.size() + out.url.size() + 512;
    for (const auto& [name, value] : out.headers) head += name.size() + value.size() + 4;
    if (head > kMaxRequestHead) {
        out.error = tooLongText(head);
        return out;
    }
    return out;
}

bool HttpService::isOwnHeader(QStringView name) {
    return name.compare(u"content-length", Qt::CaseInsensitive) == 0 ||
           name.compare(u"transfer-encoding", Qt::CaseInsensitive) == 0;
}

bool HttpService::decodeBody(const QByteArray& bytes, const QByteArray& contentType,
                             QByteArray* utf8Out, QString* error) {
    return text_decoding::toUtf8(bytes, text_decoding::charsetFor(contentType), utf8Out, error);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// One sendRequest, shared by the tasks that run it on the network thread and report on the
// calling thread. The callbacks and `reported` belong to the calling thread alone (they are
// only touched by tasks posted to its mailbox); the atomics are for the network thread.
// Should the network thread hold the last share (an exchange dropped at application exit),
// the callbacks are destroyed there without being called.
struct Exchange {
    HttpService::Completion done;
    HttpService::Progress progress;
    bool reported = false;
    // Progress: one report in flight at a time, the first no sooner than 100 ms after the
    // send and each next one no sooner than 100 ms after the previous one reached the
    // caller. An answer that comes within 100 ms is reported once, as the answer: a report
    // just before it would cost the caller a redraw (a third of the UI thread's time for a
    // small exchange) of a figure no one can read in that time.
    std::atomic<bool> progressInFlight = false;
    std::atomic<Clock::rep> progressShownAt = Clock::now().time_since_epoch().count();
};

// On the calling thread. A completion from the transfer that arrives after the caller
// closed the client (the network thread may have finished just before hearing of the
// close) reads as the close, as it would have had the close come first.
void report(Exchange& exchange, const HttpClient* client, ResponseModel response,
            bool fromTransfer) {
    if (exchange.reported) return;
    exchange.reported = true;
    if (fromTransfer && client->isClosed()) {
        response = failure(CurlDriver::closedText(), response.durationMs);
    }
    exchange.progress = nullptr;
    const HttpService::Completion done = std::move(exchange.done);
    done(std::move(response));
}

// On the network thread: the exchange from the built request to the decoded response.
void run(const RequestModel& request, const std::shared_ptr<HttpClient>& client, bool closedAtSend,
         bool wantsProgress, int timeoutSeconds, const ExchangeDefaults& defaults,
         qint64 responseLimit, const QString& saveTo, const TlsSettings& tls,
         const ProxySettings& proxy, const ProxyEnvironment& environment, QElapsedTimer stopwatch,
         const std::shared_ptr<Exchange>& exchange, const std::shared_ptr<ThreadMailbox>& caller) {
    auto reply = [exchange, client, caller](ResponseModel response, bool fromTransfer) {
        caller->post([exchange, client, response = std::move(response), fromTransfer]() mutable {
            report(*exchange, client.get(), std::move(response), fromTransfer);
        });
    };
    OutgoingRequest out;
    try {
        out = HttpService::buildRequest(request, defaults, tls, proxy, environment);
    } catch (const std::exception& e) {
        return reply(
            failure(u"Exception: "_s + QString::fromLocal8Bit(e.what()), stopwatch.elapsed()),
            false);
    }
    if (!out.error.isEmpty()) return reply(failure(out.error, stopwatch.elapsed()), false);
    out.timeoutSeconds = timeoutSeconds;
    out.responseLimit = saveTo.isEmpty() ? responseLimit : 0;
    out.saveTo = saveTo;
    if (closedAtSend)
        return reply(failure(u"Client is already closed"_s, stopwatch.elapsed()), false);

    CurlDriver::Progress progress;
    if (wantsProgress) {
        progress = [exchange, client, caller](const TransferProgress& sofar) {
            const Clock::rep now = Clock::now().time_since_epoch().count();
            if (exchange->progressInFlight.load(std::memory_order_acquire) ||
                now - exchange->progressShownAt.load(std::memory_order_acquire) <
                    Clock::duration(kProgressInterval).count()) {
                return;
            }
            exchange->progressInFlight.store(true, std::memory_order_release);
            caller->post([exchange, client, sofar] {
                exchange->progressShownAt.store(Clock::now().time_since_epoch().count(),
                                                std::memory_order_release);
                exchange->progressInFlight.store(false, std::memory_order_release);
                if (exchange->reported || client->isClosed() || !exchange->progress) return;
                exchange->progress(sofar);
            });
        };
    }
    CurlDriver::instance().start(
        client, std::move(out),
        [reply, stopwatch](CurlDriver::Result result) {
            // The body is all there: the exchange's time ends here, before decoding.
            const qint64 elapsed = stopwatch.elapsed();
            if (!result.ok)
                return reply(failure(result.error, elapsed, std::move(result.certificate)), true);
            if (result.savedBytes >= 0) {
                return reply(ResponseModel{result.status, QByteArray(), elapsed, result.savedBytes,
                                           std::move(result.details)},
                             true);
            }
            QByteArray text;
            QString error;
            bool decoded = false;
            try {
                decoded = text_decoding::toUtf8(result.body,
                                                text_decoding::charsetFor(result.contentType),
                                                result.seen, &text, &error);
            } catch (const std::exception& e) {
                error = u"Exception: "_s + QString::fromLocal8Bit(e.what());
            }
            if (!decoded) return reply(failure(error, elapsed), true);
            const qint64 size = result.body.size();
            std::shared_ptr<const ResponseDetails> details;
            if (result.details) {
                // The same buffer as `text` when the body was UTF-8 already: no copy.
                result.details->raw = std::move(result.body);
                details = std::move(result.details);
            }
            result.body = QByteArray();
            reply(ResponseModel{result.status, std::move(text), elapsed, size, std::move(details)},
                  true);
        },
        std::move(progress));
}

}  // namespace

void HttpService::sendRequest(const RequestModel& request,
                              const std::shared_ptr<HttpClient>& client, Completion done) const {
    sendRequest(request, client, std::move(done), nullptr);
}

void HttpService::sendRequest(const RequestModel& request,
                              const std::shared_ptr<HttpClient>& client, Completion done,
                              Progress progress) const {
    sendRequest(request, client, std::move(done), std::move(progress), QString());
}

QString HttpService::limitText(qint64 bytes) {
    constexpr qint64 kMB = qint64(1) << 20;
    constexpr qint64 kGB = qint64(1) << 30;
    if (bytes >= kGB && bytes % kGB == 0) return QString::number(bytes / kGB) + u" GB"_s;
    if (bytes >= kMB && bytes % kMB == 0) return QString::number(bytes / kMB) + u" MB"_s;
    return QString::number(bytes) + u" bytes"_s;
}

void HttpService::sendRequest(const RequestModel& request,
                              const std::shared_ptr<HttpClient>& client, Completion done,
                              Progress progress, const QString& saveTo) const {
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto exchange = std::make_shared<Exchange>();
    exchange->done = std::move(done);
    exchange->progress = std::move(progress);
    // Read here, on the caller's thread, where the caller closes it: a client closed after
    // this call is a running exchange being ended, not one that never started.
    const bool closedAtSend = !client || client->isClosed();
    const bool wantsProgress = bool(exchange->progress);
    // Read at each send, so that a variable changed by the one who started the program
    // (or by a test) counts from the next exchange on.
    const ProxyEnvironment environment =
        _proxy.mode == ProxySettings::kSystem ? ProxyEnvironment::current() : ProxyEnvironment{};
    NetworkThread::post(
        [request, client, closedAtSend, wantsProgress, timeoutSeconds = _timeoutSeconds,
         defaults = _defaults, responseLimit = _responseLimit, saveTo, tls = _tls, proxy = _proxy,
         environment, stopwatch, exchange, caller = ThreadMailbox::forCurrentThread()] {
            run(request, client, closedAtSend, wantsProgress, timeoutSeconds, defaults,
                responseLimit, saveTo, tls, proxy, environment, stopwatch, exchange, caller);
        });
}

void HttpService::readCookies(std::function<void(QList<QByteArray>)> done) {
    NetworkThread::post([done = std::move(done), caller = ThreadMailbox::forCurrentThread()] {
        QList<QByteArray> lines = CurlDriver::instance().cookieLines();
        caller->post([done, lines = std::move(lines)] { done(lines); });
    });
}

void HttpService::replaceCookies(QList<QByteArray> lines, std::function<void()> done) {
    NetworkThread::post([lines = std::move(lines), done = std::move(done),
                         caller = ThreadMailbox::forCurrentThread()] {
        CurlDriver::instance().replaceCookies(lines);
        if (done) caller->post([done] { done(); });
    });
}
