/*
 * Reads HTTP requests from loopback sockets, records them and writes back the reply a handler
 * returns, all in event-loop callbacks. Bytes gather in a Connection's input, are parsed from the
 * front, and go through _readFrom, _answer and _write; generated bodies go on through _pump, and
 * _finishReply closes the connection or turns to the next request. The busy flag keeps replies in
 * request order: while it is set, new bytes are only buffered. Timers and signal handlers hold the
 * socket, not the Connection, and look it up in _connections again, because _drop may have deleted
 * the Connection in the meantime.
 */
#include "support/loopback_server.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// 1 MiB. parseRequest gives up once more than this has gathered without the blank line that ends a
// head.
constexpr qsizetype kMaxHeadBytes = 1 << 20;
constexpr qint64 kStreamChunk = 256 * 1024;
// 4 MiB. _pump tests this before it queues a chunk, so the socket's buffer can pass it by one
// chunk and its framing.
constexpr qint64 kStreamHighWater = 4 << 20;

// Used when a Reply has no reason of its own. A status not listed still gets a well-formed line:
// 418 goes out as "418 Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Lets _write hold back its automatic framing header when the handler supplied one, in whatever
// case it was written.
bool hasHeader(const HeaderList& headers, const QByteArray& name) {
    return std::any_of(headers.cbegin(), headers.cend(), [&](const auto& h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// 'a'..'z' repeating, long enough that any chunk of up to kStreamChunk bytes can start at
// any phase of the pattern without copying.
const QByteArray& patternBlock() {
    // Built on the first call and kept until exit, which lets _pump wrap parts of it with
    // fromRawData. The extra 26 bytes cover the phase: a full chunk from the last phase, 25, ends
    // at 25 + 262144 = 262169, within the 262170 bytes.
    static const QByteArray block = [] {
        QByteArray b(kStreamChunk + 26, Qt::Uninitialized);
        for (qsizetype i = 0; i < b.size(); ++i) b[i] = Reply::generatedByte(i);
        return b;
    }();
    return block;
}

enum class Parse { Incomplete, Complete, Bad };

// Parses one request from the front of `in`. On Complete, `*consumed` is its length.
// `*bodyPending` tells that the head is complete but the body is not (for 100-continue).
Parse parseRequest(const QByteArray& in, RecordedRequest* out, qsizetype* consumed,
                   bool* bodyPending) {
    *bodyPending = false;
    // Nothing is remembered between calls: after Incomplete the caller keeps its input and the
    // next call parses again from the first byte, with *out and *consumed untouched.
    const qsizetype headEnd = in.indexOf("\r\n\r\n");
    if (headEnd < 0) return in.size() > kMaxHeadBytes ? Parse::Bad : Parse::Incomplete;

    // Splitting at '\n' leaves a '\r' at the end of the lines; trimmed() takes it off the request
    // line and the loop below off the headers.
    const QList<QByteArray> lines = in.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Exactly method, target and version. A doubled space yields an empty fourth part and so
    // counts as bad.
    if (requestLine.size() != 3) return Parse::Bad;
    RecordedRequest r;
    r.method = requestLine.at(0);
    r.target = requestLine.at(1);
    r.version = requestLine.at(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0) return Parse::Bad;
        r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    qsizetype pos = headEnd + 4;
    // Looked at before Content-Length, so chunked framing wins when a request carries both.
    const QByteArray te = r.header("transfer-encoding").value_or(QByteArray()).toLower();
    if (te.contains("chunked")) {
        for (;;) {
            const qsizetype lineEnd = in.indexOf("\r\n", pos);
            if (lineEnd < 0) {
                *bodyPending = true;
                return Parse::Incomplete;
            }
            QByteArray sizeText = in.mid(pos, lineEnd - pos);
            // Drops a chunk extension: "1a;x=1" becomes "1a", which is 26 in hexadecimal.
            if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0) sizeText.truncate(semi);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) return Parse::Bad;
            pos = lineEnd + 2;
            if (size == 0) {
                // Trailers (ignored) up to the empty line.
                for (;;) {
                    const qsizetype end = in.indexOf("\r\n", pos);
                    if (end < 0) {
                        *bodyPending = true;
                        return Parse::Incomplete;
                    }
                    // An empty line is one whose CRLF sits right at pos. With no trailers that is
                    // the case on the first pass.
                    const bool empty = end == pos;
                    pos = end + 2;
                    if (empty) break;
                }
                break;
            }
            if (in.size() < pos + size + 2) {
                *bodyPending = true;
                return Parse::Incomplete;
            }
            r.body.append(in.constData() + pos, size);
            pos += size + 2;
        }
    } else if (const auto length = r.header("content-length")) {
        bool ok = false;
        const qint64 n = length->toLongLong(&ok);
        if (!ok || n < 0) return Parse::Bad;
        if (in.size() < pos + n) {
            *bodyPending = true;
            return Parse::Incomplete;
        }
        r.body = in.mid(pos, n);
        pos += n;
    }
    *consumed = pos;
    *out = std::move(r);
    // With neither framing header the body is empty and the request ends at its blank line.
    // Whatever follows `*consumed` belongs to the next request on the connection.
    return Parse::Complete;
}

}  // namespace

