#include "services/curl_driver.h"

#include "services/curl_library.h"
#include "services/http_client.h"
#include "services/network_thread.h"

#include <QSocketNotifier>

#include <algorithm>
#include <new>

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
    // libcurl adds the phases of the hops it follows together; the totals as they stood
    // when the last redirect's head ended are taken off to leave the final hop's own.
    struct Marks {
        qint64 dns = 0, connect = 0, tls = 0, pretransfer = 0, firstByte = 0;
    };
    Marks beforeFinalHop;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CurlTransfer() = default;
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;
    ~CurlTransfer() {
        if (!curl) return;
        curl->slistFreeAll(headers);
        if (easy) curl->easyCleanup(easy);
    }
};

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

CurlTransfer::Marks readMarks(const CurlApi& curl, CURL* easy) {
    auto get = [&](CURLINFO info) {
        curl_off_t value = 0;
        return curl.easyGetinfo(easy, info, &value) == CURLE_OK ? qint64(value) : 0;
    };
    return {get(CURLINFO_NAMELOOKUP_TIME_T), get(CURLINFO_CONNECT_TIME_T),
            get(CURLINFO_APPCONNECT_TIME_T), get(CURLINFO_PRETRANSFER_TIME_T),
            get(CURLINFO_STARTTRANSFER_TIME_T)};
}

