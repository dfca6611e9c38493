/*
 * One background thread sleeps until the deadline set by arm(), and disarm() reports whether the
 * script beat it. The flags and the deadline are shared under one mutex.
 */
#include "scripting/worker/watchdog.h"

#include "scripting/script_protocol.h"

#include <QJSEngine>

#include <cstdlib>

// The thread is the last member declared, so the mutex, the flags and the deadline exist before
// _watch() touches them.
Watchdog::Watchdog(QJSEngine& engine) : _engine(engine), _thread([this] { _watch(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(_mutex);
        _quit = true;
    }
    _wake.notify_all();
    _thread.join();
}

void Watchdog::arm(qint64 ms) {
    {
        std::lock_guard lock(_mutex);
        _armed = true;
        _fired = false;
        _deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    _wake.notify_all();
}

bool Watchdog::disarm() {
    std::lock_guard lock(_mutex);
    _armed = false;
    const bool fired = _fired;
    // Cleared under the lock that _watch() holds when it interrupts, so a late interrupt cannot
    // leak into the next script.
    if (fired) _engine.setInterrupted(false);
    _fired = false;
    return !fired;
}

void Watchdog::_watch() {
    std::unique_lock lock(_mutex);
    while (!_quit) {
        if (!_armed) {
            _wake.wait(lock);
            continue;
        }
        // A wake before the deadline, such as a new arm(), loops to reread the state.
        if (_wake.wait_until(lock, _deadline) != std::cv_status::timeout) continue;
        if (!_armed || _quit || std::chrono::steady_clock::now() < _deadline) continue;
        if (!_fired) {
            _fired = true;
            _engine.setInterrupted(true);
            _deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs);
            continue;
        }
        // Still armed after the grace: the engine is stuck in native code.
        std::_Exit(script_protocol::kExitTimeLimit);
    }
}
