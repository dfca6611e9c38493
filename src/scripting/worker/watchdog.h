#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QJSEngine;

// Interrupts the engine when a script outlasts its budget. The engine checks the flag
// between instructions; a single native call (a regular expression that backtracks for
// minutes) never checks it, so past a short grace the watchdog ends the process itself,
// with the time-limit exit code, rather than leave the program waiting for its kill.
class Watchdog final {
public:
    static constexpr int kGraceMs = 250;

    explicit Watchdog(QJSEngine& engine);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void arm(qint64 ms);
    // False when the budget ran out while armed (the engine was interrupted); the
    // engine takes scripts again afterwards.
    bool disarm();

private:
    void _watch();

    QJSEngine& _engine;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _armed = false;
    bool _fired = false;
    bool _quit = false;
    std::chrono::steady_clock::time_point _deadline;
    std::thread _thread;
};
