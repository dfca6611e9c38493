#pragma once

// HttpClient: one client per exchange (one libcurl easy handle). Created by the caller,
// handed to HttpService::sendRequest, closed by the caller afterwards. close() aborts a
// running exchange, which then completes as a status-0 failure; closing twice is harmless.
// Defined by the HTTP layer; callers only create, share and close it.
#include <memory>

class HttpClient final {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void close();
    [[nodiscard]] bool isClosed() const;

private:
    // (the HTTP layer fills in its private members)
};
