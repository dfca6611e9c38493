#pragma once

// A proxy for tests on 127.0.0.1 and a free port, on the event loop of the thread that
// made it: HTTP forwarding (an absolute URI, one request per connection), HTTP CONNECT
// tunnels and SOCKS5 (no authentication, names resolved here), told apart by the first
// byte. It logs what passes and can demand Basic credentials (407 until they come).
//
//   LoopbackProxy proxy;
//   settings.host = "127.0.0.1"; settings.port = proxy.port();
//   ...
//   QTRY_COMPARE(proxy.passed().size(), 1);
//   QCOMPARE(proxy.passed().first().kind, "CONNECT");
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QTcpServer;
class QTcpSocket;

class LoopbackProxy final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoopbackProxy)

public:
    // One request or tunnel that went through.
    struct Passed {
        QByteArray kind;    // the method ("GET", "CONNECT", ...) or "SOCKS5"
        QByteArray target;  // the absolute URI, or "host:port" of a tunnel
        std::optional<QByteArray> proxyAuthorization;
    };

    explicit LoopbackProxy(QObject* parent = nullptr);
    ~LoopbackProxy() override;

    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:<port>"
    [[nodiscard]] QString url() const;
    // From now on requests without these Basic credentials get 407 (SOCKS5 is not asked).
    void requireBasic(const QByteArray& user, const QByteArray& password);
    [[nodiscard]] const QList<Passed>& passed() const { return _passed; }
    // Requests refused with 407.
    [[nodiscard]] int refused() const { return _refused; }

private:
    void _accept();
    void _read(QTcpSocket* client);
    void _readHttp(QTcpSocket* client);
    void _readSocks(QTcpSocket* client);
    void _pipe(QTcpSocket* client, QTcpSocket* upstream, const QByteArray& first,
               const QByteArray& toClient);

    QTcpServer* _server;
    QList<Passed> _passed;
    std::optional<QByteArray> _credentials;  // "Basic …" expected
    int _refused = 0;
};
