#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Settings → "Proxy…": how exchanges reach the network. "system" (the default) takes the
// proxy variables of the environment; "none" always goes direct; "manual" goes through
// the proxy given here. The password is kept apart from the rest (sealed, under a key of
// its own), so the plain part can be read at start without opening any secret.
struct ProxySettings {
    static inline const QString kSystem = QStringLiteral("system");
    static inline const QString kNone = QStringLiteral("none");
    static inline const QString kManual = QStringLiteral("manual");

    QString mode = kSystem;
    // "http", "https" or "socks5" (names are resolved by the proxy, as socks5h).
    QString type = QStringLiteral("http");
    QString host;
    int port = 0;
    QString user;
    QString password;
    // Hosts reached directly: "localhost, .internal.example, 10.0.0.0/8".
    QString bypass;

    // "proxy": everything but the password; only the fields that differ from their
    // defaults. Throws JsonReadError.
    [[nodiscard]] QByteArray toJson() const;
    static ProxySettings fromJson(const QByteArray& text);
    // The manual proxy as a URL: "http://proxy.example:3128", "socks5h://[::1]:1080";
    // empty without a host.
    [[nodiscard]] QString manualUrl() const;

    bool operator==(const ProxySettings& other) const = default;
};

// The proxy variables of the environment, each in lower or upper case (lower case wins).
struct ProxyEnvironment {
    QString http;
    QString https;
    QString all;
    QString noProxy;

    [[nodiscard]] static ProxyEnvironment current();
    bool operator==(const ProxyEnvironment& other) const = default;
};

// Which proxy, if any, each hop of one exchange takes: decided once from the settings and
// the request's own choice, then applied to every URL a redirect leads to.
struct ProxyRoute {
    QString forHttp;   // a proxy URL, empty for direct
    QString forHttps;  // the same for https URLs
    QString bypass;    // hosts that go direct whatever the above say
    // Credentials for the proxy given apart from its URL (the manual proxy's).
    QString user;
    QString password;

    // The proxy for a URL of `scheme` and `host` (without brackets); empty: direct.
    [[nodiscard]] QString proxyFor(QStringView scheme, const QString& host) const;
    bool operator==(const ProxyRoute& other) const = default;
};

namespace proxy_rules {

// True when `host` is on `list`, read as curl reads its no_proxy: entries split by commas
// (and blanks), "*" for every host, a name matching itself and every name below it (a
// leading dot changes nothing), an IP address matching itself and an IPv4 range
// "10.0.0.0/8" its addresses. Case does not matter.
[[nodiscard]] bool bypasses(const QString& list, const QString& host);

// The route of one exchange: the request's own choice ("none", or "url" with its URL and
// extra bypass list) over the settings, and for "system" the environment.
[[nodiscard]] ProxyRoute route(const ProxySettings& settings, const std::optional<QString>& own,
                               const QString& ownUrl, const QString& ownBypass,
                               const ProxyEnvironment& environment);

// A proxy URL as it may be shown: with its scheme ("http://" when it has none) and without
// its user information, which may hold a password.
[[nodiscard]] QString shown(const QString& proxyUrl);

// A proxy URL taken apart for editing and put back together: the user and password in
// clear (the URL holds them percent-encoded), and the URL without them.
struct Parts {
    QString url;
    QString user;
    QString password;
    bool operator==(const Parts& other) const = default;
};
[[nodiscard]] Parts split(const QString& proxyUrl);
[[nodiscard]] QString join(const Parts& parts);

}  // namespace proxy_rules
