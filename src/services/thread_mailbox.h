#pragma once

// ThreadMailbox: hands tasks to one thread's event loop from any thread.
//
//   any thread ── post(task) ──► [ std::mutex │ queue ] ── one wake event per task ──►
//                                              owning thread's event loop runs the tasks,
//                                              one per event, in the order posted
//
// Why not QMetaObject::invokeMethod alone: the queue's lock is a std::mutex, which
// ThreadSanitizer sees, so everything a task carries from one thread to the other is
// published by a lock the checker understands (Qt's own event queue is guarded by futexes
// inside an uninstrumented library). One task per event means a task that spins a nested
// event loop does not hold up the tasks behind it.
//
// Lifetime: whoever posts shares the mailbox. close(), on the owning thread, destroys the
// tasks not yet run and refuses later posts, so posting to a thread that has ended is safe
// and does nothing.
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QEvent;
class QThread;

class ThreadMailbox final : public std::enable_shared_from_this<ThreadMailbox> {
public:
    using Task = std::function<void()>;

    // A mailbox whose tasks run on `thread`'s event loop. Call it on that thread, or before
    // that thread starts.
    [[nodiscard]] static std::shared_ptr<ThreadMailbox> create(QThread* thread);
    // The calling thread's own mailbox, made on first use and closed when the thread
    // finishes (for the application's thread: when the application object is destroyed).
    [[nodiscard]] static std::shared_ptr<ThreadMailbox> forCurrentThread();

    ThreadMailbox(const ThreadMailbox&) = delete;
    ThreadMailbox& operator=(const ThreadMailbox&) = delete;
    ~ThreadMailbox();

    // Any thread. Runs `task` later on the owning thread, after every task posted before
    // it; false (and the task is destroyed here) once the mailbox is closed.
    bool post(Task task);
    // On the owning thread.
    void close();

private:
    class Receiver;

    ThreadMailbox() = default;
    // Runs the next task if `event` is a wake; false for any other event.
    bool _runOne(const QEvent& event);
    static void _closeCurrent();

    std::mutex _mutex;
    std::deque<Task> _tasks;
    QObject* _receiver = nullptr;  // owned; lives in the owning thread; null once closed
};
