#pragma once

// What several benchmarks share: the loopback server on a thread of its own (so its work
// is not counted as the program's), and the CPU time of the calling thread.
#include "support/loopback_server.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <ctime>
#include <functional>

namespace bench {

// CPU time the calling thread has used, in ms.
[[nodiscard]] inline double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A LoopbackServer living on its own thread; `routes` sets it up there.
class ServerThread final {
public:
    // Over TLS with `tls`'s certificate when given (borrowed for the constructor only).
    explicit ServerThread(const std::function<void(LoopbackServer&)>& routes,
                          const QSslConfiguration* tls = nullptr) {
        _thread.start();
        _context.moveToThread(&_thread);
        QMetaObject::invokeMethod(
            &_context,
            [this, &routes, tls] {
                _server = tls ? new LoopbackServer(tls) : new LoopbackServer;
                routes(*_server);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(
            &_context, [this] { delete _server; }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    [[nodiscard]] QString url(const QByteArray& path) const { return _server->url(path); }

private:
    QThread _thread;
    QObject _context;
    LoopbackServer* _server = nullptr;
};

}  // namespace bench
