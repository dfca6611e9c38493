// Python, JavaScript, PHP, Ruby and PowerShell.
#include "interchange/snippets/generators.h"
#include "interchange/snippets/literals.h"
#include "interchange/snippets/url_parts.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace snippets::generators {

namespace {

bool isContentHeader(const QString& name) {
    return name.compare(u"content-type", Qt::CaseInsensitive) == 0;
}

// Python sends a str header value as Latin-1; bytes go as they are.
QString pythonHeaderValue(const QString& value) {
    return literals::isAscii(value) ? literals::python(value)
                                    : literals::python(value) + u".encode()"_s;
}

QString pythonHeaders(const SnippetRequest& r, bool basicInline) {
    QStringList lines;
    for (const auto& [name, value] : r.headers)
        lines << u"    "_s + literals::python(name) + u": "_s + pythonHeaderValue(value) + u',';
    if (basicInline && r.basic) {
        lines << u"    \"Authorization\": \"Basic \" + base64.b64encode("_s +
                     literals::python(basicPair(r)) + u".encode()).decode(),"_s;
    }
    if (lines.isEmpty()) return {};
    return u"headers = {\n"_s + lines.join(u'\n') + u"\n}\n"_s;
}

// fetch sends each character of a header value as one byte: UTF-8 goes as its bytes.
QString javascriptHeaderValue(const QString& value, bool node) {
    if (literals::isAscii(value)) return literals::javascript(value);
    if (node) return u"Buffer.from("_s + literals::javascript(value) + u").toString(\"latin1\")"_s;
    return u"String.fromCharCode(...new TextEncoder().encode("_s + literals::javascript(value) +
           u"))"_s;
}

QString fetch(const SnippetRequest& r, bool node) {
    QStringList options{u"  method: "_s + literals::javascript(r.method) + u','};
    QStringList headers;
    for (const auto& [name, value] : r.headers)
        headers << u"    "_s + literals::javascript(name) + u": "_s +
                       javascriptHeaderValue(value, node) + u',';
    if (r.basic) {
        const QString pair = literals::javascript(basicPair(r));
        headers << u"    \"Authorization\": \"Basic \" + "_s +
                       (node ? u"Buffer.from("_s + pair + u").toString(\"base64\"),"_s
                             : u"btoa(String.fromCharCode(...new TextEncoder().encode("_s + pair +
                                   u"))),"_s);
    }
    if (!headers.isEmpty()) options << u"  headers: {\n"_s + headers.join(u'\n') + u"\n  },"_s;
    if (r.body) options << u"  body: "_s + literals::javascript(r.bodyText()) + u',';
    return u"const response = await fetch("_s + literals::javascript(r.url) + u", {\n"_s +
           options.join(u'\n') +
           u"\n});\n\nconsole.log(response.status);\nconsole.log(await response.text());\n"_s;
}

}  // namespace

QString pythonRequests(const SnippetRequest& r) {
    const bool asciiAuth = !r.basic || literals::isAscii(basicPair(r));
    QString out = u"import requests\n\n"_s;
    out += u"url = "_s + literals::python(r.url) + u'\n';
    const QString headers = pythonHeaders(r, false);
    out += headers;
    if (r.body) out += u"payload = "_s + literals::python(r.bodyText()) + u'\n';
    QString call = u"response = requests.request("_s + literals::python(r.method) + u", url"_s;
    if (!headers.isEmpty()) call += u", headers=headers"_s;
    if (r.body) call += u", data=payload.encode(\"utf-8\")"_s;
    if (r.basic) {
        // requests encodes a str user name and password as Latin-1, bytes as they are.
        const QString suffix = asciiAuth ? QString() : u".encode()"_s;
        call += u", auth=("_s + literals::python(r.basic->user) + suffix + u", "_s +
                literals::python(r.basic->password) + suffix + u')';
    }
    out += u'\n' + call + u")\n\nprint(response.status_code)\nprint(response.text)\n"_s;
    return out;
}

QString pythonHttpClient(const SnippetRequest& r) {
    const UrlParts url = splitUrl(r.url);
    QString out;
    if (r.basic) out += u"import base64\n"_s;
    out += u"import http.client\n\n"_s;
    out += u"connection = http.client."_s +
           (url.scheme == u"http" ? u"HTTPConnection("_s : u"HTTPSConnection("_s) +
           literals::python(url.host) +
           (url.explicitPort ? u", "_s + QString::number(url.port) : QString()) + u")\n"_s;
    const QString headers = pythonHeaders(r, true);
    out += headers;
    if (r.body) out += u"payload = "_s + literals::python(r.bodyText()) + u".encode(\"utf-8\")\n"_s;
    out += u"connection.request("_s + literals::python(r.method) + u", "_s +
           literals::python(url.target);
    if (r.body) out += u", body=payload"_s;
    if (!headers.isEmpty()) out += u", headers=headers"_s;
    out +=
        u")\nresponse = connection.getresponse()\n\nprint(response.status, response.reason)\n"
        u"print(response.read().decode(\"utf-8\", \"replace\"))\n"_s;
    return out;
}

QString javascriptFetch(const SnippetRequest& r) {
    return fetch(r, false);
}

QString nodeFetch(const SnippetRequest& r) {
    return u"// Node.js 18 or later, as an ES module (a .mjs file).\n"_s + fetch(r, true);
}

