#pragma once

// What several benchmarks share: the loopback server on a thread of its own (so its work
// is not counted as the program's), and the CPU time of the calling thread.
#include "support/loopback_server.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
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

// Longest gap between the ticks of a 1 ms timer while it runs: the longest time the event
// loop could not answer. BENCH_STALLS=1 prints each gap over 8 ms as it happens.
class StallMeter final {
public:
    StallMeter() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            if (now - _last > 8'000'000 && qEnvironmentVariableIsSet("BENCH_STALLS"))
                std::fprintf(stderr, "stall %.1f ms at %.1f ms\n", double(now - _last) / 1e6,
                             double(_last) / 1e6);
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
    }
    void start() {
        _clock.start();
        _last = 0;
        _longest = 0;
        _timer.start();
    }
    double stop() {
        _timer.stop();
        return double(std::max(_longest, _clock.nsecsElapsed() - _last)) / 1e6;
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

}  // namespace bench
