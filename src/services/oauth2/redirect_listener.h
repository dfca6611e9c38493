#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

// The one-shot listener an OAuth 2.0 authorization code comes back to: 127.0.0.1 and a
// port the system picks, answering the browser's request for "/callback" with a page that
// says the sign-in went through (or not), then closing. Other paths (a favicon) get a 404
// and it keeps listening. Plain sockets with socket notifiers on the thread that made it,
// so nothing beyond Qt Core is needed.
class RedirectListener final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RedirectListener)

public:
    explicit RedirectListener(QObject* parent = nullptr);
    ~RedirectListener() override;

    // False (and `error()` says why) when no socket could be opened.
    [[nodiscard]] bool listen();
    [[nodiscard]] int port() const { return _port; }
    [[nodiscard]] QString redirectUri() const;
    [[nodiscard]] QString error() const { return _error; }

Q_SIGNALS:
    // The query of the "/callback" request, as sent (percent-encoded).
    void received(const QByteArray& query);

private:
    struct Connection;
    void _accept();
    void _read(Connection* c);
    void _drop(Connection* c);
    void _close();

    int _fd = -1;
    int _port = 0;
    QString _error;
    QSocketNotifier* _notifier = nullptr;
    QList<Connection*> _connections;
};
