#pragma once

// CurlDriver runs libcurl transfers on the Qt event loop of one thread, through libcurl's
// multi interface in its event-driven form (curl_multi_socket_action):
//
//   HttpService ── start(client, request, finished) ──► CurlDriver ── multi handle
//        ▲                                                 │  ▲  socket callback: one
//        │                                                 │  │  QSocketNotifier pair per fd
//        └── finished(Result), from the event loop ◄───────┘  └─ timer callback: one QTimer
//
// Nothing blocks: libcurl is only ever called from a notifier, the timer, start() and
// abort(), and it answers at once. A finished transfer is reported from the notifier or
// timer event that finished it; anything decided without libcurl (bad input, a closed
// client) is reported from a posted event. So `finished` never runs inside start() or
// abort(), and it runs exactly once per start(), unless the driver itself is torn down
// first (at application exit), in which case it does not run at all.
//
// Ownership: the driver owns each running transfer; a transfer holds a share of its
// HttpClient so the easy handle outlives libcurl's use of it; the client points back at
// its transfer so close() can abort it. There is one driver per thread, made on first
// use and destroyed when the application (or the thread) ends.
#include "services/http_service.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

typedef void CURLM;  // as libcurl declares it
class HttpClient;
class QSocketNotifier;
struct CurlTransfer;

class CurlDriver final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurlDriver)

public:
    struct Result {
        bool ok = false;
        QString error;  // libcurl's text (or ours, for a closed client) when !ok
        int status = 0;
        QByteArray body;         // as delivered: content coding already undone
        QByteArray contentType;  // the final response's Content-Type, empty when none
    };
    using Finished = std::function<void(Result)>;

    // The text of an exchange ended by closing its client.
    static QString closedText();
    // "Brindlewick-API-Editor/<version>", sent unless the user sets a User-Agent.
    static QByteArray userAgent();
    // libcurl's process-wide set-up; idempotent and cheap after the first call.
    static void initLibrary();

    // The driver of the calling thread, which needs a Qt event loop.
    static CurlDriver& instance();

    // Sends `request` (built by HttpService::buildRequest, without error) on `client`.
    void start(const std::shared_ptr<HttpClient>& client, OutgoingRequest request,
               Finished finished);
    // Runs `task` later from this thread's event loop.
    void post(std::function<void()> task);
    // Ends a running transfer as a failure with closedText(); used by HttpClient::close.
    static void abort(CurlTransfer* transfer);

private:
    friend struct CurlCallbacks;
    struct SocketWatch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    CurlDriver();
    ~CurlDriver() override;
    static void _destroyInstance();

    void _watchSocket(int fd, int what);
    void _setTimer(long timeoutMs);
    void _onSocket(int fd, int flags);
    void _processMessages();
    void _finish(CurlTransfer* transfer, Result result);
    void _detach(CurlTransfer* transfer);

    CURLM* _multi = nullptr;
    QTimer _timer;
    QHash<int, SocketWatch> _sockets;
    QSet<CurlTransfer*> _transfers;
};
