#pragma once

#include "services/transfer_progress.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;

// The running exchanges, one client per tab, and the numbering of sends.
//
// Each send is numbered. A completion writes into its tab only while it is that tab's
// newest send, and unregisters only its own client: a cancelled send that reports back
// after the user sent again can neither end the new send's loading state, overwrite its
// result, nor drop or close its client.
class SendRegistry final {
public:
    struct Ticket {
        std::shared_ptr<HttpClient> client;
        quint64 sequence = 0;
    };

    // How far a tab's newest send has come, for views that show a wait counting up.
    struct Progress {
        QElapsedTimer started;  // running since the send started
        qint64 received = 0;    // response body bytes so far
        qint64 expected = -1;   // the body's announced length; -1 when not announced
        qint64 sent = 0;        // request body bytes sent so far
        qint64 sendTotal = -1;  // the request body's length; -1 when none
    };

    SendRegistry() = default;
    ~SendRegistry();  // closes every client still registered
    SendRegistry(const SendRegistry&) = delete;
    SendRegistry& operator=(const SendRegistry&) = delete;

    // A new client registered under `tabId` (replacing any other there), and the tab's
    // newest send number.
    [[nodiscard]] Ticket start(const QString& tabId);

    // For a completion: true when `ticket` is still `tabId`'s newest send (it then stops
    // being one). Does not unregister the client; see release().
    [[nodiscard]] bool takeIfNewest(const QString& tabId, const Ticket& ticket);

    // Unregisters the ticket's client when it is still the one under `tabId`, and closes it.
    void release(const QString& tabId, const Ticket& ticket);

    // Unregisters and closes the client under `tabId`; false when there is none.
    bool cancel(const QString& tabId);

    // Records bytes received for the ticket's send; false (and nothing kept) when it is no
    // longer the tab's newest.
    bool recordProgress(const QString& tabId, const Ticket& ticket, const TransferProgress& now);
    // The tab's newest send while it runs; nullopt once it ended or was cancelled.
    [[nodiscard]] std::optional<Progress> progress(const QString& tabId) const;

    [[nodiscard]] const QHash<QString, std::shared_ptr<HttpClient>>& clients() const {
        return _clients;
    }

private:
    QHash<QString, std::shared_ptr<HttpClient>> _clients;
    QHash<QString, quint64> _newest;     // tab id -> sequence of its newest send
    QHash<QString, Progress> _progress;  // tab id -> its newest send's progress
    quint64 _sequence = 0;
};
