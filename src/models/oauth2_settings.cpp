/*
 * Stores the OAuth 2.0 settings of a request as JSON and builds and reads the messages that get a
 * token. Two tables tie stored names to fields, so writing, reading and unlocking walk the same
 * lists, and secrets pass through the sealer on the way. For an authorization code, newVerifier
 * comes first, challengeOf feeds authorizationUrl, and the same verifier and redirect URI must
 * then go to tokenRequestBody. readTokenAnswer turns the reply into either tokens or an error
 * text.
 */
#include "models/oauth2_settings.h"

#include "models/form_encoding.h"
#include "models/json_read_error.h"
#include "models/secret_sealer.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

using json_read::toStd;
using Json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

// A name of nothing but spaces counts as not given, so the default for the token's place is used.
QString OAuth2Settings::effectiveTokenName() const {
    if (!tokenName.trimmed().isEmpty()) return tokenName.trimmed();
    return addTo == u"query" ? u"access_token"_s : u"Authorization"_s;
}

namespace {

// The secret fields by their stored names.
struct Secret {
    const char* key;
    QString OAuth2Settings::*field;
};
// A secret added to the struct needs a row here, or toJson and fromJson pass over it. The key also
// serves as the name in `locked`, so changing one loses touch with stored records.
constexpr Secret kSecrets[] = {{"clientSecret", &OAuth2Settings::clientSecret},
                               {"password", &OAuth2Settings::password},
                               {"accessToken", &OAuth2Settings::accessToken},
                               {"refreshToken", &OAuth2Settings::refreshToken}};

struct Plain {
    const char* key;
    QString OAuth2Settings::*field;
};
// These are stored as readable text, so nothing secret belongs in this table.
constexpr Plain kPlain[] = {{"grantType", &OAuth2Settings::grantType},
                            {"authUrl", &OAuth2Settings::authUrl},
                            {"tokenUrl", &OAuth2Settings::tokenUrl},
                            {"clientId", &OAuth2Settings::clientId},
                            {"scope", &OAuth2Settings::scope},
                            {"username", &OAuth2Settings::username},
                            {"addTo", &OAuth2Settings::addTo},
                            {"tokenName", &OAuth2Settings::tokenName},
                            {"headerPrefix", &OAuth2Settings::headerPrefix}};

}  // namespace

Json OAuth2Settings::toJson(const SecretSealer& sealer) const {
    // A default-made object is the yardstick. fromJson starts from the same defaults, so a
    // left-out key comes back unchanged, while an emptied headerPrefix differs from "Bearer" and
    // is written as "". Changing a default therefore changes what older records mean.
    const OAuth2Settings d;
    Json j = Json::object();
    for (const Plain& p : kPlain)
        if (this->*p.field != d.*p.field) j[p.key] = toStd(this->*p.field);
    for (const Secret& s : kSecrets) {
        const QString& clear = this->*s.field;
        // Clear text wins over a locked entry of the same name, so a newly typed secret replaces
        // one that could not be opened. Without clear text the sealed text goes back exactly as it
        // was read.
        if (!clear.isEmpty())
            j[s.key] = toStd(sealer.seal(clear));
        else if (const auto it = locked.constFind(QString::fromLatin1(s.key)); it != locked.cend())
            j[s.key] = toStd(*it);
    }
    if (expiresAt > 0) j["expiresAt"] = expiresAt;
    return j;
}

OAuth2Settings OAuth2Settings::fromJson(const Json& json, const SecretSealer& sealer,
                                        const QString& path) {
    json_read::requireObject(json, path);
    OAuth2Settings o;
    for (const Plain& p : kPlain)
        if (auto v = json_read::optString(json, p.key, path)) o.*p.field = *v;
    for (const Secret& s : kSecrets) {
        if (auto sealed = json_read::optString(json, s.key, path)) {
            // A secret that does not open is no error: its field stays empty and the sealed text
            // is kept, so saving the record again does not lose it.
            if (std::optional<QString> opened = sealer.open(*sealed))
                o.*s.field = *opened;
            else
                o.locked.insert(QString::fromLatin1(s.key), *sealed);
        }
    }
    if (auto it = json.find("expiresAt"); it != json.end() && !it->is_null()) {
        // Both 1.5 and "1700000000" in quotes are refused here. A missing key or null leaves 0.
        if (!it->is_number_integer())
            throw JsonReadError(json_read::join(path, u"expiresAt"_s), u"expected an integer"_s);
        o.expiresAt = it->get<std::int64_t>();
    }
    return o;
}

// Works on a copy and leaves this object alone. Entries that still do not open stay in `locked`,
// so the call can be repeated later.
OAuth2Settings OAuth2Settings::withSecretsOpened(const SecretSealer& sealer) const {
    OAuth2Settings o = *this;
    for (const Secret& s : kSecrets) {
        const QString key = QString::fromLatin1(s.key);
        if (!o.locked.contains(key)) continue;
        if (std::optional<QString> opened = sealer.open(o.locked.value(key))) {
            o.*s.field = *opened;
            o.locked.remove(key);
        }
    }
    return o;
}