// The final hop's phases end to end, clamped so that they never run backwards and add up
// to libcurl's total exactly, whatever rounding its counters carry.
ResponseTiming timingOf(const CurlApi& curl, CURL* easy, const CurlTransfer::Marks& before) {
    auto get = [&](CURLINFO info) {
        curl_off_t value = 0;
        return curl.easyGetinfo(easy, info, &value) == CURLE_OK ? qint64(value) : 0;
    };
    ResponseTiming t;
    t.total = std::max<qint64>(0, get(CURLINFO_TOTAL_TIME_T));
    t.redirects = std::clamp<qint64>(get(CURLINFO_REDIRECT_TIME_T), 0, t.total);
    const qint64 hop = t.total - t.redirects;
    const CurlTransfer::Marks m = readMarks(curl, easy);
    auto mark = [&](qint64 value, qint64 earlier, qint64 floor) {
        return std::clamp<qint64>(value - earlier, floor, hop);
    };
    const qint64 dns = mark(m.dns, before.dns, 0);
    const qint64 connect = mark(m.connect, before.connect, dns);
    // No TLS: libcurl leaves its mark at zero.
    const qint64 tls = m.tls > before.tls ? mark(m.tls, before.tls, connect) : connect;
    const qint64 pretransfer = mark(m.pretransfer, before.pretransfer, tls);
    const qint64 firstByte = mark(m.firstByte, before.firstByte, pretransfer);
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

bool hasHeader(const OutgoingRequest& request, QByteArrayView name) {
    return std::any_of(request.headers.cbegin(), request.headers.cend(), [&](const auto& h) {
        return QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Builds libcurl's header list: the request's headers in their order, then blank entries
// that stop libcurl from adding headers of its own that the user did not ask for.
curl_slist* headerList(const CurlApi& curl, const OutgoingRequest& request, bool sendsBody,
                       bool* ok) {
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
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's spelling of a header with an empty value ("Name:" would
        // remove the header instead).
        append(value.isEmpty() ? QByteArray(name + ';') : QByteArray(name + ": " + value));
    }
    if (!hasHeader(request, "accept")) append("Accept:");  // no automatic "Accept: */*"
    if (!hasHeader(request, "expect")) append("Expect:");  // no "Expect: 100-continue"
    // A body-less POST/PUT/PATCH still goes through libcurl's POST path, which would add
    // "application/x-www-form-urlencoded".
    if (sendsBody && !hasHeader(request, "content-type")) append("Content-Type:");
    return list;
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
                if (t->inHead && hop.statusCode >= 300 && hop.statusCode < 400)
                    t->beforeFinalHop = readMarks(*t->curl, t->easy);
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
        if (!t->sized) {
            // Only the final response's body arrives here (libcurl skips the bodies of
            // redirects it follows), so its length is the one to reserve for.
            t->sized = true;
            curl_off_t length = -1;
            if (t->curl->easyGetinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length > 0) {
                t->expected = qint64(length);
                try {
                    t->received.reserve(qsizetype(std::min(length, kMaxReserve)));
                    if (length > kHugePagesFrom) adviseHugePages(t->received);
                } catch (const std::bad_alloc&) {
                }
            }
        }
        try {
            t->received.append(data, qsizetype(bytes));
        } catch (const std::bad_alloc&) {
            t->outOfMemory = true;
            return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
        }
        // While the chunk is still in the cache.
        t->seen.feed(QByteArrayView(data, qsizetype(bytes)));
        if (t->progress) t->progress(t->received.size(), t->expected);
        return bytes;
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
    t->client = client;
    t->request = std::move(request);
    const OutgoingRequest& r = t->request;
    CURL* easy = t->easy;

    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = _curl->easySetopt(easy, option, value);
    };
    set(CURLOPT_PRIVATE, static_cast<void*>(t.get()));
    set(CURLOPT_ERRORBUFFER, t->errorBuffer);
    set(CURLOPT_URL, r.url.constData());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 5L);
    // A client's connections end with its exchange: every send opens its own.
    set(CURLOPT_FORBID_REUSE, 1L);
    // No proxy from the environment: the program reads no environment variables.
    set(CURLOPT_PROXY, "");
    // Every content coding libcurl can undo is offered (unless the user sets the header)
    // and undone on receipt.
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_USERAGENT, userAgent().constData());
    set(CURLOPT_WRITEFUNCTION, &CurlCallbacks::write);
    set(CURLOPT_WRITEDATA, static_cast<void*>(t.get()));
    set(CURLOPT_HEADERFUNCTION, &CurlCallbacks::header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(t.get()));
    if (r.timeoutSeconds > 0) set(CURLOPT_TIMEOUT_MS, long(r.timeoutSeconds) * 1000L);

    // GET, HEAD and a body-less DELETE, OPTIONS or other method go without body or
    // length; POST, PUT, PATCH and any method given a body take libcurl's POST path, which
    // sends exactly the given bytes with their length (zero included) and follows
    // redirects the way browsers do. HEAD is libcurl's no-body request: as a custom method
    // on the GET path it would wait for the body that a Content-Length announces.
    const bool head = r.method == u"HEAD";
    const bool alwaysBody = r.method == u"POST" || r.method == u"PUT" || r.method == u"PATCH";
    const bool sendsBody = !head && r.method != u"GET" && (alwaysBody || r.body.has_value());
    if (head) {
        set(CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
        static const char empty[] = "";
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body ? r.body->size() : 0));
        set(CURLOPT_POSTFIELDS, r.body ? r.body->constData() : empty);
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    if (r.method != u"GET" && r.method != u"POST" && !head) {
        set(CURLOPT_CUSTOMREQUEST, r.method.toLatin1().constData());  // libcurl copies it
    }
    bool listOk = true;
    t->headers = headerList(*_curl, r, sendsBody, &listOk);
    if (!listOk) rc = CURLE_OUT_OF_MEMORY;
    set(CURLOPT_HTTPHEADER, t->headers);

    if (rc != CURLE_OK) return fail(QString::fromUtf8(_curl->easyStrerror(rc)));
    if (const CURLMcode mrc = _curl->multiAddHandle(_multi, easy); mrc != CURLM_OK) {
        return fail(QString::fromUtf8(_curl->multiStrerror(mrc)));
    }
    t->finished = std::move(finished);
    t->progress = std::move(progress);
    client->_transfer = t.get();
    _transfers.insert(t.release());
}

void CurlDriver::abort(HttpClient& client) {
    CurlTransfer* transfer = client._transfer;
    if (!transfer) return;  // finished already, or never started (maybe no driver either)
    instance()._finish(transfer, Result{false, closedText(), 0, {}, {}, {}});
}

void CurlDriver::_detach(CurlTransfer* transfer) {
    _curl->multiRemoveHandle(_multi, transfer->easy);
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
            d.timing = timingOf(*_curl, easy, t->beforeFinalHop);
            result.details = std::move(t->details);
        } else if (t->outOfMemory) {
            result.error = QStringLiteral("The response body is too large to hold in memory");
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
