/*
 * Acts as a small proxy on one loopback port, taking HTTP forwarding, CONNECT tunnels and SOCKS5
 * without authentication. `_accept` hooks up each client, and `_read` gathers its bytes and picks
 * `_readHttp` or `_readSocks` by the first one. Those two wait for a complete message, record what
 * they let through in `_passed`, open a socket to the target and hand both ends to `_pipe`. From
 * then on bytes are only copied, so one connection yields at most one `_passed` entry.
 */
#include "loopback_proxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

namespace {

// State per connection lives in dynamic properties of the client socket and goes away with it. An
// unset property reads as an empty buffer and as stage 0, the right start for a new client.
constexpr char kBuffer[] = "proxyBuffer";
constexpr char kStage[] = "proxyStage";  // SOCKS5: 0 greeting, 1 request

QByteArray headerValue(const QList<QByteArray>& lines, QByteArrayView name) {
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 &&
            QByteArrayView(line.left(colon).trimmed()).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

}  // namespace

LoopbackProxy::LoopbackProxy(QObject* parent) : QObject(parent), _server(new QTcpServer(this)) {
    // Port 0 lets the system pick a free port, which `port()` and `url()` then report.
    if (!_server->listen(QHostAddress::LocalHost, 0)) qFatal("LoopbackProxy: cannot listen");
    connect(_server, &QTcpServer::newConnection, this, &LoopbackProxy::_accept);
}

LoopbackProxy::~LoopbackProxy() = default;

quint16 LoopbackProxy::port() const {
    return _server->serverPort();
}

QString LoopbackProxy::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackProxy::requireBasic(const QByteArray& user, const QByteArray& password) {
    _credentials = "Basic " + QByteArray(user + ':' + password).toBase64();
}

void LoopbackProxy::_accept() {
    while (QTcpSocket* client = _server->nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { _read(client); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

void LoopbackProxy::_read(QTcpSocket* client) {
    // This handler stays connected after `_pipe` takes over and runs before the pipe's own;
    // without the return it would take the bytes away from it.
    if (client->property("proxyPiped").toBool()) return;
    QByteArray buffer = client->property(kBuffer).toByteArray() + client->readAll();
    client->setProperty(kBuffer, buffer);
    if (buffer.isEmpty()) return;
    // Both SOCKS5 messages, greeting and request, begin with the version byte 5, which no HTTP
    // method starts with.
    if (buffer.at(0) == 0x05)
        _readSocks(client);
    else
        _readHttp(client);
}

void LoopbackProxy::_readHttp(QTcpSocket* client) {
    QByteArray buffer = client->property(kBuffer).toByteArray();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = buffer.left(end);
    const QByteArray rest = buffer.mid(end + 4);
    client->setProperty(kBuffer, QByteArray());
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) line = line.trimmed();
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    if (requestLine.size() < 3) {
        client->disconnectFromHost();
        return;
    }
    const QByteArray method = requestLine.at(0);
    const QByteArray target = requestLine.at(1);
    const QByteArray auth = headerValue(lines, "proxy-authorization");
    // A missing header reads as empty and is refused too. While `_credentials` is unset the header
    // is not checked, but it is still recorded below.
    if (_credentials && auth != *_credentials) {
        ++_refused;
        // Whatever body came with it is dropped with the connection's next reads.
        client->write(
            "HTTP/1.1 407 Proxy Authentication Required\r\n"
            "Proxy-Authenticate: Basic realm=\"test\"\r\n"
            "Content-Length: 0\r\n\r\n");
        if (!rest.isEmpty()) client->setProperty(kBuffer, rest);
        return;
    }
    _passed.append(
        {method, target, auth.isEmpty() ? std::nullopt : std::optional<QByteArray>(auth)});
    auto* upstream = new QTcpSocket(this);
    if (method == "CONNECT") {
        const qsizetype colon = target.lastIndexOf(':');
        upstream->connectToHost(QString::fromLatin1(target.left(colon)),
                                target.mid(colon + 1).toUShort());
        _pipe(client, upstream, rest, "HTTP/1.1 200 Connection established\r\n\r\n");
        return;
    }
    // Forwarding: the request goes on in origin form, without what was for the proxy.
    const qsizetype scheme = target.indexOf("://");
    // The search starts behind the "://" so that its slashes are not taken for the path. With
    // scheme http, authority host:81 and path /a, the mark is at 4 and the path at 14, so the
    // authority is 14 - 4 - 3 = 7 bytes long.
    const qsizetype pathStart = target.indexOf('/', scheme < 0 ? 0 : scheme + 3);
    const QByteArray authority =
        target.mid(scheme + 3, (pathStart < 0 ? target.size() : pathStart) - scheme - 3);
    const QByteArray path = pathStart < 0 ? QByteArray("/") : target.mid(pathStart);
    QByteArray forwarded = method + ' ' + path + ' ' + requestLine.at(2) + "\r\n";
    for (const QByteArray& line : lines) {
        const QByteArray lower = line.toLower();
        if (lower.startsWith("proxy-") || lower.startsWith("connection:")) continue;
        forwarded += line + "\r\n";
    }
    // Asks the server to close after its answer, which closes the client through `_pipe`; a second
    // request on this connection would be copied without being parsed. `rest` is the part of the
    // body that has already arrived, and the remainder follows through the pipe.
    forwarded += "Connection: close\r\n\r\n" + rest;
    const qsizetype colon = authority.lastIndexOf(':');
    upstream->connectToHost(QString::fromLatin1(authority.left(colon)),
                            colon < 0 ? 80 : authority.mid(colon + 1).toUShort());
    _pipe(client, upstream, forwarded, {});
}

void LoopbackProxy::_readSocks(QTcpSocket* client) {
    QByteArray buffer = client->property(kBuffer).toByteArray();
    const int stage = client->property(kStage).toInt();
    if (stage == 0) {
        // Version, a count, then that many method bytes: 05 01 00 needs 2 + 1 = 3 bytes. An
        // incomplete greeting stays buffered for the next read.
        if (buffer.size() < 2 || buffer.size() < 2 + quint8(buffer.at(1))) return;
        client->setProperty(kBuffer, buffer.mid(2 + quint8(buffer.at(1))));
        client->setProperty(kStage, 1);
        client->write(QByteArray("\x05\x00", 2));  // no authentication
        return;
    }
    // VER CMD RSV ATYP ADDR PORT
    if (buffer.size() < 5) return;
    const quint8 type = quint8(buffer.at(3));
    QString host;
    qsizetype at = 4;
    if (type == 0x01) {
        if (buffer.size() < 10) return;
        host = QHostAddress(qFromBigEndian<quint32>(buffer.constData() + 4)).toString();
        at = 8;
    } else if (type == 0x03) {
        const int length = quint8(buffer.at(4));
        // For the name localhost, `length` is 9: the message needs 5 + 9 + 2 = 16 bytes, the port
        // starts at 14, and any payload at 16.
        if (buffer.size() < 5 + length + 2) return;
        host = QString::fromLatin1(buffer.mid(5, length));
        at = 5 + length;
    } else {
        client->disconnectFromHost();
        return;
    }
    const quint16 port = qFromBigEndian<quint16>(buffer.constData() + at);
    _passed.append({"SOCKS5", host.toLatin1() + ':' + QByteArray::number(port), std::nullopt});
    auto* upstream = new QTcpSocket(this);
    upstream->connectToHost(host, port);
    _pipe(client, upstream, buffer.mid(at + 2),
          QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
}

void LoopbackProxy::_pipe(QTcpSocket* client, QTcpSocket* upstream, const QByteArray& first,
                          const QByteArray& toClient) {
    client->setProperty("proxyPiped", true);
    client->setProperty(kBuffer, QByteArray());
    // The success reply waits until the target is connected; if that fails, the client is closed
    // without one.
    connect(upstream, &QTcpSocket::connected, client, [client, upstream, first, toClient] {
        if (!toClient.isEmpty()) client->write(toClient);
        if (!first.isEmpty()) upstream->write(first);
        // Whatever came meanwhile.
        if (client->bytesAvailable() > 0) upstream->write(client->readAll());
    });
    // Bytes that arrive before the target is connected stay unread in the client socket, and the
    // handler above sends them after `first`, which keeps the order.
    connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
        if (upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(client->readAll());
    });
    connect(upstream, &QTcpSocket::readyRead, client,
            [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client,
            [client] { client->disconnectFromHost(); });
    connect(upstream, &QTcpSocket::errorOccurred, client,
            [client] { client->disconnectFromHost(); });
    // Either end closing brings down the other. The upstream socket is freed here, the client by
    // the handler set in `_accept`.
    connect(client, &QTcpSocket::disconnected, upstream, [upstream] {
        upstream->disconnectFromHost();
        upstream->deleteLater();
    });
}
