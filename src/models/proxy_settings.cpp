/*
 * Reads and writes the application's proxy settings and works out which proxy a request uses.
 * route merges a request's own choice, the settings and the environment variables into a
 * ProxyRoute, and proxyFor then picks the proxy for a scheme unless the bypass list names the
 * host. An empty proxy text means none throughout. The remaining helpers take user and password
 * out of a proxy URL, or put them back in.
 */
#include "models/proxy_settings.h"

#include "models/json_read_error.h"
#include "models/url_userinfo.h"

#include <QRegularExpression>
#include <QtGlobal>

using json_read::toStd;
using Json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

// The password is not written, so it is not in the text fromJson reads back and has to be set
// separately. The mode is written even when it is the default.
QByteArray ProxySettings::toJson() const {
    const ProxySettings d;
    Json j = Json::object();
    j["mode"] = toStd(mode);
    if (type != d.type) j["type"] = toStd(type);
    if (!host.isEmpty()) j["host"] = toStd(host);
    if (port != 0) j["port"] = port;
    if (!user.isEmpty()) j["user"] = toStd(user);
    if (!bypass.isEmpty()) j["bypass"] = toStd(bypass);
    return QByteArray::fromStdString(j.dump(2)) + '\n';
}

ProxySettings ProxySettings::fromJson(const QByteArray& text) {
    Json j;
    try {
        j = Json::parse(text.constData(), text.constData() + text.size());
    } catch (const Json::exception&) {
        // The parser's own message can quote the text it failed on, so it is replaced by a fixed
        // one.
        throw JsonReadError(QString(), u"not JSON"_s);
    }
    json_read::requireObject(j, QString());
    ProxySettings s;
    const QString mode = json_read::optString(j, "mode", QString()).value_or(kSystem);
    // A mode a later version may add reads as the default.
    if (mode == kSystem || mode == kNone || mode == kManual) s.mode = mode;
    const QString type = json_read::optString(j, "type", QString()).value_or(s.type);
    // An unknown type is dropped without an error and the default stays, as with the mode.
    if (type == u"http" || type == u"https" || type == u"socks5") s.type = type;
    s.host = json_read::optString(j, "host", QString()).value_or(QString());
    if (auto it = j.find("port"); it != j.end() && !it->is_null()) {
        // 0 is allowed and stands for no port given. 65536, or "8080" in quotes, throws.
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
            it->get<std::int64_t>() > 65535)
            throw JsonReadError(u"port"_s, u"expected a port number"_s);
        s.port = int(it->get<std::int64_t>());
    }
    s.user = json_read::optString(j, "user", QString()).value_or(QString());
    s.bypass = json_read::optString(j, "bypass", QString()).value_or(QString());
    return s;
}

QString ProxySettings::manualUrl() const {
    const QString name = host.trimmed();
    if (name.isEmpty()) return {};
    // With socks5h the proxy resolves host names, while plain socks5 leaves that to this machine.
    const QString scheme = type == u"socks5" ? u"socks5h"_s : type;
    const QString shownHost =
        name.contains(u':') && !name.startsWith(u'[') ? u'[' + name + u']' : name;
    const int p = port > 0 ? port : (type == u"socks5" ? 1080 : (type == u"https" ? 443 : 80));
    return scheme + u"://"_s + shownHost + u':' + QString::number(p);
}

namespace {

QString variable(const char* lower, const char* upper) {
    QString value = qEnvironmentVariable(lower);
    // The lower-case name wins; one set to empty text counts as not set.
    if (value.isEmpty()) value = qEnvironmentVariable(upper);
    return value.trimmed();
}

// An IPv4 address as a number; false when `text` is not one.
bool parseIpv4(QStringView text, quint32* out) {
    const auto parts = text.split(u'.');
    if (parts.size() != 4) return false;
    quint32 value = 0;
    for (QStringView part : parts) {
        bool ok = false;
        const uint byte = part.toUInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || byte > 255) return false;
        value = (value << 8) | byte;
    }
    *out = value;
    return true;
}

}  // namespace

ProxyEnvironment ProxyEnvironment::current() {
    return ProxyEnvironment{.http = variable("http_proxy", "HTTP_PROXY"),
                            .https = variable("https_proxy", "HTTPS_PROXY"),
                            .all = variable("all_proxy", "ALL_PROXY"),
                            .noProxy = variable("no_proxy", "NO_PROXY")};
}

QString ProxyRoute::proxyFor(QStringView scheme, const QString& host) const {
    // Schemes other than https use the http proxy.
    const QString& proxy = scheme.compare(u"https", Qt::CaseInsensitive) == 0 ? forHttps : forHttp;
    if (proxy.isEmpty() || proxy_rules::bypasses(bypass, host)) return {};
    return proxy;
}