// ---- RecordedRequest ----

QByteArray RecordedRequest::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray RecordedRequest::query() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

// The optional tells a missing header (nullopt) from one sent with an empty value.
std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return std::nullopt;
}

QList<QByteArray> RecordedRequest::headerNames() const {
    QList<QByteArray> names;
    names.reserve(headers.size());
    for (const auto& h : headers) names.append(h.first);
    return names;
}

// ---- Reply ----

Reply& Reply::withHeader(const QByteArray& name, const QByteArray& value) {
    headers.append({name, value});
    return *this;
}

Reply Reply::text(int status, const QByteArray& body, const QByteArray& contentType) {
    return bytes(status, body, contentType);
}

Reply Reply::json(int status, const QByteArray& body) {
    return bytes(status, body, "application/json");
}

Reply Reply::bytes(int status, const QByteArray& body, const QByteArray& contentType) {
    Reply r;
    r.status = status;
    r.body = body;
    if (!contentType.isEmpty()) r.headers.append({"Content-Type", contentType});
    return r;
}

Reply Reply::redirect(const QByteArray& location, int status) {
    Reply r;
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

Reply Reply::generated(qint64 size, const QByteArray& contentType) {
    Reply r;
    r.generatedSize = size;
    r.headers.append({"Content-Type", contentType});
    return r;
}

// ---- LoopbackServer ----

struct LoopbackServer::Connection {
    // Deleted through _drop or along with the server, not by this struct; it is also the key under
    // which _connections holds the Connection.
    QTcpSocket* socket = nullptr;
    int id = 0;
    // Bytes received but not yet parsed. They can hold several pipelined requests; _readFrom cuts
    // off one at a time.
    QByteArray input;
    bool busy = false;  // a reply is scheduled or being written; later requests wait
    // Keeps the interim 100 reply to one per request, however many reads the body takes; cleared
    // once the request is complete.
    bool sentContinue = false;
    bool closeAfter = false;
    // Copied from the Reply, like the streaming fields below, because _pump runs on long after
    // _write has returned and the Reply is gone.
    bool neverFinish = false;
    // A generated body being streamed.
    bool streaming = false;
    bool streamChunked = false;
    // Counts body bytes only, not chunk framing, so its remainder by 26 is the phase in
    // patternBlock().
    qint64 streamOffset = 0;
    qint64 streamEnd = 0;
    qint64 trickleBytes = 0;
    int trickleMs = 0;
    bool tricklePending = false;  // the next piece waits for its timer
};

LoopbackServer::LoopbackServer(QObject* parent) : LoopbackServer(nullptr, parent) {}

LoopbackServer::LoopbackServer(const QSslConfiguration* tls, QObject* parent) : QObject(parent) {
    if (tls) {
        auto* server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        // A client that gives up on the handshake (a certificate it does not trust) is
        // simply gone; the server goes on listening.
        server->setHandshakeTimeout(5000);
        _server = server;
        _scheme = QStringLiteral("https");
    } else {
        _server = new QTcpServer(this);
    }
    // Qt's default backlog of 50 makes a burst of 100 connections (curl --parallel in the
    // many-tabs bench) wait for SYN retries: the peer would be slowed by the server.
    _server->setListenBacklogSize(128);
    if (!_server->listen(QHostAddress::LocalHost, 0)) {
        qFatal("LoopbackServer: cannot listen on 127.0.0.1: %s",
               qPrintable(_server->errorString()));
    }
    // Both signals lead to _accept because over TLS newConnection can fire before the handshake is
    // over, with nothing to fetch yet. A call that finds the queue empty does nothing.
    connect(_server, &QTcpServer::newConnection, this, &LoopbackServer::_accept);
    connect(_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackServer::_accept);
}

LoopbackServer::~LoopbackServer() {
    for (auto it = _connections.cbegin(); it != _connections.cend(); ++it) {
        // Comes before abort(), which emits disconnected at once: _drop would then change
        // _connections during this loop and delete the Connection a second time.
        QObject::disconnect(it.key(), nullptr, this, nullptr);
        it.key()->abort();
        delete it.value();
    }
    _connections.clear();
}

void LoopbackServer::route(const QByteArray& path, Handler handler) {
    _routes.insert(path, std::move(handler));
}

void LoopbackServer::setDefaultHandler(Handler handler) {
    _defaultHandler = std::move(handler);
}

quint16 LoopbackServer::port() const {
    return _server->serverPort();
}

QString LoopbackServer::url(const QByteArray& pathAndQuery) const {
    // The path is appended rather than passed to arg(), so percent escapes in it, such as "%20",
    // are not taken for placeholders.
    return QStringLiteral("%1://127.0.0.1:%2").arg(_scheme).arg(port()) +
           QString::fromLatin1(pathAndQuery);
}

RecordedRequest LoopbackServer::lastRequest() const {
    return _requests.isEmpty() ? RecordedRequest() : _requests.last();
}

// Counts what requests() holds now, so clearRequests() starts the count anew. Returns false if the
// timeout ends the loop first.
bool LoopbackServer::waitForRequests(int count, int timeoutMs) {
    // A real event loop rather than QTest::qWaitFor, which sleeps between passes and
    // would throttle the replies this server is writing meanwhile.
    if (_requests.size() >= count) return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Connecting after the check above misses nothing, as requests only arrive while the loop
    // runs. _readFrom appends before it emits, so the size seen here includes the new request.
    const auto arrived = connect(this, &LoopbackServer::requestReceived, &loop, [&] {
        if (_requests.size() >= count) loop.quit();
    });
    loop.exec();
    disconnect(arrived);
    return _requests.size() >= count;
}

// Returns a copy, so a handler that replaces its own route while it runs does not destroy itself.
LoopbackServer::Handler LoopbackServer::_handlerFor(const QByteArray& path) const {
    if (auto it = _routes.constFind(path); it != _routes.cend()) return it.value();
    // Starts below zero so that a bare "*", whose prefix has length 0, can match. For "/a/b/c" the
    // routes "/a*" and "/a/b*" have prefixes of 2 and 4 bytes, and the second wins whatever the
    // hash order.
    qsizetype best = -1;
    Handler found;
    for (auto it = _routes.cbegin(); it != _routes.cend(); ++it) {
        const QByteArray& key = it.key();
        if (!key.endsWith('*')) continue;
        const QByteArray prefix = key.chopped(1);
        if (path.startsWith(prefix) && prefix.size() > best) {
            best = prefix.size();
            found = it.value();
        }
    }
    if (found) return found;
    if (_defaultHandler) return _defaultHandler;
    return [](const RecordedRequest&) { return Reply::text(404, "Not found"); };
}

void LoopbackServer::_accept() {
    // Fetches until the queue is empty, since one signal may stand for several waiting
    // connections.
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        auto* c = new Connection;
        c->socket = socket;
        c->id = ++_connectionCount;
        _connections.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (Connection* conn = _connections.value(socket)) _readFrom(conn);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            // Sent bytes make room in the socket's buffer, and this is what carries a large
            // generated body forward after _pump has stopped at the high-water mark.
            Connection* conn = _connections.value(socket);
            if (conn && conn->streaming) _pump(conn);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { _drop(socket); });
        // Data that came in before readyRead was connected would raise no further signal, and the
        // request would sit unread.
        if (socket->bytesAvailable() > 0) _readFrom(c);
    }
}

