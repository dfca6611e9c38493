/*
 * Runs one token fetch at a time as a chain of callbacks on the event loop. start() either posts
 * the token request at once or first waits for the browser's answer, which _signInAnswered turns
 * into that same request; refresh() joins at the request. Success, failure, timeout and cancel all
 * end in _finish, the one place that calls `_done`. A non-null `_done` marks a running flow, and
 * `_serial` tells a late callback that its flow is over.
 */
#include "services/oauth2/oauth2_flow.h"

#include "models/form_encoding.h"
#include "models/request_model.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "services/oauth2/redirect_listener.h"

#include <QDateTime>
#include <QPointer>

using namespace Qt::StringLiterals;

OAuth2Flow::OAuth2Flow(const HttpService& http, QObject* parent) : QObject(parent), _http(http) {
    _timeout.setSingleShot(true);
    // The interval is shown in minutes with two significant digits: 300000 ms gives "5", 90000 ms
    // gives "1.5".
    connect(&_timeout, &QTimer::timeout, this, [this] {
        _finish(std::nullopt, u"No answer from the sign-in within %1 minutes"_s.arg(
                                  _timeout.interval() / 60000.0, 0, 'g', 2));
    });
}

// Closing the client ends a running exchange early. Its completion still arrives later, finds the
// QPointer null and returns, so `_done` is not called on destruction.
OAuth2Flow::~OAuth2Flow() {
    if (_client) _client->close();
}

void OAuth2Flow::start(const OAuth2Settings& settings, OpenBrowser openBrowser, Done done,
                       int signInTimeoutMs) {
    if (_done) cancel();
    _settings = settings;
    _done = std::move(done);
    ++_serial;
    // Defers the failure to the event loop so that `done` does not run inside start(). If the flow
    // is cancelled or replaced before then, the serial differs and the text is dropped.
    const auto failLater = [this](const QString& text) {
        QTimer::singleShot(0, this, [this, text, serial = _serial] {
            if (serial == _serial) _finish(std::nullopt, text);
        });
    };
    if (settings.grantType == OAuth2Settings::kPastedToken)
        return failLater(u"A pasted token is not fetched: paste it into Access Token"_s);
    if (settings.tokenUrl.trimmed().isEmpty()) return failLater(u"No token URL is set"_s);
    if (settings.grantType != OAuth2Settings::kAuthorizationCode)
        return _requestToken(oauth2::tokenRequestBody(settings, false));

    if (settings.authUrl.trimmed().isEmpty()) return failLater(u"No authorization URL is set"_s);
    // The listener must be up before the URL is built, because the redirect address comes from it
    // and goes into both the URL and the later token request. The URL carries only the challenge;
    // the verifier stays here until the code is exchanged.
    _listener = std::make_unique<RedirectListener>();
    if (!_listener->listen()) return failLater(_listener->error());
    _redirectUri = _listener->redirectUri();
    _state = oauth2::newState();
    _verifier = oauth2::newVerifier();
    connect(_listener.get(), &RedirectListener::received, this, &OAuth2Flow::_signInAnswered);
    const QString url =
        oauth2::authorizationUrl(settings, _redirectUri, _state, oauth2::challengeOf(_verifier));
    if (!openBrowser || !openBrowser(url))
        return failLater(u"Could not open the browser for "_s + url);
    _timeout.start(signInTimeoutMs);
}

void OAuth2Flow::refresh(const OAuth2Settings& settings, Done done) {
    if (_done) cancel();
    _settings = settings;
    _done = std::move(done);
    ++_serial;
    _requestToken(oauth2::tokenRequestBody(settings, true));
}

void OAuth2Flow::cancel() {
    if (_done) _finish(std::nullopt, u"Cancelled"_s);
}

