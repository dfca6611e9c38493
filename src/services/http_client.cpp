#include "services/http_client.h"

#include "services/curl_driver.h"
#include "services/network_thread.h"

void HttpClient::close() {
    if (_closed.exchange(true)) return;
    // A client that was never shared never ran an exchange; one whose network thread never
    // started has nothing running either.
    std::shared_ptr<HttpClient> self = weak_from_this().lock();
    if (!self) return;
    NetworkThread::postIfRunning([self = std::move(self)] { CurlDriver::abort(*self); });
}

bool HttpClient::isClosed() const {
    return _closed.load();
}
