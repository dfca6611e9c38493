#include "services/thread_mailbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {

const QEvent::Type kWake = QEvent::Type(QEvent::registerEventType());

thread_local std::shared_ptr<ThreadMailbox> tMailbox;

}  // namespace

// The object the wake events go to. It holds its mailbox weakly: a wake that arrives after
// the mailbox is gone does nothing.
class ThreadMailbox::Receiver final : public QObject {
public:
    explicit Receiver(std::weak_ptr<ThreadMailbox> mailbox) : _mailbox(std::move(mailbox)) {}

    bool event(QEvent* e) override {
        const std::shared_ptr<ThreadMailbox> mailbox = _mailbox.lock();
        if (mailbox && mailbox->_runOne(*e)) return true;
        return QObject::event(e);
    }

private:
    std::weak_ptr<ThreadMailbox> _mailbox;
};

std::shared_ptr<ThreadMailbox> ThreadMailbox::create(QThread* thread) {
    std::shared_ptr<ThreadMailbox> mailbox(new ThreadMailbox);
    auto* receiver = new Receiver(mailbox);
    if (thread != QThread::currentThread()) receiver->moveToThread(thread);
    mailbox->_receiver = receiver;
    return mailbox;
}

std::shared_ptr<ThreadMailbox> ThreadMailbox::forCurrentThread() {
    if (tMailbox) return tMailbox;
    QThread* thread = QThread::currentThread();
    tMailbox = create(thread);
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == thread) {
        // Runs inside ~QCoreApplication while the event dispatcher still exists.
        qAddPostRoutine(&ThreadMailbox::_closeCurrent);
    } else {
        QObject::connect(thread, &QThread::finished, thread, &ThreadMailbox::_closeCurrent,
                         Qt::DirectConnection);
    }
    return tMailbox;
}

void ThreadMailbox::_closeCurrent() {
    if (const std::shared_ptr<ThreadMailbox> mailbox = std::exchange(tMailbox, nullptr))
        mailbox->close();
}

ThreadMailbox::~ThreadMailbox() {
    // Normally closed by its thread already. If not, the receiver may belong to another
    // thread, which alone may delete it.
    if (_receiver) {
        if (_receiver->thread() == QThread::currentThread()) {
            delete _receiver;
        } else {
            _receiver->deleteLater();
        }
    }
}

bool ThreadMailbox::post(Task task) {
    std::unique_lock lock(_mutex);
    if (!_receiver) {
        lock.unlock();
        return false;  // `task` goes here, outside the lock: its captures may post again
    }
    _tasks.push_back(std::move(task));
    // Posted while the lock is held, so close() cannot delete the receiver in between.
    QCoreApplication::postEvent(_receiver, new QEvent(kWake));
    return true;
}

void ThreadMailbox::close() {
    std::deque<Task> dropped;
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(_mutex);
        receiver = std::exchange(_receiver, nullptr);
        dropped.swap(_tasks);
    }
    delete receiver;  // and with it the wake events still queued for it
    // `dropped` goes at the end of this scope, outside the lock.
}

bool ThreadMailbox::_runOne(const QEvent& event) {
    Task task;
    {
        std::lock_guard lock(_mutex);
        // The event is read only under the lock: the posting thread made it while holding
        // the lock, and this is what orders the two for ThreadSanitizer.
        if (event.type() != kWake) return false;
        if (_tasks.empty()) return true;
        task = std::move(_tasks.front());
        _tasks.pop_front();
    }
    task();
    return true;
}