void OAuth2Flow::_signInAnswered(const QByteArray& query) {
    // The timer covers only the wait for the browser. From here on, only the HTTP service's own
    // time limit, if one is set, bounds the token request.
    _timeout.stop();
    QString code, state, error, description;
    for (const auto& [name, value] : form_encoding::decode(query)) {
        const QString text = QString::fromUtf8(value);
        if (name == "code") code = text;
        if (name == "state") state = text;
        if (name == "error") error = text;
        if (name == "error_description") description = text;
    }
    // Checked first: an answer that does not carry our state did not come from our sign-in.
    if (state != _state)
        return _finish(std::nullopt, u"The sign-in's answer did not match (state)"_s);
    if (!error.isEmpty())
        return _finish(std::nullopt,
                       u"The sign-in was refused: "_s + error +
                           (description.isEmpty() ? QString() : u" ("_s + description + u')'));
    if (code.isEmpty()) return _finish(std::nullopt, u"The sign-in's answer has no code"_s);
    _requestToken(oauth2::tokenRequestBody(_settings, false, code, _verifier, _redirectUri));
}

void OAuth2Flow::_requestToken(const QByteArray& body) {
    RequestModel r;
    r.method = u"POST"_s;
    r.url = _settings.tokenUrl.trimmed();
    r.body = QString::fromUtf8(body);
    r.bodyContentType = u"application/x-www-form-urlencoded"_s;
    r.headers.set(u"Accept"_s, u"application/json"_s);
    // Without a Basic header the client must be named in the body, so its id is appended there
    // unless the body already has the field.
    if (const QByteArray basic = oauth2::clientAuthorization(_settings); !basic.isEmpty())
        r.headers.set(u"Authorization"_s, QString::fromLatin1(basic));
    else if (!_settings.clientId.isEmpty() && !body.contains("client_id="))
        r.body = *r.body + u"&client_id="_s +
                 QString::fromLatin1(form_encoding::component(_settings.clientId.toUtf8()));
    _client = std::make_shared<HttpClient>();
    QPointer<OAuth2Flow> self(this);
    _http.sendRequest(r, _client, [self, serial = _serial](ResponseModel response) {
        if (!self || serial != self->_serial) return;
        // Status 0 means that no HTTP answer came. mid(7) cuts the service's "Error: " prefix, so
        // "Error: Request timed out after 30 s" is reported as "The token request failed: Request
        // timed out after 30 s".
        if (response.statusCode == 0)
            return self->_finish(std::nullopt, u"The token request failed: "_s +
                                                   QString::fromUtf8(response.body.mid(7)));
        const oauth2::TokenAnswer a = oauth2::readTokenAnswer(response.statusCode, response.body);
        if (!a.error.isEmpty()) return self->_finish(std::nullopt, a.error);
        OAuth2Settings s = self->_settings;
        s.accessToken = a.accessToken;
        s.locked.remove(u"accessToken"_s);
        // An answer without a refresh token leaves the earlier one in place.
        if (!a.refreshToken.isEmpty()) {
            s.refreshToken = a.refreshToken;
            s.locked.remove(u"refreshToken"_s);
        }
        // Turns a lifetime into a point in time: 3600 received at second 1000000 gives 1003600. 0
        // stands for no known expiry.
        s.expiresAt = a.expiresIn > 0 ? QDateTime::currentSecsSinceEpoch() + a.expiresIn : 0;
        self->_finish(s, {});
    });
}

void OAuth2Flow::_finish(std::optional<OAuth2Settings> settings, const QString& error) {
    _timeout.stop();
    ++_serial;  // whatever is still under way belongs to no one now
    if (_client) std::exchange(_client, nullptr)->close();
    // _finish can run inside the listener's own `received` signal, so the listener is deleted
    // later, not while it is still emitting.
    if (_listener) std::exchange(_listener, nullptr).release()->deleteLater();
    _state.clear();
    _verifier.clear();
    // `_done` is emptied before the call and nothing is touched after it, so the callback sees
    // isRunning() as false and may start the next flow.
    if (Done done = std::exchange(_done, nullptr)) done(std::move(settings), error);
}
