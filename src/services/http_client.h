#pragma once

// HttpClient: one client per exchange (one libcurl easy handle). Created by the caller,
// handed to HttpService::sendRequest, closed by the caller afterwards. close() aborts a
// running exchange, which then completes as a status-0 failure; closing twice is harmless.
// Defined by the HTTP layer; callers only create, share and close it.
//
// Ownership: the caller and a running exchange share the client (shared_ptr), so the
// easy handle lives while libcurl uses it; the caller may drop its share at any time,
// before or after close(). Use it on one thread: the one whose event loop runs it.
#include <memory>

typedef void CURL;  // as libcurl declares it; keeps curl.h out of this header
struct CurlTransfer;

class HttpClient final {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void close();
    [[nodiscard]] bool isClosed() const;

private:
    friend class CurlDriver;

    CURL* _easy = nullptr;              // owned; null only if libcurl could not make one
    CurlTransfer* _transfer = nullptr;  // the running exchange (owned by its driver), or null
    bool _closed = false;
};
