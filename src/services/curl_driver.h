#pragma once

// CurlDriver runs libcurl transfers on the event loop of the network thread, through
// libcurl's multi interface in its event-driven form (curl_multi_socket_action):
//
//   HttpService ── start(client, request, finished, progress) ──► CurlDriver ── multi handle
//   (a task on the       ▲                                          │  ▲  socket callback: one
//    network thread)     │                                          │  │  QSocketNotifier pair
//                        │                                          │  │  per fd
//                        └── finished(Result), progress(n, total) ◄─┘  └─ timer callback: one
//                                                                         QTimer
//
// Everything here runs on the network thread (NetworkThread): start(), abort(), the
// notifiers, the timer and both callbacks; other threads reach the driver only by posting
// there. Nothing blocks: libcurl is only ever called from a notifier, the timer, start()
// and abort(), and it answers at once. `finished` runs exactly once per start(), possibly
// inside it (for what is decided without libcurl), unless the driver itself is torn down
// first (when the network thread stops at application exit), in which case it does not
// run at all.
//
// While the body arrives it is appended to a buffer reserved from Content-Length and its
// bytes are checked for UTF-8 (and for non-ASCII) chunk by chunk, so the decoding that
// follows need not read it again; past the request's limit (counted in decoded bytes, so
// that a small gzip cannot unfold into gigabytes) the transfer ends. A body to be saved goes
// to its file chunk by chunk instead. Request bodies from files, whole or as multipart
// parts, are read from disk as libcurl sends them.
//
// Ownership: the driver owns each running transfer, and the transfer owns its easy handle
// (made for the exchange, freed with it). A transfer holds a share of its HttpClient; the
// client points back at its transfer so that abort() can find it. Both links are only
// touched on the network thread.
#include "models/response_details.h"
#include "models/tls_settings.h"
#include "services/http_service.h"
#include "text/utf8_validator.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

typedef void CURLM;   // as libcurl declares it
typedef void CURLSH;  // as libcurl declares it
typedef void CURL;    // as libcurl declares it
struct CurlApi;
class HttpClient;
class QSocketNotifier;
struct CurlTransfer;

class CurlDriver final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurlDriver)

public:
    struct Result {
        bool ok = false;
        QString error;  // libcurl's text (or ours, for a closed client) when !ok
        int status = 0;
        QByteArray body;         // as delivered: content coding already undone
        QByteArray contentType;  // the final response's Content-Type, empty when none
        Utf8Validator seen;      // has read every byte of `body` (finished)
        // Headers, phases and the rest, for a finished exchange (the raw body is left
        // to the caller, who decides whether the decoded text can share it).
        std::shared_ptr<ResponseDetails> details;
        // The certificate that could not be trusted, when that is why it failed.
        std::shared_ptr<const ServerCertificate> certificate;
        qint64 savedBytes = -1;  // the body's size when it went to a file instead
    };
    using Finished = std::function<void(Result)>;
    // Called on every chunk either way; rate limiting is the caller's business.
    using Progress = std::function<void(const TransferProgress&)>;

    // The text of an exchange ended by closing its client.
    static QString closedText();
    // "Brindlewick-API-Editor/<version>", sent unless the user sets a User-Agent.
    static QByteArray userAgent();

    // The network thread's driver, made on first use (which waits for libcurl to load).
    static CurlDriver& instance();
    // Ends the instance (running transfers end without reporting); at the network
    // thread's end.
    static void destroyInstance();

    // Sends `request` (built by HttpService::buildRequest, without error) on `client`.
    void start(const std::shared_ptr<HttpClient>& client, OutgoingRequest request,
               Finished finished, Progress progress = {});
    // The shared cookie jar, as lines libcurl writes and reads (Netscape cookies.txt).
    [[nodiscard]] QList<QByteArray> cookieLines();
    void replaceCookies(const QList<QByteArray>& lines);

    // Ends the client's running exchange, if any, as a failure with closedText().
    static void abort(HttpClient& client);

private:
    friend struct CurlCallbacks;
    struct SocketWatch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    CurlDriver();
    ~CurlDriver() override;

    void _watchSocket(int fd, int what);
    void _setTimer(long timeoutMs);
    void _onSocket(int fd, int flags);
    void _processMessages();
    void _finish(CurlTransfer* transfer, Result result);
    // Sets what the transfer's current hop sends; the failure's text, or empty.
    QString _applyHop(CurlTransfer* transfer);
    void _follow(CurlTransfer* transfer);
    // The hop failed on the server's certificate: a second handshake that trusts anything
    // fetches it, so that the failure can say what is wrong in words and offer to trust it.
    void _probeCertificate(CurlTransfer* transfer, int code);
    void _finishProbe(CurlTransfer* transfer);
    // The system's authorities and the user's extra PEM files in one bundle; empty when
    // none of the files can be read (and then the system's alone apply).
    QByteArray _caBundle(const QStringList& files);
    void _detach(CurlTransfer* transfer);

    const CurlApi* _curl = nullptr;  // null when libcurl could not be loaded
    CURLM* _multi = nullptr;
    CURLSH* _share = nullptr;  // connections, DNS, TLS sessions and cookies of every transfer
    // Attached to the share to reach its cookies between transfers; made on first use.
    CURL* _cookieHandle = nullptr;
    QTimer _timer;
    QHash<int, SocketWatch> _sockets;
    QSet<CurlTransfer*> _transfers;
    QStringList _caBundleFiles;  // what _caBundleText was made of
    QByteArray _caBundleText;
};
