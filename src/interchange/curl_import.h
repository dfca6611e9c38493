#pragma once

#include "models/request_model.h"
#include "models/tls_settings.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A curl command line read into a request, as the real curl would send it: the method
// curl would choose, the URL (curl's "http://" when none is typed), headers, the body
// with its pieces joined as curl joins them, Basic credentials from -u. Nothing is run or
// read from disk (a "@file" argument is not opened). Every option that does not reach
// the request is named in `notes`, with the reason; none is dropped silently.
struct CurlImport {
    std::optional<RequestModel> request;  // absent when the text is not a curl command
    QStringList notes;
    QString error;  // why there is no request
    // -E/--cert (with --key, --pass, --cert-type): a client certificate for the URL's host
    // and port, which the import adds to Settings → "Certificates…" (the request holds none).
    std::optional<ClientCertificate> clientCertificate;
};

namespace curl_import {

// True when the text, after blanks, starts with "curl " (or "curl.exe "): what a paste
// into the URL field takes as a command rather than as a URL.
[[nodiscard]] bool looksLikeCommand(QStringView text);

// Any text: nothing in it can make this crash or hang. Texts over kMaxBytes are refused.
[[nodiscard]] CurlImport parse(QStringView text);

constexpr qsizetype kMaxBytes = 50 * 1024 * 1024;

}  // namespace curl_import