void LoopbackServer::_drop(QTcpSocket* socket) {
    // Taken out of the map first, so a timer that fires before the socket is really deleted finds
    // nothing. The socket itself must wait for deleteLater(), as this runs inside its own signal.
    if (Connection* c = _connections.take(socket)) delete c;
    socket->deleteLater();
}

// Called for new data and also by _finishReply, when readAll() may return nothing and only the
// buffered input matters.
void LoopbackServer::_readFrom(Connection* c) {
    c->input.append(c->socket->readAll());
    if (c->busy) return;  // answered in order once the current reply is out

    RecordedRequest request;
    qsizetype consumed = 0;
    bool bodyPending = false;
    switch (parseRequest(c->input, &request, &consumed, &bodyPending)) {
        case Parse::Incomplete:
            if (bodyPending && !c->sentContinue) {
                const auto head = c->input.left(c->input.indexOf("\r\n\r\n") + 4);
                // The leading newline ties the match to the start of a header line. The head was
                // cut off first so that body text cannot match.
                if (head.toLower().contains("\nexpect: 100-continue")) {
                    c->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                    c->sentContinue = true;
                }
            }
            return;
        case Parse::Bad:
            // The broken input is left in place: busy stays set and the connection closes after
            // the 400, so it is not parsed again.
            c->busy = true;
            _write(c, Reply::text(400, "Bad request"), true);
            return;
        case Parse::Complete:
            break;
    }
    // The request is cut off, the connection marked busy and the record stored before the signal
    // and the handler run, so both already find it in requests(). The local copy is passed on
    // because a slot may clear that list.
    c->input.remove(0, consumed);
    c->sentContinue = false;
    c->busy = true;
    request.connection = c->id;
    _requests.append(request);
    Q_EMIT requestReceived();
    _answer(c, request);
}

