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
thread_local bool tOnNetworkThread = false;

}  // namespace

NetworkThread::NetworkThread() {
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    _thread = std::thread([this, &ready] {
        tOnNetworkThread = true;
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
    return tOnNetworkThread;
}

void NetworkThread::stop() {
    NetworkThread* thread = nullptr;
    {
        std::lock_guard lock(gMutex);
        thread = std::exchange(gThread, nullptr);
    }
    delete thread;
}
