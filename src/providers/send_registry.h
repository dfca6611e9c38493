#pragma once

#include "providers/send_progress.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;

// One send as the registry numbered it.
struct SendTicket {
    std::shared_ptr<HttpClient> client;
    quint64 sequence = 0;
};

// The running exchanges, one client per tab, and the numbering of sends.
//
// Each send is numbered. A completion writes into its tab only while it is that tab's
// newest send, and unregisters only its own client: a cancelled send that reports back
// after the user sent again can neither end the new send's loading state, overwrite its
// result, nor drop or close its client.
class SendRegistry final {
public:
    using Ticket = SendTicket;

    using Progress = SendProgress;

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

    // True while a client is registered under `tabId` (its tab may be closed meanwhile).
    [[nodiscard]] bool isRunning(const QString& tabId) const { return _clients.contains(tabId); }

private:
    QHash<QString, std::shared_ptr<HttpClient>> _clients;
    QHash<QString, quint64> _newest;     // tab id -> sequence of its newest send
    QHash<QString, Progress> _progress;  // tab id -> its newest send's progress
    quint64 _sequence = 0;
};
