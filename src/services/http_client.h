#pragma once

// HttpClient: one client per exchange. Created by the caller, handed to
// HttpService::sendRequest, closed by the caller afterwards. close() ends a running exchange,
// which then completes as a status-0 failure; closing twice is harmless. Defined by the HTTP
// layer; callers only create, share and close it.
//
// Threads: the caller uses it on its own thread (the one sendRequest was called on); the
// exchange runs on the network thread, which alone touches libcurl and the link to the
// running transfer. close() only marks the client closed and asks the network thread to
// stop the transfer, so it is safe at any moment: before the exchange started, while it
// runs, after it completed, twice.
//
// Ownership: the caller and a running exchange share the client (shared_ptr); the caller may
// drop its share at any time, before or after close().
#include <atomic>
#include <memory>

struct CurlTransfer;

class HttpClient final : public std::enable_shared_from_this<HttpClient> {
public:
    HttpClient() = default;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void close();
    [[nodiscard]] bool isClosed() const;

private:
    friend class CurlDriver;

    std::atomic<bool> _closed = false;
    CurlTransfer* _transfer = nullptr;  // the running exchange (owned by the driver); network
                                        // thread only
};
