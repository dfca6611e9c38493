/*
 * Waits on the loopback address for a browser's GET of /callback and hands its query on. After
 * listen(), socket notifiers drive everything from the event loop: _accept() makes a Connection
 * for each client, _read() gathers its request head and answers it, and _drop() frees it. The
 * awaited request also shuts the listening socket before received() is emitted.
 */
#include "services/oauth2/redirect_listener.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

struct RedirectListener::Connection {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray head;
};

namespace {

constexpr qsizetype kMaxHead = 16 * 1024;

void writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    // The answer is a few hundred bytes: it fits in the socket's buffer at once.
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a browser that has hung up into an error return; a SIGPIPE
        // would by default end the whole program.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;
        done += n;
    }
}

QByteArray page(int status, const QByteArray& text) {
    const QByteArray body =
        "<!doctype html><meta charset=\"utf-8\"><title>Brindlewick API Editor"
        "</title><p style=\"font:16px sans-serif;margin:3em\">" +
        text + "</p>";
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

RedirectListener::RedirectListener(QObject* parent) : QObject(parent) {}

RedirectListener::~RedirectListener() {
    // _drop() removes each entry from _connections, so the loop walks a copy.
    const QList<Connection*> open = _connections;
    for (Connection* c : open) _drop(c);
    _close();
}

bool RedirectListener::listen() {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname() below then fills in the real number for
    // redirectUri().
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_fd, 4) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The || chain stops at the first call that fails, so errno is that call's. It is read
        // before _close(), which could overwrite it.
        _error = u"Could not listen on 127.0.0.1 for the sign-in's answer: "_s +
                 QString::fromLocal8Bit(std::strerror(errno));
        _close();
        return false;
    }
    _port = ntohs(address.sin_port);
    _notifier = new QSocketNotifier(_fd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &RedirectListener::_accept);
    return true;
}

// Meaningful only after listen() has succeeded. _close() leaves _port alone, so the URI stays the
// same for the token request, which has to repeat it.
QString RedirectListener::redirectUri() const {
    return u"http://127.0.0.1:%1/callback"_s.arg(_port);
}

void RedirectListener::_accept() {
    // One activation can stand for several waiting clients, so accept until none is left.
    for (;;) {
        const int fd = ::accept4(_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        auto* c = new Connection{fd, new QSocketNotifier(fd, QSocketNotifier::Read, this), {}};
        _connections.append(c);
        connect(c->notifier, &QSocketNotifier::activated, this, [this, c] { _read(c); });
    }
}

void RedirectListener::_read(Connection* c) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return _drop(c);
        if (n < 0) break;
        c->head.append(buffer, n);
        // Four full reads make exactly 16384 bytes and are still allowed; one byte more drops the
        // client without an answer.
        if (c->head.size() > kMaxHead) return _drop(c);
    }
    const qsizetype end = c->head.indexOf("\r\n\r\n");
    // The head can arrive in pieces: keep what came and wait for the next activation.
    if (end < 0) return;
    // "GET /callback?code=ab HTTP/1.1" splits into three parts; the target's path is "/callback"
    // and its query "code=ab". Without a '?' the query is empty, and received() is still emitted.
    const QList<QByteArray> line = c->head.left(c->head.indexOf("\r\n")).split(' ');
    const QByteArray target = line.size() >= 2 ? line.at(1) : QByteArray();
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    if (line.value(0) != "GET" || path != "/callback") {
        writeAll(c->fd, page(404, "Not found."));
        return _drop(c);
    }
    const QByteArray query = question < 0 ? QByteArray() : target.mid(question + 1);
    const bool refused = query.contains("error=");
    writeAll(c->fd, page(200, refused ? "The sign-in was refused. You can close this window."
                                      : "Signed in. You can close this window and go back to "
                                        "Brindlewick API Editor."));
    _drop(c);
    // One answer only: no later request can replace it.
    _close();
    Q_EMIT received(query);
}

void RedirectListener::_drop(Connection* c) {
    _connections.removeOne(c);
    // Possibly inside its own signal: deleted once it has returned.
    c->notifier->setEnabled(false);
    c->notifier->deleteLater();
    ::close(c->fd);
    delete c;
}

// Can run twice, after the answer and again in the destructor: the exchanged null and -1 make the
// second run do nothing.
void RedirectListener::_close() {
    if (_notifier) {
        _notifier->setEnabled(false);
        std::exchange(_notifier, nullptr)->deleteLater();
    }
    if (_fd >= 0) ::close(std::exchange(_fd, -1));
}
