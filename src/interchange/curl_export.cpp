#include "interchange/curl_export.h"

#include "models/proxy_settings.h"

#include "models/form_encoding.h"
#include "models/http_method.h"
#include "models/request_body.h"
#include "services/curl_driver.h"
#include "services/http_service.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace curl_export {

namespace {

// Larger bodies go through a pipe: Linux refuses a single argument over 128 KiB.
constexpr qsizetype kLargestArgument = 64 * 1024;

bool basicApplies(const RequestModel& r) {
    return r.authType == u"Basic Auth" && r.authUsername && r.authPassword;
}

// printf's format language for the bytes of `body`: "\" and "%" doubled, NUL as \000.
QString printfFormat(const QString& body) {
    QString out;
    out.reserve(body.size() + 16);
    for (const QChar c : body) {
        if (c == u'\\') {
            out.append(u"\\\\"_s);
        } else if (c == u'%') {
            out.append(u"%%"_s);
        } else if (c.unicode() == 0) {
            out.append(u"\\000"_s);
        } else {
            out.append(c);
        }
    }
    return out;
}

}  // namespace

// The request's own proxy carries a password.
bool hasProxyPassword(const RequestModel& request) {
    return request.options.proxy == u"url" &&
           !proxy_rules::split(request.options.proxyUrl).password.isEmpty();
}

// Digest, NTLM and AWS go as curl's own options with -u.
bool libcurlAuthApplies(const RequestModel& r) {
    return (r.authType == u"Digest Auth" || r.authType == u"NTLM Auth" ||
            r.authType == u"AWS Signature") &&
           r.authUsername && !r.authUsername->isEmpty();
}

bool hasSecrets(const RequestModel& request) {
    if (hasProxyPassword(request)) return true;
    if (request.authType == u"OAuth 2.0" && !request.oauth2->accessToken.isEmpty()) return true;
    if (libcurlAuthApplies(request))
        return (request.authPassword && !request.authPassword->isEmpty()) ||
               (request.authType == u"AWS Signature" && request.authToken &&
                !request.authToken->isEmpty());
    if (request.authType == u"Bearer Token")
        return request.authToken && !request.authToken->isEmpty();
    if (request.authType == u"API Key")
        return request.apiKeyName && !request.apiKeyName->isEmpty() && request.apiKeyValue &&
               !request.apiKeyValue->isEmpty();
    return basicApplies(request) && !request.authPassword->isEmpty();
}

QString quoted(const QString& text) {
    bool plain = !text.isEmpty();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
              QStringView(u"-_./:=@,+%").contains(c))) {
            plain = false;
            break;
        }
    }
    if (plain) return text;
    QString out = text;
    out.replace(u'\'', u"'\\''"_s);
    return u'\'' + out + u'\'';
}

namespace {
// `text` as one "quoted" word of a -F value, where ";" and "," would end a bare one.
QString formQuoted(const QString& text) {
    QString out = text;
    out.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    return u'"' + out + u'"';
}

// The arguments that send the body of a form, a multipart form or a file as the program
// sends it: empty for a body of another kind.
QStringList bodyArguments(const RequestModel& request, const OutgoingRequest& out) {
    QStringList args;
    if (request.bodyKind == request_body::kForm && out.body) {
        // curl encodes the value as the program does (a space as "+") and takes the name as
        // it stands: the name goes encoded.
        for (const auto& [name, value] : form_encoding::decode(*out.body)) {
            // Without a name curl would send the value alone.
            const QByteArray field = form_encoding::component(name) + '=';
            args.append(name.isEmpty()
                            ? u"--data-raw "_s +
                                  quoted(QString::fromUtf8(field + form_encoding::component(value)))
                            : u"--data-urlencode "_s + quoted(QString::fromUtf8(field + value)));
        }
        if (args.isEmpty()) args.append(u"--data-binary ''"_s);
    } else if (out.parts) {
        for (const OutgoingPart& part : *out.parts) {
            const QString name = QString::fromUtf8(part.name);
            const QString type = QString::fromUtf8(part.contentType);
            if (!part.filePath.isEmpty()) {
                // The type the program sends, so curl's own guess does not differ from it.
                QString field = name + u"=@"_s + formQuoted(part.filePath);
                if (!type.isEmpty()) field += u";type="_s + type;
                const QString own = QFileInfo(part.filePath).fileName();
                if (QString::fromUtf8(part.fileName) != own)
                    field += u";filename="_s + formQuoted(QString::fromUtf8(part.fileName));
                args.append(u"-F "_s + quoted(field));
            } else if (type.isEmpty()) {
                args.append(u"--form-string "_s +
                            quoted(name + u'=' + QString::fromUtf8(part.data)));
            } else {
                args.append(u"-F "_s +
                            quoted(name + u'=' + formQuoted(QString::fromUtf8(part.data)) +
                                   u";type="_s + type));
            }
        }
    } else if (!out.bodyFile.isEmpty()) {
        args.append(u"--data-binary "_s + quoted(u'@' + out.bodyFile));
    }
    return args;
}

}  // namespace