void LoopbackServer::_answer(Connection* c, const RecordedRequest& request) {
    Reply reply = _handlerFor(request.path())(request);
    if (request.method == "HEAD") reply.headOnly = true;
    const QByteArray connectionHeader =
        request.header("connection").value_or(QByteArray()).toLower();
    // HTTP/1.1 keeps the connection unless told to close; HTTP/1.0 closes unless the client asked
    // for keep-alive.
    const bool closeAfter =
        reply.close || connectionHeader.contains("close") ||
        (request.version == "HTTP/1.0" && !connectionHeader.contains("keep-alive"));
    // During a delay the connection stays busy, so pipelined requests wait behind the delayed
    // reply.
    if (reply.delayMs <= 0) {
        _write(c, reply, closeAfter);
        return;
    }
    QTcpSocket* socket = c->socket;
    // Precise: a test that times the exchange compares against these delays.
    QTimer::singleShot(reply.delayMs, Qt::PreciseTimer, socket, [this, socket, reply, closeAfter] {
        if (Connection* conn = _connections.value(socket)) _write(conn, reply, closeAfter);
    });
}

void LoopbackServer::_write(Connection* c, const Reply& reply, bool closeAfter) {
    c->closeAfter = closeAfter;
    c->neverFinish = reply.neverFinish;
    // A generatedSize of 0 still counts as generated and wins over `body`.
    const qint64 bodySize = reply.generatedSize >= 0 ? reply.generatedSize : reply.body.size();

    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                      (reply.reason.isEmpty() ? reasonPhrase(reply.status) : reply.reason) + "\r\n";
    for (const auto& h : reply.headers) head += h.first + ": " + h.second + "\r\n";
    if (reply.chunked) {
        if (!hasHeader(reply.headers, "transfer-encoding"))
            head += "Transfer-Encoding: chunked\r\n";
    } else if (!hasHeader(reply.headers, "content-length")) {
        // For neverFinish a 5-byte body is announced as 6, leaving the client waiting for the last
        // byte. A Content-Length set by the handler is sent as it is.
        head += "Content-Length: " + QByteArray::number(bodySize + (reply.neverFinish ? 1 : 0)) +
                "\r\n";
    }
    if (closeAfter) head += "Connection: close\r\n";
    head += "\r\n";
    c->socket->write(head);
    if (reply.headOnly) {
        _finishReply(c);
        return;
    }

    if (reply.generatedSize >= 0) {
        c->streaming = true;
        c->streamChunked = reply.chunked;
        c->streamOffset = 0;
        c->streamEnd = reply.generatedSize;
        // At least one byte per piece: with zero the offset would not move and the timer would
        // repeat forever.
        c->trickleBytes = reply.trickleMs > 0 ? std::max<qint64>(1, reply.trickleBytes) : 0;
        c->trickleMs = reply.trickleMs;
        _pump(c);
        return;
    }
    if (reply.chunked) {
        // An empty body writes no chunk here, because a chunk of size zero is the end marker. "hi"
        // goes out as "2\r\nhi\r\n" and then "0\r\n\r\n"; neverFinish holds back that last part.
        if (!reply.body.isEmpty()) {
            c->socket->write(QByteArray::number(reply.body.size(), 16) + "\r\n" + reply.body +
                             "\r\n");
        }
        if (!reply.neverFinish) c->socket->write("0\r\n\r\n");
    } else {
        c->socket->write(reply.body);
    }
    // Without this call busy stays set, so further requests on the connection are buffered but not
    // answered.
    if (!reply.neverFinish) _finishReply(c);
}

