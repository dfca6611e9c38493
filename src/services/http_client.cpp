#include "services/http_client.h"

#include "services/curl_driver.h"

#include <curl/curl.h>

HttpClient::HttpClient() : _easy((CurlDriver::initLibrary(), curl_easy_init())) {}

HttpClient::~HttpClient() {
    // A running exchange holds a share of its client, so none runs here; a driver that
    // is torn down first detaches its transfers. Abort anyway rather than free an easy
    // handle that a multi handle still knows.
    if (_transfer) CurlDriver::abort(_transfer);
    if (_easy) curl_easy_cleanup(_easy);
}

void HttpClient::close() {
    _closed = true;
    if (_transfer) CurlDriver::abort(_transfer);
}

bool HttpClient::isClosed() const {
    return _closed;
}
