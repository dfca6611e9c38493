#pragma once

#include "models/assertion.h"
#include "models/boxed.h"
#include "models/oauth2_settings.h"
#include "models/ordered_map.h"
#include "models/request_body.h"
#include "models/request_options.h"

class SecretSealer;

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <optional>

// What "NTLM Auth" and "AWS Signature" take beside the user name, password and token (which
// "AWS Signature" uses for its access key, secret key and session token).
struct AuthDetails {
    QString domain;      // NTLM; empty: none
    QString awsRegion;   // empty: libcurl reads it from the host name
    QString awsService;  // empty: likewise
    bool operator==(const AuthDetails& other) const = default;
};

// A request as the user composes, saves and finds it in the history. Immutable by
// convention: change it through copyWith, never field by field on a shared value.
struct RequestModel {
    std::optional<QString> name;
    QString url;
    QString method = QStringLiteral("GET");
    OrderedMap headers;
    OrderedMap params;
    std::optional<QString> body;
    QString bodyContentType = QStringLiteral("application/json");
    QString authType = QStringLiteral("No Auth");
    std::optional<QString> authUsername;
    std::optional<QString> authPassword;
    // The stored (sealed) text of a password this run could not open: the key is missing
    // or another one, e.g. the settings were restored without the key. It is written
    // back exactly as it was read, so that bringing the key back brings the password
    // back; a password the user enters replaces it. Never sent, never shown.
    std::optional<QString> lockedPassword;
    // "Bearer Token": sent as "authorization: Bearer <token>". Sealed when stored.
    std::optional<QString> authToken;
    // "API Key": a name and a value sent as a header or as a query parameter (apiKeyIn
    // "header" or "query"). The value is sealed when stored.
    std::optional<QString> apiKeyName;
    std::optional<QString> apiKeyValue;
    QString apiKeyIn = QStringLiteral("header");
    AuthDetails authDetails;
    // "OAuth 2.0": the grant, where the token goes, and the token once got.
    // Boxed: most requests have none, and the saved tree reads requests deep in recursion.
    Boxed<OAuth2Settings> oauth2;
    // The sealed text of a password that was in the URL (user:password@host) and that
    // this run could not open; written back as it was read.
    std::optional<QString> lockedUrlPassword;
    // The password of the request's own proxy URL, stored but not openable with the key
    // at hand (as lockedUrlPassword).
    std::optional<QString> lockedProxyPassword;
    // As lockedPassword, for the token and the key's value.
    std::optional<QString> lockedToken;
    std::optional<QString> lockedApiKeyValue;
    // JavaScript run in the script worker before the request is sent and after its
    // response arrived; empty: none. Stored as "preRequestScript" and "testScript", only
    // when set.
    QString preRequestScript;
    QString testScript;
    // Rows switched off in the editors: their keys stay in `headers` / `params` (place and
    // value kept) and are listed here, in map order; they are stored but never sent.
    QStringList disabledHeaders;
    QStringList disabledParams;
    // Redirects, HTTP version, TLS verification and connection reuse for this request.
    RequestOptions options;
    // Which body is sent (request_body::kForm and the others; empty: `body` as typed). Each
    // kind keeps its own fields, so a switch of kind loses nothing.
    QString bodyKind;
    OrderedMap formFields;
    QStringList disabledFormFields;  // as disabledParams, for the form's rows
    MultipartParts multipartParts;
    std::optional<QString> bodyFile;  // the path of the file sent as the whole body
    std::optional<QString> graphqlQuery;
    std::optional<QString> graphqlVariables;  // JSON text, as typed
    std::optional<QString> graphqlOperationName;
    // Values of the URL path's ":name" segments, percent-encoded into the path when sent.
    OrderedMap pathVariables;
    // The "Assertions" table: checks of the response evaluated natively, with the
    // scripts' tests. Stored as "assertions" only when not empty.
    QList<Assertion> assertions;