QString command(const RequestModel& request, bool includeSecrets) {
    // Methods this program cannot send still give a command: everything else is built as
    // for a method it can.
    const bool sendable = http_method::isToken(request.method);
    RequestModel probe = request;
    if (!sendable) probe.method = request.body ? u"POST"_s : u"GET"_s;
    if (!includeSecrets) {
        if (probe.authToken && !probe.authToken->isEmpty()) probe.authToken = kTokenPlaceholder;
        if (probe.apiKeyValue && !probe.apiKeyValue->isEmpty())
            probe.apiKeyValue = kApiKeyPlaceholder;
        if (!probe.oauth2->accessToken.isEmpty()) probe.oauth2->accessToken = kTokenPlaceholder;
    }
    const OutgoingRequest out = HttpService::buildRequest(probe);

    QStringList parts{u"curl"_s};
    QString url;
    QList<QPair<QString, QString>> headers;
    std::optional<QString> body;
    QStringList bodyArgs;
    if (out.error.isEmpty()) {
        bodyArgs = bodyArguments(probe, out);
        url = QString::fromUtf8(out.url);
        for (const auto& [name, value] : out.headers)
            headers.append({QString::fromLatin1(name), QString::fromUtf8(value)});
        if (out.body) body = QString::fromUtf8(*out.body);
    } else {
        // Not sendable as it stands (a header with a line break, an unparsable URL): the
        // fields as typed, so the user still gets a command to look at.
        url = request.url.startsWith(u"http") ? request.url : u"https://"_s + request.url;
        for (const auto& [name, value] : request.sentHeaders()) headers.append({name, value});
        if (request.method != u"GET") body = request.body;
    }

    // The Basic header as -u, so the password can stand apart from the rest.
    QString user;
    if (basicApplies(request) && !request.authUsername->contains(u':')) {
        const QString expected =
            u"Basic "_s +
            QString::fromLatin1(
                (*request.authUsername + u':' + *request.authPassword).toUtf8().toBase64());
        for (qsizetype i = 0; i < headers.size(); ++i) {
            if (headers.at(i).first.compare(u"authorization", Qt::CaseInsensitive) == 0 &&
                headers.at(i).second == expected) {
                headers.removeAt(i);
                user = *request.authUsername + u':' +
                       (includeSecrets ? *request.authPassword : kPasswordPlaceholder);
                break;
            }
        }
    } else if (basicApplies(request) && !includeSecrets) {
        for (auto& [name, value] : headers)
            if (name.compare(u"authorization", Qt::CaseInsensitive) == 0)
                value = u"Basic "_s + kPasswordPlaceholder;
    }

    // A body goes out only as the program sends one; a POST, PUT or PATCH without body
    // is sent by the program with an empty one and "Content-Length: 0", which curl sends
    // for an empty --data-binary (without its form content type).
    const QString& method = request.method;
    const bool emptyBody = !body && (method == u"POST" || method == u"PUT" || method == u"PATCH");
    if (emptyBody) body = QString();
    const bool bodiless = method == u"GET" || method == u"HEAD";
    if (bodiless) bodyArgs.clear();
    const bool hasBody = !bodiless && (body.has_value() || !bodyArgs.isEmpty());
    const bool typed = std::any_of(headers.cbegin(), headers.cend(), [](const auto& h) {
        return h.first.compare(u"content-type", Qt::CaseInsensitive) == 0;
    });
    if (method == u"HEAD") {
        parts.append(u"-I"_s);
    } else if (method != u"GET" && !(method == u"POST" && hasBody)) {
        parts.append(u"-X "_s + quoted(method));
    }
    // curl reads any of these as (part of) a URL pattern, an unmatched one as an error.
    if (std::any_of(url.cbegin(), url.cend(),
                    [](QChar c) { return QStringView(u"[]{}").contains(c); }))
        parts.append(u"-g"_s);
    parts.append(quoted(url));
    for (const auto& [name, value] : headers) {
        const QString line = value.isEmpty() ? QString(name + u';') : QString(name + u": " + value);
        parts.append(u"-H "_s + quoted(line));
    }
    if (libcurlAuthApplies(request)) {
        const QString& type = request.authType;
        QString name = *request.authUsername;
        if (type == u"Digest Auth") {
            parts.append(u"--digest"_s);
        } else if (type == u"NTLM Auth") {
            parts.append(u"--ntlm"_s);
            if (!request.authDetails.domain.isEmpty())
                name = request.authDetails.domain + u'\\' + name;
        } else {
            QString scope = u"aws:amz"_s;
            if (!request.authDetails.awsRegion.isEmpty()) {
                scope += u':' + request.authDetails.awsRegion;
                if (!request.authDetails.awsService.isEmpty())
                    scope += u':' + request.authDetails.awsService;
            }
            parts.append(u"--aws-sigv4 "_s + quoted(scope));
        }
        const QString password = request.authPassword.value_or(QString());
        user =
            name + u':' + (includeSecrets || password.isEmpty() ? password : kPasswordPlaceholder);
    }
    if (!user.isEmpty()) parts.append(u"-u "_s + quoted(user));
    // The request's own proxy choice; one that follows the settings writes nothing, as
    // curl then follows its own environment.
    const RequestOptions& o = request.options;
    if (o.proxy == u"none") {
        parts.append(u"--noproxy '*'"_s);
    } else {
        if (o.proxy == u"url" && !o.proxyUrl.trimmed().isEmpty()) {
            const proxy_rules::Parts proxy = proxy_rules::split(o.proxyUrl);
            parts.append(u"-x "_s + quoted(proxy.url));
            if (!proxy.user.isEmpty() || !proxy.password.isEmpty())
                parts.append(u"-U "_s + quoted(proxy.user + u':' +
                                               (includeSecrets || proxy.password.isEmpty()
                                                    ? proxy.password
                                                    : kPasswordPlaceholder)));
        }
        if (!o.proxyBypass.trimmed().isEmpty())
            parts.append(u"--noproxy "_s + quoted(o.proxyBypass.trimmed()));
    }
    // The program's own User-Agent and content codings, so that curl differs from it only
    // in its "Accept: */*"; --compressed also undoes the coding as the program does.
    const bool ownAgent = std::any_of(headers.cbegin(), headers.cend(), [](const auto& h) {
        return h.first.compare(u"user-agent", Qt::CaseInsensitive) == 0;
    });
    if (!ownAgent) parts.append(u"-A "_s + quoted(QString::fromLatin1(CurlDriver::userAgent())));
    parts.append(u"--compressed"_s);

    QString pipe;
    if (!bodyArgs.isEmpty()) {
        // A file or a form of files may be large: curl would ask the server for
        // "100-continue" first, and the program never does.
        if (probe.bodyKind != request_body::kForm) parts.append(u"-H 'Expect:'"_s);
        parts.append(bodyArgs);
        if (!typed && !out.parts) parts.append(u"-H 'Content-Type:'"_s);
    } else if (hasBody) {
        if (body->size() > kLargestArgument || body->contains(QChar(0))) {
            pipe = u"printf "_s + quoted(printfFormat(*body)) + u" | "_s;
            // curl would ask a server for "100-continue" before a body this large; the
            // program never does.
            parts.append(u"-H 'Expect:'"_s);
            parts.append(u"--data-binary @-"_s);
        } else {
            parts.append((body->isEmpty() ? u"--data-binary "_s : u"--data-raw "_s) +
                         quoted(*body));
        }
        if (!typed) parts.append(u"-H 'Content-Type:'"_s);
    }
    return pipe + parts.join(u" \\\n  "_s);
}

}  // namespace curl_export