namespace proxy_rules {

// Expects the host without a port. Case, surrounding brackets and trailing dots are removed first,
// so "[::1]" and "Example.com." compare equal to their plain forms.
bool bypasses(const QString& list, const QString& hostName) {
    QString host = hostName.trimmed().toLower();
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    while (host.endsWith(u'.')) host.chop(1);
    if (host.isEmpty()) return false;
    quint32 address = 0;
    const bool isIpv4 = parseIpv4(host, &address);
    const QStringList entries =
        list.toLower().split(QRegularExpression(u"[,\\s]+"_s), Qt::SkipEmptyParts);
    for (QString entry : entries) {
        if (entry == u"*") return true;
        if (entry.startsWith(u'[')) {
            const qsizetype close = entry.indexOf(u']');
            entry = close > 0 ? entry.mid(1, close - 1) : entry;
        }
        const qsizetype slash = entry.indexOf(u'/');
        if (slash > 0) {
            quint32 network = 0;
            bool ok = false;
            const int bits = entry.mid(slash + 1).toInt(&ok);
            if (isIpv4 && ok && bits >= 0 && bits <= 32 && parseIpv4(entry.left(slash), &network)) {
                const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
                if ((address & mask) == (network & mask)) return true;
            }
            // An entry with a slash is a network and is never compared as a name, even when it
            // cannot be read.
            continue;
        }
        while (entry.startsWith(u'.')) entry.remove(0, 1);
        while (entry.endsWith(u'.')) entry.chop(1);
        if (entry.isEmpty()) continue;
        // Leading dots are gone by now, so ".example.com" also matches "example.com" itself. The
        // check below it puts a dot in front, which lets "api.example.com" match but not
        // "notexample.com".
        if (host == entry) return true;
        // Names match below themselves; addresses only exactly.
        if (!isIpv4 && !host.contains(u':') && host.endsWith(u'.' + entry)) return true;
    }
    return false;
}

// The request's own choice is tested first, so "none" or "url" overrides every mode of the
// settings. Other values of own, or no value, fall through to the settings, and from there to the
// environment.
ProxyRoute route(const ProxySettings& settings, const std::optional<QString>& own,
                 const QString& ownUrl, const QString& ownBypass,
                 const ProxyEnvironment& environment) {
    ProxyRoute r;
    const auto withOwnBypass = [&](QString list) {
        if (ownBypass.trimmed().isEmpty()) return list;
        // bypasses splits at commas and spaces, so two lists can simply be joined.
        return list.trimmed().isEmpty() ? ownBypass : list + u", "_s + ownBypass;
    };
    if (own && *own == u"none") return r;
    if (own && *own == u"url") {
        r.forHttp = r.forHttps = ownUrl.trimmed();
        // A request with its own proxy uses its own bypass list alone; the one in the settings
        // belongs to the proxy in the settings.
        r.bypass = ownBypass;
        return r;
    }
    if (settings.mode == ProxySettings::kNone) return r;
    if (settings.mode == ProxySettings::kManual) {
        r.forHttp = r.forHttps = settings.manualUrl();
        // User and password travel beside the URL, not inside it, so they need no percent-encoding
        // here.
        r.user = settings.user;
        r.password = settings.password;
        r.bypass = withOwnBypass(settings.bypass);
        return r;
    }
    // The variable for one scheme wins, and the general one fills in where it is empty.
    r.forHttp = environment.http.isEmpty() ? environment.all : environment.http;
    r.forHttps = environment.https.isEmpty() ? environment.all : environment.https;
    r.bypass = withOwnBypass(environment.noProxy);
    return r;
}

QString shown(const QString& proxyUrl) {
    QString url = proxyUrl.trimmed();
    if (url.isEmpty()) return {};
    // "proxy:8080" is taken as an http proxy, so the scheme is added before the user part is
    // removed.
    if (!url.contains(u"://")) url.prepend(u"http://"_s);
    return url_userinfo::withoutUserinfo(url);
}

Parts split(const QString& proxyUrl) {
    Parts parts;
    parts.url = url_userinfo::withoutUserinfo(proxyUrl.trimmed());
    if (const auto info = url_userinfo::find(proxyUrl.trimmed())) {
        // Decoded here and encoded again in join, so the parts hold what a user would type. A URL
        // without a password gives an empty one.
        parts.user = QString::fromUtf8(QByteArray::fromPercentEncoding(info->user.toUtf8()));
        parts.password = QString::fromUtf8(
            QByteArray::fromPercentEncoding(info->password.value_or(QString()).toUtf8()));
    }
    return parts;
}

QString join(const Parts& parts) {
    // Any user part still in the URL is removed first, so the result cannot carry two.
    const QString url = url_userinfo::withoutUserinfo(parts.url.trimmed());
    if (parts.user.isEmpty() && parts.password.isEmpty()) return url;
    QString userinfo = QString::fromLatin1(parts.user.toUtf8().toPercentEncoding());
    if (!parts.password.isEmpty())
        userinfo += u':' + QString::fromLatin1(parts.password.toUtf8().toPercentEncoding());
    const qsizetype scheme = url.indexOf(u"://");
    // Without a scheme the user part goes at the very front.
    const qsizetype at = scheme < 0 ? 0 : scheme + 3;
    return url.left(at) + userinfo + u'@' + url.mid(at);
}

}  // namespace proxy_rules
