#pragma once

#include "models/oauth2_settings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class HttpService;
class HttpClient;
class RedirectListener;

// Gets an OAuth 2.0 access token for one request's settings, on the thread that made it:
//
//   Client Credentials, Password ── POST token URL ──────────────────────────────┐
//   Authorization Code ── listener on 127.0.0.1 ── browser opens the authorization │
//     URL (PKCE S256, a random state) ── the code comes back, state checked ── POST ┤
//   refresh ── POST token URL with the refresh token ───────────────────────────────┤
//                                                 done(settings with the token) ◄───┘
//
// The token requests go through the program's own HttpService (its proxy and TLS settings
// apply), the client's id and secret as HTTP Basic. One flow at a time; `done` runs once,
// later, never inside start(); cancel() or the timeout end a running one with its text.
// The HTTP service is borrowed and must outlive the flow.
class OAuth2Flow final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OAuth2Flow)

public:
    // `settings` with the new token in place on success; else nullopt and the reason.
    using Done = std::function<void(std::optional<OAuth2Settings>, const QString& error)>;
    // Opens `url` in the user's browser; false when it could not.
    using OpenBrowser = std::function<bool(const QString& url)>;

    explicit OAuth2Flow(const HttpService& http, QObject* parent = nullptr);
    ~OAuth2Flow() override;

    static constexpr int kSignInTimeoutMs = 5 * 60 * 1000;

    void start(const OAuth2Settings& settings, OpenBrowser openBrowser, Done done,
               int signInTimeoutMs = kSignInTimeoutMs);
    void refresh(const OAuth2Settings& settings, Done done);
    void cancel();
    [[nodiscard]] bool isRunning() const { return bool(_done); }

private:
    void _requestToken(const QByteArray& body);
    void _signInAnswered(const QByteArray& query);
    void _finish(std::optional<OAuth2Settings> settings, const QString& error);

    const HttpService& _http;
    OAuth2Settings _settings;
    Done _done;
    std::unique_ptr<RedirectListener> _listener;
    std::shared_ptr<HttpClient> _client;
    QString _state;
    QString _verifier;
    QString _redirectUri;
    QTimer _timeout;
    quint64 _serial = 0;  // which start() a late answer belongs to
};
