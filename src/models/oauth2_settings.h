#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QMap>
#include <QString>

class SecretSealer;

// "OAuth 2.0" of one request: how a token is got (the grant), how it goes out, and the
// token itself once got. The client secret, the password and both tokens are sealed when
// stored; one this run cannot open is kept sealed in `locked` and written back as read.
struct OAuth2Settings {
    static inline const QString kClientCredentials = QStringLiteral("client_credentials");
    static inline const QString kPassword = QStringLiteral("password");
    static inline const QString kAuthorizationCode = QStringLiteral("authorization_code");
    static inline const QString kPastedToken = QStringLiteral("token");

    QString grantType = kClientCredentials;
    QString authUrl;   // Authorization Code: where the browser signs in
    QString tokenUrl;  // every grant but a pasted token
    QString clientId;
    QString clientSecret;
    QString scope;
    QString username;  // Password grant
    QString password;
    // Where the token goes: "header" (`tokenName` or "Authorization", with `headerPrefix`)
    // or "query" (`tokenName` or "access_token").
    QString addTo = QStringLiteral("header");
    QString tokenName;
    QString headerPrefix = QStringLiteral("Bearer");
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0;           // seconds since the epoch; 0: not known to expire
    QMap<QString, QString> locked;  // stored name → sealed text

    // Expired (or about to, within 30 s) at `now` (seconds since the epoch).
    [[nodiscard]] bool isExpired(qint64 now) const {
        return expiresAt > 0 && now >= expiresAt - 30;
    }
    [[nodiscard]] bool hasSecrets() const {
        return !clientSecret.isEmpty() || !password.isEmpty() || !accessToken.isEmpty() ||
               !refreshToken.isEmpty();
    }
    // The header name or query name the token goes under.
    [[nodiscard]] QString effectiveTokenName() const;

    [[nodiscard]] bool isDefault() const { return *this == OAuth2Settings{}; }
    // Only what differs from the defaults; the secrets sealed.
    [[nodiscard]] nlohmann::ordered_json toJson(const SecretSealer& sealer) const;
    // Throws JsonReadError naming the key under `path`.
    static OAuth2Settings fromJson(const nlohmann::ordered_json& json, const SecretSealer& sealer,
                                   const QString& path);
    // `locked` opened where the key now allows.
    [[nodiscard]] OAuth2Settings withSecretsOpened(const SecretSealer& sealer) const;

    bool operator==(const OAuth2Settings& other) const = default;
};

namespace oauth2 {

// The body of a token request (application/x-www-form-urlencoded) for the settings' grant;
// for Authorization Code the code, the PKCE verifier and the redirect URI; for a refresh,
// `refresh` true. The client's id and secret go apart, as HTTP Basic (clientAuthorization).
[[nodiscard]] QByteArray tokenRequestBody(const OAuth2Settings& s, bool refresh,
                                          const QString& code = {}, const QString& verifier = {},
                                          const QString& redirectUri = {});
// "Basic base64(id:secret)" with both form-encoded first (RFC 6749 2.3.1); empty without
// a client id.
[[nodiscard]] QByteArray clientAuthorization(const OAuth2Settings& s);

// What a token endpoint answered.
struct TokenAnswer {
    QString error;  // empty on success: the server's error and description, in words
    QString accessToken;
    QString refreshToken;  // empty: none given (a refresh keeps the old one)
    qint64 expiresIn = 0;  // seconds; 0: not said
};
[[nodiscard]] TokenAnswer readTokenAnswer(int status, const QByteArray& body);

// PKCE (RFC 7636): a random verifier and its S256 challenge; a random state.
[[nodiscard]] QString newVerifier();
[[nodiscard]] QString challengeOf(const QString& verifier);
[[nodiscard]] QString newState();
// The authorization URL the browser opens.
[[nodiscard]] QString authorizationUrl(const OAuth2Settings& s, const QString& redirectUri,
                                       const QString& state, const QString& challenge);

}  // namespace oauth2
