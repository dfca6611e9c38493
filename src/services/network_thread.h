#pragma once

// NetworkThread: the one thread on which every transfer runs. The CurlDriver (libcurl's
// multi handle, its socket notifiers and timer) lives on this thread's Qt event loop; other
// threads reach it only through post().
//
//   UI thread ── post(task) ──► network thread: QEventLoop ── CurlDriver ── sockets
//       ▲                                                          │
//       └──────── the caller's ThreadMailbox (completions, progress) ◄─┘
//
// Started by the first post(); stopped when the application object is destroyed: tasks not
// yet run are dropped, running transfers end without reporting, and the thread is joined.
// It is a std::thread running a QEventLoop (Qt adopts it) rather than a QThread because
// only a join waits for the thread's very end, after its thread-local destructors (OpenSSL
// frees its per-thread state there); QThread::wait() returns before those ran, and a leak
// checker at exit would catch them half done.
#include <functional>
#include <memory>
#include <thread>

class QEventLoop;
class ThreadMailbox;

class NetworkThread final {
public:
    // Any thread. Runs `task` on the network thread, starting the thread if needed.
    static void post(std::function<void()> task);
    // As post(), but only when the thread is already running; false (task dropped) if not.
    static bool postIfRunning(std::function<void()> task);
    // Stops the thread and joins it; a later post() starts a new one. Called at application
    // exit; harmless when the thread is not running.
    static void stop();
    // True on the network thread itself.
    [[nodiscard]] static bool isCurrent();

    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;
    ~NetworkThread();

private:
    NetworkThread();
    static std::shared_ptr<ThreadMailbox> _mailboxFor(bool start);
    void _run();

    std::thread _thread;
    // Set by the thread before it is published to others, then only read.
    std::shared_ptr<ThreadMailbox> _mailbox;
    QEventLoop* _loop = nullptr;
};