QString php(const SnippetRequest& r) {
    QStringList options{u"    CURLOPT_URL => "_s + literals::php(r.url) + u','};
    if (r.method == u"HEAD") {
        options << u"    CURLOPT_NOBODY => true,"_s;
    } else if (r.method != u"GET" && !(r.method == u"POST" && r.body)) {
        options << u"    CURLOPT_CUSTOMREQUEST => "_s + literals::php(r.method) + u',';
    }
    QStringList headers;
    for (const auto& [name, value] : r.headers)
        headers << u"        "_s +
                       literals::php(value.isEmpty() ? QString(name + u';')
                                                     : QString(name + u": " + value)) +
                       u',';
    // libcurl would ask for "100-continue" before a large body; the program never does.
    if (r.body && r.body->size() > 1024) headers << u"        \"Expect:\","_s;
    if (!headers.isEmpty())
        options << u"    CURLOPT_HTTPHEADER => [\n"_s + headers.join(u'\n') + u"\n    ],"_s;
    if (r.basic) options << u"    CURLOPT_USERPWD => "_s + literals::php(basicPair(r)) + u',';
    if (r.body) options << u"    CURLOPT_POSTFIELDS => "_s + literals::php(r.bodyText()) + u',';
    options << u"    CURLOPT_RETURNTRANSFER => true,"_s;
    return u"<?php\n\n$curl = curl_init();\ncurl_setopt_array($curl, [\n"_s + options.join(u'\n') +
           u"\n]);\n\n$response = curl_exec($curl);\nif ($response === false) {\n"
           u"    echo curl_error($curl), \"\\n\";\n} else {\n"
           u"    echo curl_getinfo($curl, CURLINFO_RESPONSE_CODE), \"\\n\", $response, \"\\n\";\n"
           u"}\ncurl_close($curl);\n"_s;
}

QString ruby(const SnippetRequest& r) {
    static const QStringList named = {u"GET"_s,   u"POST"_s, u"PUT"_s,    u"DELETE"_s,
                                      u"PATCH"_s, u"HEAD"_s, u"OPTIONS"_s};
    QString out =
        u"require \"net/http\"\nrequire \"uri\"\n\nuri = URI("_s + literals::ruby(r.url) + u")\n"_s;
    if (named.contains(r.method) && (r.body || !r.sendsEmptyBody())) {
        out += u"request = Net::HTTP::"_s + r.method.left(1) + r.method.mid(1).toLower() +
               u".new(uri)\n"_s;
    } else {
        // Net::HTTP::Post and its kind add a form content type to a request without body.
        out += u"request = Net::HTTPGenericRequest.new("_s + literals::ruby(r.method) + u", "_s +
               (r.body ? u"true"_s : u"false"_s) + u", true, uri)\n"_s;
    }
    // Net::HTTP adds headers of its own unless the request names them.
    for (const auto& [name, value] : r.headers)
        out += u"request["_s + literals::ruby(name) + u"] = "_s + literals::ruby(value) + u'\n';
    if (r.basic)
        out += u"request.basic_auth("_s + literals::ruby(r.basic->user) + u", "_s +
               literals::ruby(r.basic->password) + u")\n"_s;
    if (r.body) out += u"request.body = "_s + literals::ruby(r.bodyText()) + u'\n';
    out +=
        u"\nresponse = Net::HTTP.start(uri.hostname, uri.port, use_ssl: uri.scheme == "
        u"\"https\") do |http|\n  http.request(request)\nend\n\nputs response.code\n"
        u"puts response.body\n"_s;
    return out;
}

QString powerShell(const SnippetRequest& r) {
    static const QStringList named = {u"GET"_s,   u"POST"_s, u"PUT"_s,     u"DELETE"_s,
                                      u"PATCH"_s, u"HEAD"_s, u"OPTIONS"_s, u"TRACE"_s};
    QString out;
    QStringList headers;
    QString contentType;
    for (const auto& [name, value] : r.headers) {
        if (isContentHeader(name) && r.body) {
            contentType = value;
            continue;
        }
        headers << u"    "_s + literals::powerShell(name) + u" = "_s + literals::powerShell(value);
    }
    if (r.basic) {
        headers << u"    'Authorization' = 'Basic ' + [Convert]::ToBase64String("
                   u"[Text.Encoding]::UTF8.GetBytes("_s +
                       literals::powerShell(basicPair(r)) + u"))"_s;
    }
    if (!headers.isEmpty()) out += u"$headers = [ordered]@{\n"_s + headers.join(u'\n') + u"\n}\n"_s;
    if (r.body)
        out += u"$body = [Text.Encoding]::UTF8.GetBytes("_s + literals::powerShell(r.bodyText()) +
               u")\n"_s;
    QString call = u"$response = Invoke-RestMethod -Uri "_s + literals::powerShell(r.url);
    if (named.contains(r.method))
        call += u" -Method "_s + r.method.left(1) + r.method.mid(1).toLower();
    else
        call += u" -CustomMethod "_s + literals::powerShell(r.method);
    if (!headers.isEmpty()) call += u" -Headers $headers -SkipHeaderValidation"_s;
    if (!contentType.isEmpty()) call += u" -ContentType "_s + literals::powerShell(contentType);
    if (r.body) call += u" -Body $body"_s;
    return out + call + u"\n$response\n"_s;
}

}  // namespace snippets::generators
