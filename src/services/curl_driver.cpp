#include "services/curl_driver.h"

#include "models/cookie.h"
#include "services/curl_library.h"
#include "services/http_client.h"
#include "services/network_thread.h"
#include "services/tls/certificate_reader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>

#include <dlfcn.h>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

// One exchange while libcurl runs it. Everything libcurl reads by pointer (the body, the
// header list, the error buffer) lives here until the transfer leaves the multi handle.
struct CurlTransfer {
    const CurlApi* curl = nullptr;
    std::shared_ptr<HttpClient> client;
    CURL* easy = nullptr;  // owned
    OutgoingRequest request;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;            // owned; a multipart body
    std::unique_ptr<QFile> upload;        // a file sent as the whole body
    std::unique_ptr<QSaveFile> download;  // where a saved body goes
    QString saveError;                    // why writing it failed
    qint64 saved = 0;
    bool tooLarge = false;      // the body ran past the request's limit
    bool hopDropsBody = false;  // a redirect turned the request into a GET
    qint64 sendTotal = -1;
    qint64 sent = 0;
    QByteArray received;
    Utf8Validator seen;        // has read `received`
    qint64 expected = -1;      // Content-Length of the final response, -1 when unknown
    bool sized = false;        // `received` reserved from Content-Length yet
    bool outOfMemory = false;  // the body did not fit in memory
    CurlDriver::Finished finished;
    CurlDriver::Progress progress;
    // Headers of every hop as they arrive; the raw body and the timings join at the end.
    std::shared_ptr<ResponseDetails> details = std::make_shared<ResponseDetails>();
    bool inHead = false;  // between a status line and the blank line that ends its block
    // Redirects are followed here, not by libcurl, so that what carries credentials can be
    // left out on the way to another origin. Each hop is a transfer of its own on the same
    // easy handle: what it sends, and how far the chain has come.
    QByteArray hopUrl;
    QString hopMethod;
    std::optional<QByteArray> hopBody;
    QList<QPair<QByteArray, QByteArray>> hopHeaders;
    QByteArray firstOrigin;
    int redirectsFollowed = 0;
    bool following = false;     // this hop's answer is a redirect to follow: its body is dropped
    QByteArray location;        // its Location, as sent
    qint64 dropped = 0;         // bytes of that body dropped so far
    bool cutShort = false;      // that body was too long to read through; the connection goes
    QElapsedTimer clock;        // since start()
    CURL* probe = nullptr;      // owned: fetching the certificate of a failed handshake
    int probedCode = 0;         // the failure it explains
    QByteArray caBundle;        // read by libcurl while the transfer runs
    qint64 redirectMicros = 0;  // when the final hop started
    std::optional<ClientCertificate> clientCertificate;  // the hop's, if any
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CurlTransfer() = default;
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;
    ~CurlTransfer() {
        if (!curl) return;
        curl->slistFreeAll(headers);
        if (easy) curl->easyCleanup(easy);
        // After the easy handle, which may still refer to it.
        if (mime) curl->mimeFree(mime);
        // Not committed: the temporary file goes, the target is untouched.
        if (download) download->cancelWriting();
        if (probe) curl->easyCleanup(probe);
    }
};

using namespace Qt::StringLiterals;

// Newer libcurl names the refusal of an oversized header line; older ones call it
// CURLE_OUT_OF_MEMORY.
constexpr int kCurleTooLarge = 100;

namespace {

thread_local CurlDriver* tDriver = nullptr;

// A Content-Length is only a promise; never reserve more than this on its word alone.
constexpr curl_off_t kMaxReserve = curl_off_t(512) * 1024 * 1024;
// Above this the buffer asks for transparent huge pages: a 100 MB body then costs about
// fifty page faults instead of twenty-five thousand.
constexpr curl_off_t kHugePagesFrom = curl_off_t(8) * 1024 * 1024;

// Asks the kernel to back the 2 MiB-aligned part of `buffer`'s allocation with huge pages.
// Only advice: where the kernel does not offer them, or says no, nothing changes.
void adviseHugePages(QByteArray& buffer) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr kHuge = quintptr(2) * 1024 * 1024;
    const auto begin = reinterpret_cast<quintptr>(buffer.data());  // unshared: no copy
    const quintptr end = begin + quintptr(buffer.capacity());
    const quintptr from = (begin + kHuge - 1) & ~(kHuge - 1);
    const quintptr to = end & ~(kHuge - 1);
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(buffer);
#endif
}

// The final hop's phases end to end, after `redirectMicros` spent on the hops before it,
// clamped so that they never run backwards and add up to the total exactly, whatever
// rounding libcurl's counters carry. A reused connection had no lookup, connect or
// handshake of its own.
ResponseTiming timingOf(const CurlApi& curl, CURL* easy, qint64 redirectMicros, bool reused) {
    auto get = [&](CURLINFO info) {
        curl_off_t value = 0;
        return curl.easyGetinfo(easy, info, &value) == CURLE_OK ? qint64(value) : 0;
    };
    ResponseTiming t;
    const qint64 hop = std::max<qint64>(0, get(CURLINFO_TOTAL_TIME_T));
    t.redirects = std::max<qint64>(0, redirectMicros);
    t.total = t.redirects + hop;
    auto mark = [&](qint64 value, qint64 floor) { return std::clamp<qint64>(value, floor, hop); };
    const qint64 dns = reused ? 0 : mark(get(CURLINFO_NAMELOOKUP_TIME_T), 0);
    const qint64 connect = reused ? 0 : mark(get(CURLINFO_CONNECT_TIME_T), dns);
    // No TLS: libcurl leaves its mark at zero.
    const qint64 tlsMark = reused ? 0 : get(CURLINFO_APPCONNECT_TIME_T);
    const qint64 tls = tlsMark > 0 ? mark(tlsMark, connect) : connect;
    const qint64 pretransfer = mark(get(CURLINFO_PRETRANSFER_TIME_T), tls);
    const qint64 firstByte = mark(get(CURLINFO_STARTTRANSFER_TIME_T), pretransfer);
    t.dns = dns;
    t.connect = connect - dns;
    t.tls = tls - connect;
    t.send = pretransfer - tls;
    t.wait = firstByte - pretransfer;
    t.download = hop - firstByte;
    return t;
}

