/*
 * Tracks the running exchange of each tab in three hashes keyed by tab id, with one counter
 * numbering the sends of all tabs. start fills all three; a completion asks takeIfNewest whether
 * its result still counts and hands its client back through release, while cancel needs only the
 * tab id. The sequence guards results and progress and the client pointer guards unregistering, so
 * a late ticket leaves a newer send alone.
 */
#include "providers/send_registry.h"

#include "services/http_client.h"

SendRegistry::~SendRegistry() {
    // Exchanges still running end here; their completions find their owner gone.
    for (const auto& client : std::as_const(_clients)) client->close();
}

SendRegistry::Ticket SendRegistry::start(const QString& tabId) {
    Ticket ticket{std::make_shared<HttpClient>(), ++_sequence};
    _clients.insert(tabId, ticket.client);
    _newest.insert(tabId, ticket.sequence);
    Progress progress;
    progress.started.start();
    _progress.insert(tabId, progress);
    return ticket;
}

bool SendRegistry::takeIfNewest(const QString& tabId, const Ticket& ticket) {
    auto it = _newest.find(tabId);
    if (it == _newest.end() || it.value() != ticket.sequence) return false;
    _newest.erase(it);
    _progress.remove(tabId);
    return true;
}

void SendRegistry::release(const QString& tabId, const Ticket& ticket) {
    auto registered = _clients.find(tabId);
    if (registered != _clients.end() && registered.value() == ticket.client)
        _clients.erase(registered);
    ticket.client->close();
}

bool SendRegistry::cancel(const QString& tabId) {
    auto it = _clients.find(tabId);
    if (it == _clients.end()) return false;
    // The copy keeps the client alive for close(), since the erase drops the hash's own reference.
    const std::shared_ptr<HttpClient> client = it.value();
    _clients.erase(it);
    _progress.remove(tabId);
    client->close();
    return true;
}

bool SendRegistry::recordProgress(const QString& tabId, const Ticket& ticket,
                                  const TransferProgress& now) {
    auto newest = _newest.constFind(tabId);
    auto progress = _progress.find(tabId);
    // cancel leaves _newest in place but removes the progress, so a cancelled send's late report
    // is refused by the missing progress.
    if (newest == _newest.cend() || newest.value() != ticket.sequence ||
        progress == _progress.end()) {
        return false;
    }
    progress->received = now.received;
    progress->expected = now.expected;
    progress->sent = now.sent;
    progress->sendTotal = now.sendTotal;
    return true;
}

std::optional<SendRegistry::Progress> SendRegistry::progress(const QString& tabId) const {
    auto it = _progress.constFind(tabId);
    if (it == _progress.cend()) return std::nullopt;
    return it.value();
}
