#include "services/network_thread.h"

#include "services/curl_driver.h"
#include "services/thread_mailbox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <future>
#include <mutex>

namespace {

std::mutex gMutex;  // guards gThread
NetworkThread* gThread = nullptr;
std::thread::id gThreadId;

}  // namespace

NetworkThread::NetworkThread() {
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    _thread = std::thread([this, &ready] {
        QEventLoop loop;  // makes this thread's event dispatcher
        QThread::currentThread()->setObjectName(QStringLiteral("network"));
        _loop = &loop;
        _mailbox = ThreadMailbox::create(QThread::currentThread());
        ready.set_value();
        loop.exec();
        _mailbox->close();              // sends posted during exit are dropped unrun
        CurlDriver::destroyInstance();  // running transfers end without reporting
    });
    // The mailbox's receiver must be made on the thread it serves, so the first post waits
    // this long (once per process) for the thread to come up.
    started.wait();
}

NetworkThread::~NetworkThread() {
    // Quit from the thread itself, after the tasks already posted.
    _mailbox->post([loop = _loop] { loop->quit(); });
    _thread.join();
}

std::shared_ptr<ThreadMailbox> NetworkThread::_mailboxFor(bool start) {
    std::lock_guard lock(gMutex);
    if (!gThread) {
        if (!start) return nullptr;
        gThread = new NetworkThread;
        gThreadId = gThread->_thread.get_id();
        // Post routines run first thing in ~QCoreApplication, while every other thread's
        // objects still exist.
        if (QCoreApplication::instance()) qAddPostRoutine(&NetworkThread::stop);
    }
    return gThread->_mailbox;
}

void NetworkThread::post(std::function<void()> task) {
    _mailboxFor(true)->post(std::move(task));
}

bool NetworkThread::postIfRunning(std::function<void()> task) {
    const std::shared_ptr<ThreadMailbox> mailbox = _mailboxFor(false);
    return mailbox && mailbox->post(std::move(task));
}

bool NetworkThread::isCurrent() {
    std::lock_guard lock(gMutex);
    return gThread && std::this_thread::get_id() == gThreadId;
}

void NetworkThread::stop() {
    NetworkThread* thread = nullptr;
    {
        std::lock_guard lock(gMutex);
        thread = std::exchange(gThread, nullptr);
    }
    delete thread;
}
