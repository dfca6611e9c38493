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
    return ticket;
}

bool SendRegistry::takeIfNewest(const QString& tabId, const Ticket& ticket) {
    auto it = _newest.find(tabId);
    if (it == _newest.end() || it.value() != ticket.sequence) return false;
    _newest.erase(it);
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
    const std::shared_ptr<HttpClient> client = it.value();
    _clients.erase(it);
    client->close();
    return true;
}