namespace oauth2 {

QByteArray tokenRequestBody(const OAuth2Settings& s, bool refresh, const QString& code,
                            const QString& verifier, const QString& redirectUri) {
    form_encoding::Fields f;
    auto add = [&](const char* name, const QString& value) {
        f.append({QByteArray(name), value.toUtf8()});
    };
    // The refresh test comes first because a refresh looks the same whatever grant first got the
    // token.
    if (refresh) {
        add("grant_type", u"refresh_token"_s);
        add("refresh_token", s.refreshToken);
    } else if (s.grantType == OAuth2Settings::kPassword) {
        add("grant_type", u"password"_s);
        add("username", s.username);
        add("password", s.password);
    } else if (s.grantType == OAuth2Settings::kAuthorizationCode) {
        add("grant_type", u"authorization_code"_s);
        add("code", code);
        // The server compares this with the redirect_uri of the authorization request, so both
        // calls must be given the same text.
        add("redirect_uri", redirectUri);
        // The server hashes the verifier and compares it with the challenge sent earlier, so this
        // must be the verifier that challenge was made from.
        add("code_verifier", verifier);
        // A public client (no secret) names itself in the body.
        if (s.clientSecret.isEmpty()) add("client_id", s.clientId);
    } else {
        add("grant_type", u"client_credentials"_s);
    }
    // A refresh sends no scope, which by the standard asks for the scope granted before.
    if (!s.scope.trimmed().isEmpty() && !refresh) add("scope", s.scope.trimmed());
    return form_encoding::encode(f);
}

QByteArray clientAuthorization(const OAuth2Settings& s) {
    // No secret means no header, and in the Authorization Code grant tokenRequestBody then puts
    // client_id in the body instead.
    if (s.clientId.isEmpty() || s.clientSecret.isEmpty()) return {};
    const auto enc = [](const QString& v) { return form_encoding::component(v.toUtf8()); };
    // Encoding each part before joining keeps the separator unique: the id "a:b" becomes "a%3Ab",
    // so the first colon is the one between id and secret.
    return "Basic " + QByteArray(enc(s.clientId) + ':' + enc(s.clientSecret)).toBase64();
}

TokenAnswer readTokenAnswer(int status, const QByteArray& body) {
    TokenAnswer a;
    // The last argument turns exceptions off. A body that is not JSON, such as an HTML page, gives
    // a discarded value that is not an object, and the checks below handle it.
    const Json j = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    // Gives empty text for a missing key, a value that is not a string, or a body that is not an
    // object.
    const auto text = [&](const char* key) {
        const auto it = j.is_object() ? j.find(key) : j.end();
        return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                : QString();
    };
    // Looked at before the status, so a 400 with a JSON error shows the server's own words rather
    // than the number, and a 200 that carries an error is still a refusal.
    if (j.is_object() && j.contains("error")) {
        a.error = u"The token endpoint refused: "_s + text("error");
        if (!text("error_description").isEmpty())
            a.error += u" ("_s + text("error_description") + u')';
        return a;
    }
    if (status < 200 || status >= 300) {
        a.error = u"The token endpoint answered "_s + QString::number(status);
        return a;
    }
    a.accessToken = text("access_token");
    if (a.accessToken.isEmpty()) {
        a.error = u"The token endpoint's answer has no access_token"_s;
        return a;
    }
    a.refreshToken = text("refresh_token");
    // The access token was found above, so j is known to be an object here.
    if (const auto it = j.find("expires_in"); it != j.end()) {
        if (it->is_number()) a.expiresIn = qint64(it->get<double>());
        // Some servers send the number as text: "3600" gives 3600, and text that is no number
        // gives 0, the same as not said.
        if (it->is_string())
            a.expiresIn = QString::fromStdString(it->get<std::string>()).toLongLong();
    }
    return a;
}

namespace {
QString randomText(int bytes) {
    // The length must be a multiple of 4, because the fill below writes whole 32-bit words. 32
    // bytes take 8 words; with 30, the last 2 bytes would stay uninitialized.
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
}  // namespace

QString newVerifier() {
    return randomText(32);  // 43 characters, as RFC 7636 asks at least
}

QString challengeOf(const QString& verifier) {
    // The hash is taken over the verifier's characters, not the random bytes behind them, because
    // the server sees just the text. The 32-byte digest gives 43 characters.
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newState() {
    // 16 bytes give 22 characters. The caller keeps the value to compare with the state that comes
    // back in the redirect.
    return randomText(16);
}

QString authorizationUrl(const OAuth2Settings& s, const QString& redirectUri, const QString& state,
                         const QString& challenge) {
    QUrl url(s.authUrl.trimmed());
    // Starting from the URL's own query keeps parameters the user wrote in authUrl ahead of those
    // added here.
    QUrlQuery query(url);
    query.addQueryItem(u"response_type"_s, u"code"_s);
    query.addQueryItem(u"client_id"_s, s.clientId);
    query.addQueryItem(u"redirect_uri"_s, redirectUri);
    if (!s.scope.trimmed().isEmpty()) query.addQueryItem(u"scope"_s, s.scope.trimmed());
    query.addQueryItem(u"state"_s, state);
    query.addQueryItem(u"code_challenge"_s, challenge);
    query.addQueryItem(u"code_challenge_method"_s, u"S256"_s);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace oauth2
