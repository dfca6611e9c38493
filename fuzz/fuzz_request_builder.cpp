// The pure first step of an exchange: a RequestModel turned into what goes on the wire
// (URL completion, query merge, authorization and content-type headers, method, body).
//
// Input fields (see FieldReader), in order: method, URL, content type, auth type, user
// name, password, body; then name/value pairs. An optional field that ends with "\!" is
// absent; a pair whose name ends with "\&" is a query parameter, any other a header.
// Here user "ann", password "pw", no body, and the parameter x=2:
//
//   GET\;example.com/items?x=1\;application/json\;Basic Auth\;ann\;pw\;\!x\&2\;
//
// A refusal (out.error) is a fine outcome. What is built must hold what the request said
// and nothing that would change the meaning of the HTTP message it goes into.
#include "fuzz_check.h"
#include "models/http_method.h"
#include "services/http_service.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QList>
#include <QPair>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> optionalField(FieldReader& in) {
    char end = 0;
    const QByteArray text = in.take(&end);
    if (end == '!') return std::nullopt;
    return QString::fromUtf8(text);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An independent form decoder ("+" a space, "%XX" a byte).
QByteArray formDecode(QByteArrayView text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.append(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

QList<QPair<QByteArray, QByteArray>> queryPairs(const QByteArray& url) {
    QList<QPair<QByteArray, QByteArray>> pairs;
    const qsizetype q = url.indexOf('?');
    if (q < 0) return pairs;
    for (const QByteArray& part : url.mid(q + 1).split('&')) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf('=');
        pairs.append({formDecode(eq < 0 ? part : part.left(eq)),
                      eq < 0 ? QByteArray() : formDecode(part.mid(eq + 1))});
    }
    return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FieldReader in(data, size);
    RequestModel r;
    r.method = QString::fromUtf8(in.take());
    r.url = QString::fromUtf8(in.take());
    r.bodyContentType = QString::fromUtf8(in.take());
    r.authType = QString::fromUtf8(in.take());
    r.authUsername = optionalField(in);
    r.authPassword = optionalField(in);
    r.body = optionalField(in);
    while (!in.atEnd()) {
        char end = 0;
        const QString name = QString::fromUtf8(in.take(&end));
        const QString value = QString::fromUtf8(in.take());
        if (end == '&') {
            r.params.set(name, value);
        } else {
            r.headers.set(name, value);
        }
    }

    const OutgoingRequest out = HttpService::buildRequest(r);
    if (!out.error.isEmpty()) return 0;

    // A method goes out as typed, and only when it is a token: nothing in it could end the
    // request line.
    if (out.method != r.method || !http_method::isToken(out.method))
        fuzzFail(u"method sent: "_s + out.method);

    // The URL: http or https, no fragment, libcurl reads it, nothing in it that would end
    // the request line, and outside the host (an IDN name, converted by libcurl when it
    // connects) nothing but ASCII.
    for (const char c : out.url) {
        if ((c >= 0 && c <= 0x20) || c == 0x7F) fuzzFail(u"URL holds a space or control byte"_s);
    }
    if (out.url.contains('#')) fuzzFail(u"URL sent with a fragment"_s);
    if (!out.url.startsWith("http://") && !out.url.startsWith("https://"))
        fuzzFail(u"URL sent with another scheme: "_s + QString::fromLatin1(out.url));
    {
        CURLU* parsed = curl_url();
        const CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, out.url.constData(), 0);
        QByteArray pathAndQuery;
        for (const CURLUPart part : {CURLUPART_PATH, CURLUPART_QUERY}) {
            char* text = nullptr;
            if (rc == CURLUE_OK && curl_url_get(parsed, part, &text, 0) == CURLUE_OK) {
                pathAndQuery += text;
                curl_free(text);
            }
        }
        curl_url_cleanup(parsed);
        if (rc != CURLUE_OK)
            fuzzFail(u"URL built that libcurl refuses: "_s + QString::fromLatin1(out.url));
        for (const char c : pathAndQuery) {
            if (c < 0) fuzzFail(u"path or query holds a byte that is not ASCII"_s);
        }
    }

    // Every parameter goes out once, with its value.
    if (!r.params.isEmpty()) {
        const auto pairs = queryPairs(out.url);
        for (const auto& [name, value] : r.params) {
            int found = 0;
            for (const auto& pair : pairs) {
                if (pair.first != name.toUtf8()) continue;
                ++found;
                if (pair.second != value.toUtf8())
                    fuzzFail(u"parameter sent with another value: "_s + name);
            }
            if (found != 1)
                fuzzFail(u"parameter sent "_s + QString::number(found) + u" times: "_s + name);
        }
    }

    // Headers: tokens for names, no line breaks or NUL in values, each name once.
    std::optional<QByteArray> authorization;
    bool hasContentType = false;
    for (qsizetype i = 0; i < out.headers.size(); ++i) {
        const auto& [name, value] = out.headers.at(i);
        if (name.isEmpty()) fuzzFail(u"empty header name"_s);
        for (const char c : name) {
            const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') ||
                               QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
            if (!token) fuzzFail(u"header name that is not a token"_s);
        }
        if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
            fuzzFail(u"header value with a line break or NUL: "_s + QString::fromLatin1(name));
        for (qsizetype j = 0; j < i; ++j) {
            if (out.headers.at(j).first.compare(name, Qt::CaseInsensitive) == 0)
                fuzzFail(u"header sent twice: "_s + QString::fromLatin1(name));
        }
        if (name.compare("authorization", Qt::CaseInsensitive) == 0) authorization = value;
        if (name.compare("content-type", Qt::CaseInsensitive) == 0) hasContentType = true;
    }
    if (r.authType == u"Basic Auth" && r.authUsername && r.authPassword) {
        const QByteArray expected =
            "Basic " + (*r.authUsername + u':' + *r.authPassword).toUtf8().toBase64();
        if (authorization != expected) fuzzFail(u"Basic authorization missing or wrong"_s);
    }
    if (!r.bodyContentType.isEmpty() && !hasContentType)
        fuzzFail(u"content type given but no content-type header"_s);

    // The body: the text's UTF-8 bytes, never for GET or HEAD.
    const bool sendsBody = r.method != u"GET" && r.method != u"HEAD" && r.body.has_value();
    if (out.body.has_value() != sendsBody) fuzzFail(u"body sent or left out wrongly"_s);
    if (sendsBody && *out.body != r.body->toUtf8()) fuzzFail(u"body changed"_s);
    return 0;
}
