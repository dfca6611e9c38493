#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// How one exchange reaches its server, beyond what it sends: what the request's own
// "Settings" page holds. An absent value follows the program's defaults (ExchangeDefaults),
// so a request saved before a default changed picks the new default up.
struct RequestOptions {
    // "auto" (HTTP/2 over TLS where offered, else 1.1), "1.1", "2" (prior knowledge), "1.0".
    std::optional<QString> httpVersion;
    std::optional<bool> followRedirects;
    std::optional<int> maxRedirects;
    // A 301, 302 or 303 keeps the method and body instead of turning into a GET.
    std::optional<bool> keepMethodOnRedirect;
    // Credentials the program adds (and Authorization, Cookie) go to another origin, or
    // from https to http, after a redirect.
    bool sendAuthAfterRedirect = false;
    bool verifyTls = true;
    // A connection of its own, closed after the exchange (for testing handshakes).
    bool newConnection = false;
    // "Send cookies from the jar": off, the jar is left alone both ways (nothing from it is
    // sent, nothing the answer sets goes into it).
    bool sendCookies = true;
    // "Proxy": absent follows Settings → "Proxy…"; "none" goes direct; "url" goes through
    // `proxyUrl` ("http://user:password@proxy.example:3128"; its password is stored sealed
    // by the request, never here). `proxyBypass` lists hosts reached directly either way.
    std::optional<QString> proxy;
    QString proxyUrl;
    QString proxyBypass;

    // True when every field is at its default: the stored form then has no "options" key.
    [[nodiscard]] bool isDefault() const { return *this == RequestOptions{}; }

    // Only the fields that are set, so older readers and files stay as they were.
    [[nodiscard]] nlohmann::ordered_json toJson() const;
    // Throws JsonReadError naming the key under `path`.
    static RequestOptions fromJson(const nlohmann::ordered_json& json, const QString& path);

    bool operator==(const RequestOptions& other) const = default;
};

// The defaults of Settings → "Connection…", each kept under its own preferences key.
struct ExchangeDefaults {
    static constexpr int kMaxRedirectsLimit = 50;

    QString httpVersion = QStringLiteral("auto");
    bool followRedirects = true;
    int maxRedirects = 5;
    bool keepMethodOnRedirect = false;

    bool operator==(const ExchangeDefaults& other) const = default;
};

namespace http_versions {
// The values of RequestOptions::httpVersion, in the order they are offered, with the text
// shown for each.
struct Choice {
    QString value;
    QString label;
};
[[nodiscard]] const Choice (&choices())[4];
[[nodiscard]] bool isKnown(const QString& value);
}  // namespace http_versions
