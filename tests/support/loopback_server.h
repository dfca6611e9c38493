#pragma once

// A small HTTP/1.1 server for tests, on 127.0.0.1 and a free port, running on the event
// loop of the thread that made it. It records every request exactly as it arrived (header
// names with their case and order) and answers from a script: a handler per path, or the
// default handler.
//
//   LoopbackServer server;
//   server.route("/hello", [](const RecordedRequest&) { return Reply::text(200, "hi"); });
//   provider.updateUrl(server.url("/hello?x=1"));
//   ...
//   QVERIFY(server.waitForRequests(1));
//   QCOMPARE(server.lastRequest().header("content-type"), "application/json");
//
// Replies are written from the event loop, so the test must spin it while it waits
// (QTRY_COMPARE, QSignalSpy::wait, waitForRequests); a blocking wait on this thread
// would starve the server. Connections are kept alive unless the client or the reply
// asks for "Connection: close".
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as received.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;   // the request target as sent: path and query
    QByteArray version;  // "HTTP/1.1"
    HeaderList headers;  // as received: names with their case, in order, repeats kept
    QByteArray body;     // de-chunked when it came chunked
    int connection = 0;  // number of the connection it came on (1, 2, ...)

    [[nodiscard]] QByteArray path() const;   // target up to "?"
    [[nodiscard]] QByteArray query() const;  // target after "?" (empty without one)
    // Value of the first header of that name, compared without regard to case.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray& name) const;
    [[nodiscard]] QList<QByteArray> headerNames() const;
};

// A scripted answer.
struct Reply {
    int status = 200;
    HeaderList headers;  // sent as given; Content-Length is added unless present or chunked
    QByteArray body;

    // When >= 0 the body is generated instead (see generatedByte), this many bytes, written
    // in chunks as the socket drains, so a large body never sits in memory whole.
    qint64 generatedSize = -1;
    // With a generated body: sent `trickleBytes` at a time, one piece every `trickleMs`
    // milliseconds, as a slow server would (0: as fast as the socket drains).
    qint64 trickleBytes = 0;
    int trickleMs = 0;
    // The reply is written this many milliseconds after the request arrived.
    int delayMs = 0;
    // Head and body go out, but the declared length is one byte more than is sent, so the
    // response never finishes; the connection stays open until the client gives up.
    bool neverFinish = false;
    // Body sent with Transfer-Encoding: chunked instead of Content-Length.
    bool chunked = false;
    // "Connection: close" and the connection is closed once the reply is written.
    bool close = false;
    // Only the head goes out, its Content-Length still that of the body: the answer to a
    // HEAD request, set by the server itself.
    bool headOnly = false;
    // Sent in place of the status's usual reason phrase (a hostile server's endless one).
    QByteArray reason;

    // Appends a header; for chaining: Reply::json(200, body).withHeader("ETag", "\"1\"").
    Reply& withHeader(const QByteArray& name, const QByteArray& value);

    static Reply text(int status, const QByteArray& body,
                      const QByteArray& contentType = "text/plain; charset=utf-8");
    static Reply json(int status, const QByteArray& body);
    // A body of raw bytes with the given Content-Type header, or none when empty.
    static Reply bytes(int status, const QByteArray& body, const QByteArray& contentType);
    static Reply redirect(const QByteArray& location, int status = 302);
    static Reply generated(qint64 size, const QByteArray& contentType = "application/octet-stream");
    // Byte `offset` of a generated body: 'a'..'z' repeating.
    static char generatedByte(qint64 offset) { return char('a' + offset % 26); }
};

class LoopbackServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoopbackServer)

public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    // Listens at once on 127.0.0.1 and a free port; aborts the test run if it cannot.
    explicit LoopbackServer(QObject* parent = nullptr);
    // The same over TLS, with `tls`'s certificate and key (and its demands of the client's
    // certificate); url() then says "https".
    explicit LoopbackServer(const QSslConfiguration* tls, QObject* parent = nullptr);
    ~LoopbackServer() override;

    // Answers requests whose path (query ignored) equals `path`; a path ending in "*"
    // matches every path that starts with what comes before the "*". Exact routes win,
    // then the longest prefix. A later route for the same path replaces the earlier one.
    void route(const QByteArray& path, Handler handler);
    // For paths no route matches; answers 404 "Not found" until set.
    void setDefaultHandler(Handler handler);

    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:<port>" (or https) followed by `pathAndQuery`.
    [[nodiscard]] QString url(const QByteArray& pathAndQuery = "/") const;

    [[nodiscard]] const QList<RecordedRequest>& requests() const { return _requests; }
    // The latest request; an empty record when none arrived yet.
    [[nodiscard]] RecordedRequest lastRequest() const;
    void clearRequests() { _requests.clear(); }
    // Spins the event loop until at least `count` requests have arrived in total.
    bool waitForRequests(int count, int timeoutMs = 10000);

    // Connections accepted so far, and those still open.
    [[nodiscard]] int connectionCount() const { return _connectionCount; }
    [[nodiscard]] int openConnectionCount() const { return int(_connections.size()); }

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection;

    void _accept();
    void _readFrom(Connection* connection);
    void _answer(Connection* connection, const RecordedRequest& request);
    void _write(Connection* connection, const Reply& reply, bool closeAfter);
    void _pump(Connection* connection);
    void _finishReply(Connection* connection);
    void _drop(QTcpSocket* socket);
    [[nodiscard]] Handler _handlerFor(const QByteArray& path) const;

    QTcpServer* _server = nullptr;
    QString _scheme = QStringLiteral("http");
    QHash<QByteArray, Handler> _routes;
    Handler _defaultHandler;
    QList<RecordedRequest> _requests;
    QHash<QTcpSocket*, Connection*> _connections;
    int _connectionCount = 0;
};