// Sends as much of the generated body as is due now, then returns; _write starts it, and
// bytesWritten or the trickle timer resumes it from streamOffset.
void LoopbackServer::_pump(Connection* c) {
    const QByteArray& block = patternBlock();
    if (c->trickleMs > 0) {
        // The piece just sent raises bytesWritten, which calls back here; without this check the
        // next piece would go out at once instead of after its pause.
        if (c->tricklePending) return;
        if (c->streamOffset < c->streamEnd) {
            const qint64 n =
                std::min({c->trickleBytes, kStreamChunk, c->streamEnd - c->streamOffset});
            if (c->streamChunked) c->socket->write(QByteArray::number(n, 16) + "\r\n");
            c->socket->write(QByteArray::fromRawData(block.constData() + c->streamOffset % 26, n));
            if (c->streamChunked) c->socket->write("\r\n");
            c->streamOffset += n;
        }
        if (c->streamOffset < c->streamEnd) {
            c->tricklePending = true;
            QTcpSocket* socket = c->socket;
            QTimer::singleShot(c->trickleMs, Qt::PreciseTimer, socket, [this, socket] {
                if (Connection* conn = _connections.value(socket)) {
                    conn->tricklePending = false;
                    _pump(conn);
                }
            });
            return;
        }
    }
    while (c->streamOffset < c->streamEnd && c->socket->bytesToWrite() < kStreamHighWater) {
        const qint64 n = std::min(kStreamChunk, c->streamEnd - c->streamOffset);
        // Wraps the static block without copying. The second full chunk starts at offset 262144,
        // whose remainder by 26 is 12, so it begins with 'm', just where the first left off.
        const QByteArray chunk =
            QByteArray::fromRawData(block.constData() + c->streamOffset % 26, n);
        if (c->streamChunked) c->socket->write(QByteArray::number(n, 16) + "\r\n");
        c->socket->write(chunk);
        if (c->streamChunked) c->socket->write("\r\n");
        c->streamOffset += n;
    }
    // Buffer full: streaming stays true, so the next bytesWritten continues from here.
    if (c->streamOffset < c->streamEnd) return;
    // Cleared before the end is written, or the bytesWritten signals of the data still draining
    // would come back and end the reply again.
    c->streaming = false;
    if (c->neverFinish) return;
    if (c->streamChunked) c->socket->write("0\r\n\r\n");
    _finishReply(c);
}

void LoopbackServer::_finishReply(Connection* c) {
    if (c->closeAfter) {
        // Closes only after the queued bytes are written. Busy stays set, so anything the client
        // still sends is not answered.
        c->socket->disconnectFromHost();
        return;
    }
    c->busy = false;
    // A request that arrived while this reply was pending is answered next, from the
    // event loop so that a long pipeline cannot recurse.
    QTcpSocket* socket = c->socket;
    // Bytes already moved into `input` raise no new readyRead, hence the explicit call. New data
    // may get there first and start the next request, which is why busy is checked again.
    QTimer::singleShot(0, socket, [this, socket] {
        if (Connection* conn = _connections.value(socket); conn && !conn->busy) _readFrom(conn);
    });
}
