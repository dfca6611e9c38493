#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// What arrived with a response besides its decoded body, held in memory only (nothing of it
// is ever stored): the raw bytes, the status line and headers of every hop of a redirect
// chain, where the exchange ended and how long each phase took. Built once on the network
// thread and then only read, so it is shared by pointer between the tab, the history of
// the view and any thread that searches or saves the body.
struct ResponseHop {
    QByteArray statusLine;  // "HTTP/1.1 302 Found", without the line break
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;  // wire order, repeats kept, values trimmed
    QList<QByteArray> rawLines;  // every header line as received, without line breaks

    // The header block as it came: the status line and each header line ending in CRLF.
    [[nodiscard]] QByteArray rawBlock() const;
    bool operator==(const ResponseHop& other) const = default;
};

// Phases of the exchange in microseconds, laid end to end: their sum is `total`.
struct ResponseTiming {
    qint64 redirects = 0;  // every hop before the final one
    qint64 dns = 0;
    qint64 connect = 0;
    qint64 tls = 0;
    qint64 send = 0;      // from the connection being ready until the request was out
    qint64 wait = 0;      // until the first byte of the answer
    qint64 download = 0;  // until the last byte
    qint64 total = 0;

    bool operator==(const ResponseTiming& other) const = default;
};

// One field of a Set-Cookie header, parsed as a browser reads it.
struct ResponseCookie {
    QByteArray name;
    QByteArray value;
    QList<QPair<QByteArray, QByteArray>> attributes;  // "Path" "/", "HttpOnly" "", ...

    [[nodiscard]] static ResponseCookie parse(const QByteArray& setCookieValue);
    bool operator==(const ResponseCookie& other) const = default;
};

struct ResponseDetails {
    // The body as the server sent it (content coding undone). When it was valid UTF-8 this
    // is the very buffer the response's text uses, not a second copy.
    QByteArray raw;
    QByteArray contentType;  // of the final response, empty when none
    QByteArray httpVersion;  // "HTTP/1.1", "HTTP/2", ...
    QByteArray finalUrl;
    QByteArray remoteAddress;  // "127.0.0.1:8080", "[::1]:443"
    QList<ResponseHop> hops;   // in order; the last one is the final response
    ResponseTiming timing;
    // The final hop went over a connection an earlier exchange had opened.
    bool reusedConnection = false;
    // The proxy the final hop went through, as it may be shown (without user information);
    // empty when it went direct.
    QString proxy;
    // The first origin a redirect led to without the request's credentials (empty when
    // none were left out).
    QByteArray authWithheldFrom;
    // Whether the exchange used the cookie jar, and the names of the final answer's cookies
    // that the jar took.
    bool cookieJarUsed = false;
    QList<QByteArray> cookiesKept;
    // The file the body was written to instead of memory (then `raw` is empty).
    QString savedTo;

    // Final response's headers named `name` (any case), in order.
    [[nodiscard]] QList<QByteArray> headerValues(QByteArrayView name) const;

    bool operator==(const ResponseDetails& other) const = default;
};