    // Every field absent by default; an absent field keeps the old value, so copyWith
    // can never make name, body or the credentials absent (editors pass empty text).
    // A new password drops a locked one.
    struct Changes {
        std::optional<QString> name;
        std::optional<QString> url;
        std::optional<QString> method;
        std::optional<OrderedMap> headers;
        std::optional<OrderedMap> params;
        std::optional<QString> body;
        std::optional<QString> bodyContentType;
        std::optional<QString> authType;
        std::optional<QString> authUsername;
        std::optional<QString> authPassword;
        std::optional<QString> authToken;
        std::optional<QString> apiKeyName;
        std::optional<QString> apiKeyValue;
        std::optional<QString> apiKeyIn;
        std::optional<AuthDetails> authDetails;
        std::optional<OAuth2Settings> oauth2;
        std::optional<QString> preRequestScript;
        std::optional<QString> testScript;
        std::optional<QStringList> disabledHeaders;
        std::optional<QStringList> disabledParams;
        std::optional<RequestOptions> options;
        std::optional<QString> bodyKind;
        std::optional<OrderedMap> formFields;
        std::optional<QStringList> disabledFormFields;
        std::optional<MultipartParts> multipartParts;
        std::optional<QString> bodyFile;
        std::optional<QString> graphqlQuery;
        std::optional<QString> graphqlVariables;
        std::optional<QString> graphqlOperationName;
        std::optional<OrderedMap> pathVariables;
        std::optional<QList<Assertion>> assertions;
    };
    [[nodiscard]] RequestModel copyWith(const Changes& changes) const;

    // True when a secret is held in clear (it is sealed when stored).
    [[nodiscard]] bool hasClearSecrets() const;
    // True when a secret is held only in its stored (sealed) form.
    [[nodiscard]] bool hasLockedSecrets() const {
        return lockedPassword || lockedToken || lockedApiKeyValue || lockedUrlPassword ||
               lockedProxyPassword || !oauth2->locked.isEmpty();
    }
    // Each locked secret opened by `sealer` where it now can be (its key has come).
    [[nodiscard]] RequestModel withSecretsOpened(const SecretSealer& sealer) const;
    // What goes on the wire (and into a copied command): the maps without the rows that
    // are switched off.
    [[nodiscard]] OrderedMap sentHeaders() const;
    [[nodiscard]] OrderedMap sentParams() const;
    // The same request with only the rows that are sent.
    [[nodiscard]] RequestModel withoutDisabledRows() const;

    // Stored form: the ten keys in a fixed order, each left out while it holds what a
    // missing key reads as ("url" always written), the password sealed by `sealer` (never
    // in clear); then, only when the request has a token or an
    // API key, "authToken", "apiKeyName", "apiKeyValue" and "apiKeyIn" (token and key value
    // sealed). Older files lack them and read as none; older readers ignore them. Then,
    // each only when not empty, "disabledParams" and "disabledHeaders": arrays of the keys
    // whose rows are switched off; "options", only when one differs from its default; and,
    // each only when set: "bodyKind", "formFields", "disabledFormFields", "multipartParts",
    // "bodyFile", "graphqlQuery", "graphqlVariables", "graphqlOperationName", "pathVariables". A
    // stored form-urlencoded body from before those keys reads as the form of its fields.
    // Last, only when the URL carries a password ("user:password@host"): "urlPassword",
    // sealed, and "url" without it, so that no file holds it in clear. The same for the
    // request's own proxy URL: "proxyPassword", sealed, only when it carries one. Then, each
    // only when set: "authDomain", "awsRegion", "awsService", "oauth2" (its secrets sealed).
    [[nodiscard]] nlohmann::ordered_json toJson(const SecretSealer& sealer) const;
    // Throws JsonReadError naming the offending key under `path`.
    static RequestModel fromJson(const nlohmann::ordered_json& json, const SecretSealer& sealer,
                                 const QString& path = {});
    // For a stored form without "bodyKind": a form-urlencoded body becomes the form of its
    // fields (every reader of the stored form applies it).
    static void readOlderForm(RequestModel& r);

    bool operator==(const RequestModel& other) const = default;
};