QByteArray httpVersionText(long version) {
    switch (version) {
        case CURL_HTTP_VERSION_1_0:
            return "HTTP/1.0";
        case CURL_HTTP_VERSION_1_1:
            return "HTTP/1.1";
        case CURL_HTTP_VERSION_2_0:
            return "HTTP/2";
        case CURL_HTTP_VERSION_3:
            return "HTTP/3";
        default:
            return {};
    }
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Content-Length then counts the coded bytes, not those the body will have.
bool isContentCoded(const ResponseDetails& details) {
    if (details.hops.isEmpty()) return false;
    for (const auto& [name, value] : details.hops.last().headers) {
        if (QByteArrayView(name).compare("content-encoding", Qt::CaseInsensitive) == 0 &&
            QByteArrayView(value).trimmed().compare("identity", Qt::CaseInsensitive) != 0)
            return true;
    }
    return false;
}

// Sets up libcurl's multipart body for `parts`; files are named, not read: libcurl opens and
// streams each when it is sent.
curl_mime* buildMime(const CurlApi& curl, CURL* easy, const QList<OutgoingPart>& parts) {
    curl_mime* mime = curl.mimeInit(easy);
    if (!mime) return nullptr;
    for (const OutgoingPart& p : parts) {
        curl_mimepart* part = curl.mimeAddpart(mime);
        if (!part) {
            curl.mimeFree(mime);
            return nullptr;
        }
        CURLcode rc = curl.mimeName(part, p.name.constData());
        if (p.filePath.isEmpty()) {
            if (rc == CURLE_OK) rc = curl.mimeData(part, p.data.constData(), size_t(p.data.size()));
        } else {
            if (rc == CURLE_OK)
                rc = curl.mimeFiledata(part, QFile::encodeName(p.filePath).constData());
            if (rc == CURLE_OK) rc = curl.mimeFilename(part, p.fileName.constData());
        }
        if (rc == CURLE_OK && !p.contentType.isEmpty())
            rc = curl.mimeType(part, p.contentType.constData());
        if (rc != CURLE_OK) {
            curl.mimeFree(mime);
            return nullptr;
        }
    }
    return mime;
}

bool hasHeader(const Headers& headers, QByteArrayView name) {
    return std::any_of(headers.cbegin(), headers.cend(), [&](const auto& h) {
        return QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Builds libcurl's header list: the hop's headers in their order, then blank entries
// that stop libcurl from adding headers of its own that the user did not ask for.
//
// libcurl 7.88's AWS signing counts those blank entries among the signed headers although
// they never go out, so a server could not check the signature: with `blanks` false (AWS
// requests) they are left out, and libcurl's "Accept: */*" (and form type) go unsigned.
curl_slist* headerList(const CurlApi& curl, const Headers& headers, bool sendsBody, bool multipart,
                       bool blanks, bool* ok) {
    curl_slist* list = nullptr;
    *ok = true;
    auto append = [&](const QByteArray& line) {
        if (!*ok) return;
        curl_slist* next = curl.slistAppend(list, line.constData());
        if (next) {
            list = next;
        } else {
            *ok = false;
        }
    };
    for (const auto& [name, value] : headers) {
        // "Name;" is libcurl's spelling of a header with an empty value ("Name:" would
        // remove the header instead).
        append(value.isEmpty() ? QByteArray(name + ';') : QByteArray(name + ": " + value));
    }
    if (!blanks) return list;
    if (!hasHeader(headers, "accept")) append("Accept:");  // no automatic "Accept: */*"
    if (!hasHeader(headers, "expect")) append("Expect:");  // no "Expect: 100-continue"
    // A body-less POST/PUT/PATCH still goes through libcurl's POST path, which would add
    // "application/x-www-form-urlencoded".
    // A multipart body's type comes from libcurl, with its boundary.
    if (sendsBody && !multipart && !hasHeader(headers, "content-type")) append("Content-Type:");
    return list;
}

// The statuses a browser follows; a 300 or 304 with a Location is shown as it is.
bool isFollowedStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A redirect's own body is read through (so the connection can serve the next hop) up to
// this much; beyond it the connection is dropped instead.
constexpr qint64 kMaxRedirectBody = 1024 * 1024;

// "scheme://host:port" with the scheme's default port filled in and the host in lower
// case; empty when the URL does not parse.
QByteArray originOf(const CurlApi& curl, const QByteArray& url) {
    CURLU* handle = curl.url();
    if (!handle) return {};
    QByteArray origin;
    if (curl.urlSet(handle, CURLUPART_URL, url.constData(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl.urlGet(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl.urlGet(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl.urlGet(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = QByteArray(scheme).toLower() + "://" + QByteArray(host).toLower() + ':' +
                     QByteArray(port);
        }
        curl.free(scheme);
        curl.free(host);
        curl.free(port);
    }
    curl.urlCleanup(handle);
    return origin;
}

// `location` read against `base` as libcurl itself would follow it: relative references
// resolved, spaces and other bytes that cannot go on the wire percent-encoded.
bool resolveLocation(const CurlApi& curl, const QByteArray& base, const QByteArray& location,
                     QByteArray* out) {
    if (location.contains('\0')) return false;
    CURLU* handle = curl.url();
    if (!handle) return false;
    bool ok =
        curl.urlSet(handle, CURLUPART_URL, base.constData(), 0) == CURLUE_OK &&
        curl.urlSet(handle, CURLUPART_URL, location.constData(),
                    CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    // The fragment never goes on the wire.
    if (ok) curl.urlSet(handle, CURLUPART_FRAGMENT, nullptr, 0);
    char* full = nullptr;
    ok = ok && curl.urlGet(handle, CURLUPART_URL, &full, 0) == CURLUE_OK;
    if (ok) *out = QByteArray(full);
    curl.free(full);
    curl.urlCleanup(handle);
    return ok;
}

// "+" is a space and "%XX" a byte.
QByteArray queryComponent(QByteArray text) {
    return QByteArray::fromPercentEncoding(text.replace('+', ' '));
}

// `url` without the query pairs that carry `pair` (an API key the program added, echoed
// back by a server into its Location); unchanged when it holds none.
QByteArray withoutQueryPair(const QByteArray& url, const QPair<QByteArray, QByteArray>& pair) {
    const qsizetype question = url.indexOf('?');
    if (question < 0) return url;
    qsizetype end = url.indexOf('#', question);
    if (end < 0) end = url.size();
    const QList<QByteArray> fields = url.mid(question + 1, end - question - 1).split('&');
    QList<QByteArray> kept;
    for (const QByteArray& field : fields) {
        const qsizetype eq = field.indexOf('=');
        const QByteArray name = queryComponent(eq < 0 ? field : field.left(eq));
        const QByteArray value = queryComponent(eq < 0 ? QByteArray() : field.mid(eq + 1));
        if (!(name == pair.first && value == pair.second)) kept.append(field);
    }
    if (kept.size() == fields.size()) return url;
    QByteArray out = url.left(question);
    if (!kept.isEmpty()) out += '?' + kept.join('&');
    return out + url.mid(end);
}

struct UrlParts {
    QString scheme;
    QString host;  // lower case, without brackets
    int port = 0;
};

UrlParts urlParts(const CurlApi& curl, const QByteArray& url) {
    UrlParts parts;
    CURLU* handle = curl.url();
    if (!handle) return parts;
    if (curl.urlSet(handle, CURLUPART_URL, url.constData(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl.urlGet(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK)
            parts.scheme = QString::fromUtf8(scheme).toLower();
        if (curl.urlGet(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            parts.host = QString::fromUtf8(host).toLower();
            if (parts.host.startsWith(u'[') && parts.host.endsWith(u']'))
                parts.host = parts.host.mid(1, parts.host.size() - 2);
        }
        if (curl.urlGet(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            parts.port = QByteArray(port).toInt();
        curl.free(scheme);
        curl.free(host);
        curl.free(port);
    }
    curl.urlCleanup(handle);
    return parts;
}

// Sets the proxy `route` gives for `url` on `easy` (or none), with its credentials, and
// returns the URL used (empty: direct).
CURLcode applyProxy(const CurlApi& curl, CURL* easy, const ProxyRoute& route, const QByteArray& url,
                    QString* used) {
    const UrlParts target = urlParts(curl, url);
    const QString& scheme = target.scheme;
    const QString& host = target.host;
    *used = route.proxyFor(scheme, host);
    // An empty proxy also keeps libcurl from reading the environment on its own: the
    // environment has been read already, by the rules the program shows.
    const QByteArray proxy = used->toUtf8();
    CURLcode rc = curl.easySetopt(easy, CURLOPT_PROXY, proxy.constData());
    const bool credentials = !used->isEmpty() && !route.user.isEmpty();
    const QByteArray user = route.user.toUtf8();
    const QByteArray password = route.password.toUtf8();
    if (rc == CURLE_OK)
        rc = curl.easySetopt(easy, CURLOPT_PROXYUSERNAME,
                             credentials ? user.constData() : static_cast<char*>(nullptr));
    if (rc == CURLE_OK)
        rc = curl.easySetopt(easy, CURLOPT_PROXYPASSWORD,
                             credentials ? password.constData() : static_cast<char*>(nullptr));
    // Whatever scheme the proxy asks for (Basic, Digest, NTLM, Negotiate), whether the
    // credentials came apart or in the proxy's URL.
    if (rc == CURLE_OK) rc = curl.easySetopt(easy, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    return rc;
}

// OpenSSL 3 reads PKCS#12 files made with RC2-40 (and other old ciphers) only through its
// legacy provider, which libcurl does not load. It is loaded into the libcrypto libcurl
// already uses, once, when the first PKCS#12 file is about to be read. Loading one provider
// by name stops the default one from loading by itself, so both are loaded.
void loadLegacyProvider() {
    static const bool loaded = [] {
        void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
        if (!crypto) return false;
        using Load = void* (*)(void*, const char*);
        void* symbol = dlsym(crypto, "OSSL_PROVIDER_load");
        if (!symbol) return false;
        const auto load = reinterpret_cast<Load>(symbol);
        // Kept for the life of the process, as libcurl's own OpenSSL state is.
        static void* defaultProvider = load(nullptr, "default");
        static void* legacyProvider = load(nullptr, "legacy");
        const bool ok = defaultProvider && legacyProvider;
        // The handle from RTLD_NOLOAD only counts a reference; libcurl keeps the library.
        dlclose(crypto);
        return ok;
    }();
    Q_UNUSED(loaded);
}

// The client certificate for `url` (https only), set on `easy`; or none.
CURLcode applyClientCertificate(const CurlApi& curl, CURL* easy,
                                const QList<ClientCertificate>& clients, const QByteArray& url,
                                std::optional<ClientCertificate>* used) {
    used->reset();
    if (!clients.isEmpty()) {
        const UrlParts target = urlParts(curl, url);
        if (target.scheme == u"https") {
            TlsSettings lookup;
            lookup.clients = clients;
            *used = lookup.clientFor(target.host, target.port);
        }
    }
    const auto setText = [&](CURLoption option, const QString& value) {
        const QByteArray bytes = QFile::encodeName(value);
        return curl.easySetopt(easy, option,
                               value.isEmpty() ? static_cast<const char*>(nullptr)
                                               : bytes.constData());  // libcurl copies it
    };
    if (!*used) {
        CURLcode rc = curl.easySetopt(easy, CURLOPT_SSLCERT, static_cast<char*>(nullptr));
        if (rc == CURLE_OK) rc = curl.easySetopt(easy, CURLOPT_SSLKEY, static_cast<char*>(nullptr));
        if (rc == CURLE_OK)
            rc = curl.easySetopt(easy, CURLOPT_KEYPASSWD, static_cast<char*>(nullptr));
        return rc;
    }
    const ClientCertificate& c = **used;
    if (c.isPkcs12()) loadLegacyProvider();
    CURLcode rc = setText(CURLOPT_SSLCERT, c.certFile);
    if (rc == CURLE_OK)
        rc = curl.easySetopt(easy, CURLOPT_SSLCERTTYPE, c.isPkcs12() ? "P12" : "PEM");
    if (rc == CURLE_OK) rc = setText(CURLOPT_SSLKEY, c.isPkcs12() ? QString() : c.keyFile);
    if (rc == CURLE_OK) {
        const QByteArray passphrase = c.passphrase.toUtf8();
        rc = curl.easySetopt(
            easy, CURLOPT_KEYPASSWD,
            c.passphrase.isEmpty() ? static_cast<const char*>(nullptr) : passphrase.constData());
    }
    return rc;
}

// libcurl's words for a client certificate or key that did not open, in the user's: a
// wrong passphrase is by far the likeliest cause.
QString clientCertificateProblem(const ClientCertificate& c, const QByteArray& curlText) {
    const QString file =
        QFileInfo(c.isPkcs12() || c.keyFile.isEmpty() ? c.certFile : c.keyFile).fileName();
    const QByteArray lower = curlText.toLower();
    if (lower.contains("password") || lower.contains("mac verify") ||
        lower.contains("bad decrypt") || lower.contains("private key"))
        return u"Wrong passphrase for "_s + file;
    return u"The client certificate "_s + file + u" could not be used: "_s +
           QString::fromUtf8(curlText);
}

// The names of the final answer's Set-Cookie fields that the jar now holds with the value
// they set.
QList<QByteArray> keptCookies(const CurlApi& curl, CURL* easy, const ResponseDetails& d) {
    const QList<QByteArray> set = d.headerValues("set-cookie");
    if (set.isEmpty()) return {};
    curl_slist* list = nullptr;
    if (curl.easyGetinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return {};
    QList<Cookie> jar;
    for (curl_slist* line = list; line; line = line->next) jar.append(Cookie::fromLine(line->data));
    curl.slistFreeAll(list);
    QList<QByteArray> kept;
    for (const QByteArray& value : set) {
        const ResponseCookie cookie = ResponseCookie::parse(value);
        const QString name = QString::fromUtf8(cookie.name);
        const QString text = QString::fromUtf8(cookie.value);
        if (std::any_of(jar.cbegin(), jar.cend(),
                        [&](const Cookie& c) { return c.name == name && c.value == text; }))
            kept.append(cookie.name);
    }
    return kept;
}

}  // namespace

// The C callbacks libcurl calls; each hands over to the driver.
struct CurlCallbacks {
    static int socket(CURL*, curl_socket_t fd, int what, void* driver, void*) {
        static_cast<CurlDriver*>(driver)->_watchSocket(int(fd), what);
        return 0;
    }
    static int timer(CURLM*, long timeoutMs, void* driver) {
        static_cast<CurlDriver*>(driver)->_setTimer(timeoutMs);
        return 0;
    }
    // One whole header line per call, line break included: a status line opens a hop, a
    // blank line closes its head, anything after the final head's end is a trailer.
    static size_t header(char* data, size_t size, size_t count, void* userData) {
        auto* t = static_cast<CurlTransfer*>(userData);
        const size_t bytes = size * count;
        QByteArray line(data, qsizetype(bytes));
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        try {
            ResponseDetails& d = *t->details;
            if (line.startsWith("HTTP/")) {
                ResponseHop hop;
                hop.statusLine = line;
                const QList<QByteArray> parts = line.split(' ');
                hop.statusCode = parts.size() > 1 ? parts.at(1).toInt() : 0;
                d.hops.append(std::move(hop));
                t->inHead = true;
                return bytes;
            }
            if (d.hops.isEmpty()) return bytes;
            ResponseHop& hop = d.hops.last();
            if (line.isEmpty()) {
                if (t->inHead && t->request.followRedirects && isFollowedStatus(hop.statusCode)) {
                    const auto location =
                        std::find_if(hop.headers.cbegin(), hop.headers.cend(), [](const auto& h) {
                            return h.first.compare("location", Qt::CaseInsensitive) == 0;
                        });
                    if (location != hop.headers.cend() && !location->second.isEmpty()) {
                        t->following = true;
                        t->location = location->second;
                    }
                }
                t->inHead = false;
                return bytes;
            }
            hop.rawLines.append(line);
            if ((line.startsWith(' ') || line.startsWith('\t')) && !hop.headers.isEmpty()) {
                // An obsolete folded continuation of the previous value.
                hop.headers.last().second += ' ' + line.trimmed();
                return bytes;
            }
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) hop.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return bytes;
    }
    static size_t write(char* data, size_t size, size_t count, void* userData) {
        auto* t = static_cast<CurlTransfer*>(userData);
        const size_t bytes = size * count;
        if (t->following) {
            t->dropped += qint64(bytes);
            if (t->dropped <= kMaxRedirectBody) return bytes;
            t->cutShort = true;
            return 0;
        }
        if (!t->sized) {
            // Only the final response's body arrives here (libcurl skips the bodies of
            // redirects it follows), so its length is the one to reserve for.
            t->sized = true;
            curl_off_t length = -1;
            if (t->curl->easyGetinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length > 0 && !isContentCoded(*t->details)) {
                t->expected = qint64(length);
                // Up to the limit the whole length at once: growing a large buffer later
                // would copy it, for a while holding it twice. Untouched pages cost nothing.
                const curl_off_t limit = curl_off_t(t->request.responseLimit);
                if (!t->download) {
                    try {
                        t->received.reserve(
                            qsizetype(std::min(length, std::max(limit, kMaxReserve))));
                        if (length > kHugePagesFrom) adviseHugePages(t->received);
                    } catch (const std::bad_alloc&) {
                    }
                }
            }
        }
        if (t->download) {
            if (t->download->write(data, qint64(bytes)) != qint64(bytes)) {
                t->saveError = t->download->errorString();
                return 0;
            }
            t->saved += qint64(bytes);
            if (t->progress) t->progress({t->saved, t->expected, t->sent, t->sendTotal});
            return bytes;
        }
        // Decoded bytes: a small coded body that unfolds into gigabytes stops here.
        const qint64 limit = t->request.responseLimit;
        if (limit > 0 && t->received.size() + qint64(bytes) > limit) {
            t->tooLarge = true;
            return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
        }
        try {
            t->received.append(data, qsizetype(bytes));
        } catch (const std::bad_alloc&) {
            t->outOfMemory = true;
            return 0;
        }
        // While the chunk is still in the cache.
        t->seen.feed(QByteArrayView(data, qsizetype(bytes)));
        if (t->progress) t->progress({t->received.size(), t->expected, t->sent, t->sendTotal});
        return bytes;
    }
    static size_t read(char* buffer, size_t size, size_t count, void* userData) {
        auto* t = static_cast<CurlTransfer*>(userData);
        const qint64 n = t->upload->read(buffer, qint64(size * count));
        return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
    }
    static int transferInfo(void* userData, curl_off_t, curl_off_t, curl_off_t sendTotal,
                            curl_off_t sent) {
        auto* t = static_cast<CurlTransfer*>(userData);
        if (sendTotal > 0) t->sendTotal = qint64(sendTotal);
        if (qint64(sent) == t->sent) return 0;
        t->sent = qint64(sent);
        const qint64 received = t->download ? t->saved : t->received.size();
        if (t->progress) t->progress({received, t->expected, t->sent, t->sendTotal});
        return 0;
    }
};

QString CurlDriver::closedText() {
    return QStringLiteral("Connection closed before the response was complete");
}

QByteArray CurlDriver::userAgent() {
    return QByteArrayLiteral("Brindlewick-API-Editor/" BRINDLEWICK_VERSION);
}

CurlDriver& CurlDriver::instance() {
    Q_ASSERT(NetworkThread::isCurrent());
    if (!tDriver) tDriver = new CurlDriver;
    return *tDriver;
}

void CurlDriver::destroyInstance() {
    delete std::exchange(tDriver, nullptr);
}

CurlDriver::CurlDriver() : _curl(CurlLibrary::api()) {
    if (!_curl) return;  // every start() fails with the loader's text
    _multi = _curl->multiInit();
    if (!_multi) return;
    // Everything runs on this one thread, so the share needs no lock callbacks. Without it
    // each exchange would still reuse the multi handle's connections, but not TLS sessions.
    _share = _curl->shareInit();
    if (_share) {
        for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS,
                                    CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_COOKIE})
            _curl->shareSetopt(_share, CURLSHOPT_SHARE, data);
    }
    _curl->multiSetopt(_multi, CURLMOPT_SOCKETFUNCTION, &CurlCallbacks::socket);
    _curl->multiSetopt(_multi, CURLMOPT_SOCKETDATA, this);
    _curl->multiSetopt(_multi, CURLMOPT_TIMERFUNCTION, &CurlCallbacks::timer);
    _curl->multiSetopt(_multi, CURLMOPT_TIMERDATA, this);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { _onSocket(int(CURL_SOCKET_TIMEOUT), 0); });
}

CurlDriver::~CurlDriver() {
    // Application exit: running transfers end without reporting (their callers are going
    // away too).
    const QSet<CurlTransfer*> running = _transfers;
    for (CurlTransfer* t : running) {
        _detach(t);
        delete t;
    }
    if (_multi) {
        _curl->multiSetopt(_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        _curl->multiSetopt(_multi, CURLMOPT_TIMERFUNCTION, nullptr);
        _curl->multiCleanup(_multi);
    }
    if (_cookieHandle) _curl->easyCleanup(_cookieHandle);
    // Last: the share's connections close here, once no easy handle uses it.
    if (_share) _curl->shareCleanup(_share);
    // The notifiers are children of this object and go with it.
}

void CurlDriver::start(const std::shared_ptr<HttpClient>& client, OutgoingRequest request,
                       Finished finished, Progress progress) {
    auto fail = [&](const QString& text) { finished(Result{false, text, 0, {}, {}, {}}); };
    if (!_curl) return fail(CurlLibrary::loadError());
    if (!_multi) return fail(QString::fromUtf8(_curl->multiStrerror(CURLM_OUT_OF_MEMORY)));
    if (client->_transfer) {
        return fail(QStringLiteral("The HTTP client is already running an exchange"));
    }
    // Closed after sendRequest handed the exchange over, before it got here.
    if (client->isClosed()) return fail(closedText());

    auto t = std::make_unique<CurlTransfer>();
    t->curl = _curl;
    t->easy = _curl->easyInit();
    if (!t->easy) return fail(QStringLiteral("Could not create an HTTP client"));
    t->clock.start();
    t->client = client;
    t->request = std::move(request);
    const OutgoingRequest& r = t->request;
    t->hopUrl = r.url;
    t->hopMethod = r.method;
    t->hopBody = r.body;
    t->hopHeaders = r.headers;
    t->firstOrigin = originOf(*_curl, r.url);
    CURL* easy = t->easy;

    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = _curl->easySetopt(easy, option, value);
    };
    set(CURLOPT_PRIVATE, static_cast<void*>(t.get()));
    set(CURLOPT_ERRORBUFFER, t->errorBuffer);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    // Connections, looked-up names and TLS sessions are kept between exchanges.
    if (_share) set(CURLOPT_SHARE, _share);
    // An empty file name starts the cookie engine without reading any file; the jar is the
    // share's.
    if (r.useCookieJar && _share) set(CURLOPT_COOKIEFILE, "");
    if (r.newConnection) {
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
    }
    long version = CURL_HTTP_VERSION_2TLS;
    if (r.httpVersion == u"1.1") version = CURL_HTTP_VERSION_1_1;
    if (r.httpVersion == u"1.0") version = CURL_HTTP_VERSION_1_0;
    if (r.httpVersion == u"2") version = CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE;
    set(CURLOPT_HTTP_VERSION, version);
    if (r.pinnedKey) {
        // The certificate the user trusted, recognised by its key: its issuer, names and
        // dates no longer matter, any other certificate fails.
        set(CURLOPT_SSL_VERIFYPEER, 0L);
        set(CURLOPT_SSL_VERIFYHOST, 0L);
        const QByteArray pin = "sha256//" + r.pinnedKey->toBase64();
        set(CURLOPT_PINNEDPUBLICKEY, pin.constData());  // libcurl copies it
    } else if (!r.verifyTls) {
        set(CURLOPT_SSL_VERIFYPEER, 0L);
        set(CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (!r.caFiles.isEmpty()) {
        t->caBundle = _caBundle(r.caFiles);
        if (!t->caBundle.isEmpty()) {
            curl_blob blob{t->caBundle.data(), size_t(t->caBundle.size()), CURL_BLOB_NOCOPY};
            set(CURLOPT_CAINFO_BLOB, &blob);
        }
    }
    // Every content coding libcurl can undo is offered (unless the user sets the header)
    // and undone on receipt.
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_USERAGENT, userAgent().constData());
    set(CURLOPT_WRITEFUNCTION, &CurlCallbacks::write);
    set(CURLOPT_WRITEDATA, static_cast<void*>(t.get()));
    set(CURLOPT_HEADERFUNCTION, &CurlCallbacks::header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(t.get()));
    if (r.parts) {
        t->mime = buildMime(*_curl, easy, *r.parts);
        if (!t->mime) return fail(QString::fromUtf8(_curl->easyStrerror(CURLE_OUT_OF_MEMORY)));
    } else if (!r.bodyFile.isEmpty()) {
        t->upload = std::make_unique<QFile>(r.bodyFile);
        if (!t->upload->open(QIODevice::ReadOnly))
            return fail(u"File cannot be read: "_s + r.bodyFile + u" ("_s +
                        t->upload->errorString() + u')');
        set(CURLOPT_READFUNCTION, &CurlCallbacks::read);
        set(CURLOPT_READDATA, static_cast<void*>(t.get()));
    }
    if (progress) {
        set(CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::transferInfo);
        set(CURLOPT_XFERINFODATA, static_cast<void*>(t.get()));
        set(CURLOPT_NOPROGRESS, 0L);
    }
    if (!r.saveTo.isEmpty()) {
        t->download = std::make_unique<QSaveFile>(r.saveTo);
        if (!t->download->open(QIODevice::WriteOnly))
            return fail(u"Could not save to "_s + r.saveTo + u": "_s + t->download->errorString());
    }
    if (rc != CURLE_OK) return fail(QString::fromUtf8(_curl->easyStrerror(rc)));
    if (const QString error = _applyHop(t.get()); !error.isEmpty()) return fail(error);
    if (const CURLMcode mrc = _curl->multiAddHandle(_multi, easy); mrc != CURLM_OK) {
        return fail(QString::fromUtf8(_curl->multiStrerror(mrc)));
    }
    t->finished = std::move(finished);
    t->progress = std::move(progress);
    client->_transfer = t.get();
    _transfers.insert(t.release());
}

QString CurlDriver::_applyHop(CurlTransfer* t) {
    CURL* easy = t->easy;
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = _curl->easySetopt(easy, option, value);
    };
    set(CURLOPT_URL, t->hopUrl.constData());
    if (rc == CURLE_OK) {
        QString proxy;
        rc = applyProxy(*_curl, easy, t->request.proxy, t->hopUrl, &proxy);
        t->details->proxy = proxy_rules::shown(proxy);
    }
    {
        // Digest, NTLM and AWS signing are libcurl's: on a hop to another origin it is
        // told nothing of them, as the credential headers are left out there.
        const auto& auth = t->request.libcurlAuth;
        const bool give = auth && (t->request.sendAuthAfterRedirect ||
                                   originOf(*_curl, t->hopUrl) == t->firstOrigin);
        set(CURLOPT_HTTPAUTH, give ? long(auth->methods) : long(CURLAUTH_BASIC));
        set(CURLOPT_USERNAME, give ? auth->user.constData() : static_cast<const char*>(nullptr));
        set(CURLOPT_PASSWORD,
            give ? auth->password.constData() : static_cast<const char*>(nullptr));
        set(CURLOPT_AWS_SIGV4, give && !auth->awsSigV4.isEmpty()
                                   ? auth->awsSigV4.constData()
                                   : static_cast<const char*>(nullptr));
    }
    if (rc == CURLE_OK)
        rc = applyClientCertificate(*_curl, easy, t->request.clientCertificates, t->hopUrl,
                                    &t->clientCertificate);
    if (t->request.timeoutSeconds > 0) {
        // The user's limit covers the whole chain of hops.
        const qint64 left = qint64(t->request.timeoutSeconds) * 1000 - t->clock.elapsed();
        set(CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, left)));
    }
    // GET, HEAD and a body-less DELETE, OPTIONS or other method go without body or
    // length; POST, PUT, PATCH and any method given a body take libcurl's POST path, which
    // sends exactly the given bytes with their length (zero included). HEAD is libcurl's
    // no-body request: as a custom method on the GET path it would wait for the body that
    // a Content-Length announces.
    const QString& method = t->hopMethod;
    const bool head = method == u"HEAD";
    const bool alwaysBody = method == u"POST" || method == u"PUT" || method == u"PATCH";
    // A multipart body or a file goes until a redirect turns the request into a GET.
    const bool parts = t->mime && !t->hopDropsBody;
    const bool file = t->upload && !t->hopDropsBody;
    const bool sendsBody =
        !head && method != u"GET" && (alwaysBody || t->hopBody.has_value() || parts || file);
    if (parts) set(CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr));
    if (head) {
        set(CURLOPT_NOBODY, 1L);
    } else if (sendsBody && parts) {
        set(CURLOPT_MIMEPOST, t->mime);
    } else if (sendsBody && file) {
        // Each hop sends the file from its start.
        if (!t->upload->seek(0)) return t->upload->errorString();
        t->sendTotal = t->upload->size();
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->sendTotal));
    } else if (sendsBody) {
        if (t->hopBody) t->sendTotal = t->hopBody->size();
        static const char empty[] = "";
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->hopBody ? t->hopBody->size() : 0));
        set(CURLOPT_POSTFIELDS, t->hopBody ? t->hopBody->constData() : empty);
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    const QByteArray custom = method.toLatin1();
    // libcurl copies it; null goes back to what the POST or GET path sends.
    set(CURLOPT_CUSTOMREQUEST, method != u"GET" && method != u"POST" && !head
                                   ? custom.constData()
                                   : static_cast<char*>(nullptr));
    bool listOk = true;
    const bool signedByAws = t->request.libcurlAuth && !t->request.libcurlAuth->awsSigV4.isEmpty();
    curl_slist* list = headerList(*_curl, t->hopHeaders, sendsBody, parts, !signedByAws, &listOk);
    if (!listOk) rc = CURLE_OUT_OF_MEMORY;
    set(CURLOPT_HTTPHEADER, list);
    // The list of the hop before is no longer read once the new one is set.
    _curl->slistFreeAll(std::exchange(t->headers, list));
    if (rc != CURLE_OK) return QString::fromUtf8(_curl->easyStrerror(rc));
    return {};
}

// The hop that just ended was a redirect to follow: the next one goes to its target with
// the method, body and credentials the rules allow.
void CurlDriver::_follow(CurlTransfer* t) {
    auto fail = [&](const QString& text) { _finish(t, Result{false, text, 0, {}, {}, {}}); };
    if (t->redirectsFollowed >= t->request.maxRedirects) {
        return fail(QStringLiteral("Maximum (%1) redirects followed").arg(t->request.maxRedirects));
    }
    long status = 0;
    _curl->easyGetinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    QByteArray next;
    if (!resolveLocation(*_curl, t->hopUrl, t->location, &next)) {
        return fail(QStringLiteral("The redirect's Location cannot be followed: ") +
                    QString::fromUtf8(t->location.left(200)));
    }
    ++t->redirectsFollowed;

    // As browsers and curl do: a 301 or 302 turns a POST into a GET, a 303 turns anything
    // but a GET or HEAD into one, unless the user keeps the method; a 307 or 308 always keeps it.
    const OutgoingRequest& r = t->request;
    const bool toGet = !r.keepMethodOnRedirect &&
                       (((status == 301 || status == 302) && t->hopMethod == u"POST") ||
                        (status == 303 && t->hopMethod != u"GET" && t->hopMethod != u"HEAD"));
    if (toGet) {
        t->hopMethod = QStringLiteral("GET");
        t->hopBody.reset();
        t->hopDropsBody = true;
    }
    t->hopUrl = next;
    t->hopHeaders = r.headers;
    const QByteArray origin = originOf(*_curl, next);
    if (!r.sendAuthAfterRedirect && origin != t->firstOrigin) {
        // Another origin, https → http among them: what proves who the user is stays behind.
        const qsizetype before = t->hopHeaders.size();
        t->hopHeaders.removeIf([&](const QPair<QByteArray, QByteArray>& h) {
            return r.credentialHeaders.contains(h.first.toLower());
        });
        bool withheld = t->hopHeaders.size() != before || r.libcurlAuth.has_value();
        if (r.credentialQuery) {
            const QByteArray stripped = withoutQueryPair(t->hopUrl, *r.credentialQuery);
            withheld = withheld || stripped != t->hopUrl;
            t->hopUrl = stripped;
        }
        if (withheld && t->details->authWithheldFrom.isEmpty())
            t->details->authWithheldFrom = origin.isEmpty() ? next : origin;
    }
    t->following = false;
    t->location.clear();
    t->dropped = 0;
    t->cutShort = false;
    t->sized = false;
    t->expected = -1;
    t->received.clear();
    t->seen = Utf8Validator();
    t->redirectMicros = t->clock.nsecsElapsed() / 1000;

    _curl->multiRemoveHandle(_multi, t->easy);
    if (const QString error = _applyHop(t); !error.isEmpty()) return fail(error);
    if (const CURLMcode mrc = _curl->multiAddHandle(_multi, t->easy); mrc != CURLM_OK) {
        return fail(QString::fromUtf8(_curl->multiStrerror(mrc)));
    }
}

void CurlDriver::abort(HttpClient& client) {
    CurlTransfer* transfer = client._transfer;
    if (!transfer) return;  // finished already, or never started (maybe no driver either)
    instance()._finish(transfer, Result{false, closedText(), 0, {}, {}, {}});
}

void CurlDriver::_detach(CurlTransfer* transfer) {
    _curl->multiRemoveHandle(_multi, transfer->easy);
    if (transfer->probe) _curl->multiRemoveHandle(_multi, transfer->probe);
    transfer->client->_transfer = nullptr;
    _transfers.remove(transfer);
}

void CurlDriver::_watchSocket(int fd, int what) {
    if (what == CURL_POLL_REMOVE) {
        const SocketWatch watch = _sockets.take(fd);
        // Possibly called from inside one of these notifiers' own signal: delete later.
        for (QSocketNotifier* n : {watch.read, watch.write}) {
            if (!n) continue;
            n->setEnabled(false);
            n->deleteLater();
        }
        return;
    }
    SocketWatch& watch = _sockets[fd];
    if (!watch.read) {
        watch.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        watch.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(watch.read, &QSocketNotifier::activated, this,
                [this, fd] { _onSocket(fd, CURL_CSELECT_IN); });
        connect(watch.write, &QSocketNotifier::activated, this,
                [this, fd] { _onSocket(fd, CURL_CSELECT_OUT); });
    }
    watch.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlDriver::_setTimer(long timeoutMs) {
    // Never call back into libcurl from here: a zero timeout runs from the event loop.
    if (timeoutMs < 0) {
        _timer.stop();
    } else {
        _timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    }
}

void CurlDriver::_onSocket(int fd, int flags) {
    int running = 0;
    _curl->multiSocketAction(_multi, curl_socket_t(fd), flags, &running);
    _processMessages();
}

void CurlDriver::_processMessages() {
    int left = 0;
    while (CURLMsg* msg = _curl->multiInfoRead(_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        const CURLcode code = msg->data.result;
        char* priv = nullptr;
        _curl->easyGetinfo(easy, CURLINFO_PRIVATE, &priv);
        auto* t = reinterpret_cast<CurlTransfer*>(priv);
        if (!t || !_transfers.contains(t)) continue;

        if (easy == t->probe) {
            _finishProbe(t);
            continue;
        }
        if (t->following && (code == CURLE_OK || (code == CURLE_WRITE_ERROR && t->cutShort))) {
            _follow(t);
            continue;
        }
        if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
            _probeCertificate(t, int(code));
            continue;
        }
        Result result;
        if (code == CURLE_OK) {
            long status = 0;
            char* contentType = nullptr;
            _curl->easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            _curl->easyGetinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
            result.ok = true;
            result.status = int(status);
            result.contentType = contentType ? QByteArray(contentType) : QByteArray();
            result.body = std::move(t->received);
            t->seen.finish();
            result.seen = t->seen;

            ResponseDetails& d = *t->details;
            d.contentType = result.contentType;
            char* effective = nullptr;
            if (_curl->easyGetinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
                effective)
                d.finalUrl = QByteArray(effective);
            char* ip = nullptr;
            long port = 0;
            _curl->easyGetinfo(easy, CURLINFO_PRIMARY_PORT, &port);
            if (_curl->easyGetinfo(easy, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip && *ip) {
                const QByteArray host(ip);
                d.remoteAddress = (host.contains(':') ? '[' + host + ']' : host) + ':' +
                                  QByteArray::number(qlonglong(port));
            }
            long version = 0;
            _curl->easyGetinfo(easy, CURLINFO_HTTP_VERSION, &version);
            d.httpVersion = httpVersionText(version);
            d.cookieJarUsed = t->request.useCookieJar && _share;
            if (d.cookieJarUsed) d.cookiesKept = keptCookies(*_curl, easy, d);
            long connects = 0;
            _curl->easyGetinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
            d.reusedConnection = connects == 0;
            d.timing = timingOf(*_curl, easy, t->redirectMicros, d.reusedConnection);
            if (t->download) {
                // Renamed over the target only now that the body is whole.
                if (t->download->commit()) {
                    result.savedBytes = t->saved;
                    d.savedTo = t->request.saveTo;
                } else {
                    result = Result{};
                    result.error = u"Could not save to "_s + t->request.saveTo + u": "_s +
                                   t->download->errorString();
                }
                t->download.reset();
            }
            if (result.ok) result.details = std::move(t->details);
        } else if (t->tooLarge) {
            result.error = u"Response larger than "_s +
                           HttpService::limitText(t->request.responseLimit) +
                           u"; use Send and Save to File"_s;
        } else if (!t->saveError.isEmpty()) {
            result.error = u"Could not save to "_s + t->request.saveTo + u": "_s + t->saveError;
        } else if (t->outOfMemory) {
            result.error = QStringLiteral("The response body is too large to hold in memory");
        } else if ((code == CURLE_OUT_OF_MEMORY || code == kCurleTooLarge) &&
                   t->received.isEmpty() && t->saved == 0 && t->dropped == 0) {
            // Nothing of the body yet: libcurl refused a line of the head longer than it
            // holds, which it reports as running out of memory.
            result.error = t->inHead ? QStringLiteral(
                                           "The server sent a header line longer "
                                           "than 100 KB; the response is refused")
                                     : QStringLiteral(
                                           "The server sent a status line longer "
                                           "than 100 KB; the response is refused");
        } else if (t->clientCertificate && code == CURLE_SSL_CERTPROBLEM) {
            // The certificate or key did not open here (a server's refusal is another
            // code, said as libcurl says it).
            result.error = clientCertificateProblem(*t->clientCertificate, t->errorBuffer);
        } else if (code == CURLE_OPERATION_TIMEDOUT && t->request.timeoutSeconds > 0) {
            // The user's limit, said in the user's terms rather than libcurl's milliseconds.
            result.error =
                QStringLiteral("Request timed out after %1 s").arg(t->request.timeoutSeconds);
        } else {
            result.error =
                QString::fromUtf8(t->errorBuffer[0] ? t->errorBuffer : _curl->easyStrerror(code));
        }
        _finish(t, std::move(result));
    }
}

void CurlDriver::_finish(CurlTransfer* transfer, Result result) {
    Finished finished = std::move(transfer->finished);
    // Out of the multi handle before the caller hears of it: the caller may start another
    // exchange on the same client right away.
    _detach(transfer);
    delete transfer;
    finished(std::move(result));
}

namespace {

// What is wrong with the certificate, in words, from libcurl's (OpenSSL's) text and what
// the certificate itself says.
QString trustProblem(int code, const QByteArray& text, const ServerCertificate* cert) {
    const auto day = [](const QDateTime& when) {
        return when.toString(QStringLiteral("yyyy-MM-dd"));
    };
    if (code == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
        return QStringLiteral("not the certificate trusted for this host");
    if (text.contains("in certificate chain") || text.contains("unable to get local issuer") ||
        text.contains("unable to get issuer") || text.contains("unable to verify the first"))
        return QStringLiteral("issued by an unknown authority");
    if (text.contains("self-signed") || text.contains("self signed"))
        return QStringLiteral("self-signed certificate");
    if (text.contains("has expired"))
        return cert && cert->notAfter.isValid()
                   ? QStringLiteral("expired on ") + day(cert->notAfter)
                   : QStringLiteral("expired");
    if (text.contains("not yet valid"))
        return cert && cert->notBefore.isValid()
                   ? QStringLiteral("not valid before ") + day(cert->notBefore)
                   : QStringLiteral("not valid yet");
    if (text.contains("subject name") || text.contains("does not match target host")) {
        if (cert && !cert->names.isEmpty())
            return QStringLiteral("issued for ") + cert->names.join(QStringLiteral(", ")) +
                   QStringLiteral(", not this host");
        return QStringLiteral("issued for another host");
    }
    return QString::fromUtf8(text);
}

}  // namespace

void CurlDriver::_probeCertificate(CurlTransfer* t, int code) {
    t->probedCode = code;
    CURL* probe = _curl->easyInit();
    CURLcode rc = probe ? CURLE_OK : CURLE_OUT_OF_MEMORY;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = _curl->easySetopt(probe, option, value);
    };
    set(CURLOPT_PRIVATE, static_cast<void*>(t));
    set(CURLOPT_URL, t->hopUrl.constData());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECT_ONLY, 1L);
    set(CURLOPT_SSL_VERIFYPEER, 0L);
    set(CURLOPT_SSL_VERIFYHOST, 0L);
    set(CURLOPT_CERTINFO, 1L);
    // Its own connection, gone with it: nothing of a handshake that trusted anything is
    // ever used again.
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    if (rc == CURLE_OK) {
        QString proxy;
        rc = applyProxy(*_curl, probe, t->request.proxy, t->hopUrl, &proxy);
    }
    set(CURLOPT_TIMEOUT_MS, 10000L);
    if (rc == CURLE_OK && _curl->multiAddHandle(_multi, probe) == CURLM_OK) {
        t->probe = probe;
        return;
    }
    if (probe) _curl->easyCleanup(probe);
    _finishProbe(t);
}

void CurlDriver::_finishProbe(CurlTransfer* t) {
    std::shared_ptr<ServerCertificate> cert;
    if (t->probe) {
        curl_certinfo* info = nullptr;
        if (_curl->easyGetinfo(t->probe, CURLINFO_CERTINFO, &info) == CURLE_OK && info &&
            info->num_of_certs > 0) {
            QList<QByteArray> lines;
            for (curl_slist* line = info->certinfo[0]; line; line = line->next)
                lines.append(QByteArray(line->data));
            if (auto read = certificate_reader::read(lines))
                cert = std::make_shared<ServerCertificate>(std::move(*read));
        }
        _curl->multiRemoveHandle(_multi, t->probe);
        _curl->easyCleanup(std::exchange(t->probe, nullptr));
    }
    QString hostPort;
    if (CURLU* handle = _curl->url()) {
        char* host = nullptr;
        char* port = nullptr;
        if (_curl->urlSet(handle, CURLUPART_URL, t->hopUrl.constData(), 0) == CURLUE_OK &&
            _curl->urlGet(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            _curl->urlGet(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            QString name = QString::fromUtf8(host).toLower();
            hostPort = name + u':' + QString::fromLatin1(port);
            if (cert) {
                if (name.startsWith(u'[') && name.endsWith(u']'))
                    name = name.mid(1, name.size() - 2);
                cert->host = name;
                cert->port = QByteArray(port).toInt();
            }
        }
        _curl->free(host);
        _curl->free(port);
        _curl->urlCleanup(handle);
    }
    const QByteArray text(t->errorBuffer);
    Result result;
    result.error = QStringLiteral("The certificate of ") + hostPort +
                   QStringLiteral(" is not trusted: ") +
                   trustProblem(t->probedCode, text, cert.get());
    result.certificate = std::move(cert);
    _finish(t, std::move(result));
}

QByteArray CurlDriver::_caBundle(const QStringList& files) {
    if (files == _caBundleFiles) return _caBundleText;
    // The system's own bundle first, as libcurl would have read it, then the user's.
    QByteArray bundle;
    bool any = false;
    char* system = nullptr;
    CURL* easy = _curl->easyInit();
    if (easy && _curl->easyGetinfo(easy, CURLINFO_CAINFO, &system) == CURLE_OK && system) {
        QFile file(QString::fromLocal8Bit(system));
        if (file.open(QIODevice::ReadOnly)) bundle = file.readAll() + '\n';
    }
    if (easy) _curl->easyCleanup(easy);
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        bundle += file.readAll() + '\n';
        any = true;
    }
    _caBundleFiles = files;
    _caBundleText = any ? bundle : QByteArray();
    return _caBundleText;
}

QList<QByteArray> CurlDriver::cookieLines() {
    QList<QByteArray> lines;
    if (!_curl || !_share) return lines;
    if (!_cookieHandle) {
        _cookieHandle = _curl->easyInit();
        if (!_cookieHandle) return lines;
        _curl->easySetopt(_cookieHandle, CURLOPT_SHARE, _share);
        _curl->easySetopt(_cookieHandle, CURLOPT_COOKIEFILE, "");
    }
    curl_slist* list = nullptr;
    if (_curl->easyGetinfo(_cookieHandle, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist* line = list; line; line = line->next) lines.append(QByteArray(line->data));
        _curl->slistFreeAll(list);
    }
    return lines;
}

void CurlDriver::replaceCookies(const QList<QByteArray>& lines) {
    (void)cookieLines();  // makes the handle
    if (!_cookieHandle) return;
    _curl->easySetopt(_cookieHandle, CURLOPT_COOKIELIST, "ALL");
    for (const QByteArray& line : lines) {
        // A line that is no cookie (a comment, a command word) is not passed on.
        if (line.isEmpty() || line.contains('\n') || !line.contains('\t')) continue;
        _curl->easySetopt(_cookieHandle, CURLOPT_COOKIELIST, line.constData());
    }
}
