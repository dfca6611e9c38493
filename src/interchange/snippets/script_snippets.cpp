// Python, JavaScript, PHP, Ruby and PowerShell.
#include "interchange/snippets/generators.h"
#include "interchange/snippets/literals.h"
#include "interchange/snippets/url_parts.h"

#include <QStringList>

#include <algorithm>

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
    QString before;
    if (r.body) options << u"  body: "_s + literals::javascript(r.bodyText()) + u',';
    if (r.isMultipart) {
        // fetch writes the form's type with its boundary.
        before = u"const form = new FormData();\n"_s;
        for (const SnippetRequest::Part& p : r.parts) {
            if (!p.isFile) {
                before += u"form.append("_s + literals::javascript(p.name) + u", "_s +
                          literals::javascript(p.value) + u");\n"_s;
            } else if (node) {
                before += u"form.append("_s + literals::javascript(p.name) +
                          u", new Blob([await readFile("_s + literals::javascript(p.value) +
                          u")]"_s +
                          (p.contentType.isEmpty()
                               ? QString()
                               : u", { type: "_s + literals::javascript(p.contentType) + u" }"_s) +
                          u"), "_s + literals::javascript(fileNameOf(p.value)) + u");\n"_s;
            } else {
                before += u"// "_s + p.value +
                          u": the file the user picks in the page's file input\n"
                          u"form.append("_s +
                          literals::javascript(p.name) + u", document.querySelector("_s +
                          literals::javascript(u"input[type=file][name=\""_s + p.name + u"\"]"_s) +
                          u").files[0]);\n"_s;
            }
        }
        before += u'\n';
        options << u"  body: form,"_s;
    } else if (r.bodyFile) {
        options << (node
                        ? u"  body: await readFile("_s + literals::javascript(*r.bodyFile) + u"),"_s
                        : u"  // "_s + *r.bodyFile +
                              u": the file the user picks in an <input type=\"file\">\n"
                              u"  body: document.querySelector(\"input[type=file]\").files[0],"_s);
    }
    const bool reads = node && (r.bodyFile || std::any_of(r.parts.begin(), r.parts.end(),
                                                          [](const auto& p) { return p.isFile; }));
    return (reads ? u"import { readFile } from \"node:fs/promises\";\n\n"_s : QString()) + before +
           u"const response = await fetch("_s + literals::javascript(r.url) + u", {\n"_s +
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
    if (r.isMultipart) {
        // requests writes the form's type with its boundary; (None, text) is a field.
        out += u"files = [\n"_s;
        for (const SnippetRequest::Part& p : r.parts) {
            out += u"    ("_s + literals::python(p.name) + u", "_s;
            if (p.isFile)
                out += u'(' + literals::python(fileNameOf(p.value)) + u", open("_s +
                       literals::python(p.value) + u", \"rb\")"_s +
                       (p.contentType.isEmpty() ? QString()
                                                : u", "_s + literals::python(p.contentType)) +
                       u")),\n"_s;
            else
                out += u"(None, "_s + literals::python(p.value) + u".encode(\"utf-8\"))),\n"_s;
        }
        out += u"]\n"_s;
    }
    QString call = u"response = requests.request("_s + literals::python(r.method) + u", url"_s;
    if (!headers.isEmpty()) call += u", headers=headers"_s;
    if (r.body) call += u", data=payload.encode(\"utf-8\")"_s;
    if (r.isMultipart) call += u", files=files"_s;
    if (r.bodyFile) call += u", data=open("_s + literals::python(*r.bodyFile) + u", \"rb\")"_s;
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
    out += u"import http.client\n"_s;
    if (r.isMultipart) out += u"import uuid\n"_s;
    out += u'\n';
    out += u"connection = http.client."_s +
           (url.scheme == u"http" ? u"HTTPConnection("_s : u"HTTPSConnection("_s) +
           literals::python(url.host) +
           (url.explicitPort ? u", "_s + QString::number(url.port) : QString()) + u")\n"_s;
    QString headers = pythonHeaders(r, true);
    if (r.isMultipart && headers.isEmpty()) headers = u"headers = {}\n"_s;
    out += headers;
    if (r.body) out += u"payload = "_s + literals::python(r.bodyText()) + u".encode(\"utf-8\")\n"_s;
    if (r.bodyFile)
        out += u"with open("_s + literals::python(*r.bodyFile) +
               u", \"rb\") as f:\n    payload = f.read()\n"_s;
    if (r.isMultipart) {
        // http.client has no forms: the body is written out part by part.
        out += u"boundary = uuid.uuid4().hex\nparts = [\n"_s;
        for (const SnippetRequest::Part& p : r.parts) {
            out +=
                u"    ("_s + literals::python(dispositionOf(p)) + u", "_s +
                (p.contentType.isEmpty() ? u"None"_s : literals::python(p.contentType)) + u", "_s +
                (p.isFile ? QString(u"open("_s + literals::python(p.value) + u", \"rb\").read()"_s)
                          : QString(literals::python(p.value) + u".encode(\"utf-8\")"_s)) +
                u"),\n"_s;
        }
        out +=
            u"]\npayload = b\"\"\nfor disposition, content_type, content in parts:\n"
            u"    payload += (\"--\" + boundary + \"\\r\\nContent-Disposition: \" + disposition + "
            u"\"\\r\\n\").encode(\"utf-8\")\n"
            u"    if content_type:\n"
            u"        payload += (\"Content-Type: \" + content_type + "
            u"\"\\r\\n\").encode(\"utf-8\")\n"
            u"    payload += b\"\\r\\n\" + content + b\"\\r\\n\"\n"
            u"payload += (\"--\" + boundary + \"--\\r\\n\").encode(\"utf-8\")\n"
            u"headers[\"Content-Type\"] = \"multipart/form-data; boundary=\" + boundary\n"_s;
    }
    out += u"connection.request("_s + literals::python(r.method) + u", "_s +
           literals::python(url.target);
    if (r.body || r.bodyFile || r.isMultipart) out += u", body=payload"_s;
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
    } else if (r.method != u"GET" && !(r.method == u"POST" && r.hasBody())) {
        options << u"    CURLOPT_CUSTOMREQUEST => "_s + literals::php(r.method) + u',';
    }
    QStringList headers;
    for (const auto& [name, value] : r.headers)
        headers << u"        "_s +
                       literals::php(value.isEmpty() ? QString(name + u';')
                                                     : QString(name + u": " + value)) +
                       u',';
    // libcurl would ask for "100-continue" before a large body; the program never does.
    if ((r.body && r.body->size() > 1024) || r.bodyFile || r.isMultipart)
        headers << u"        \"Expect:\","_s;
    if (!headers.isEmpty())
        options << u"    CURLOPT_HTTPHEADER => [\n"_s + headers.join(u'\n') + u"\n    ],"_s;
    if (r.basic) options << u"    CURLOPT_USERPWD => "_s + literals::php(basicPair(r)) + u',';
    if (r.body) options << u"    CURLOPT_POSTFIELDS => "_s + literals::php(r.bodyText()) + u',';
    if (r.bodyFile)
        options << u"    CURLOPT_POSTFIELDS => file_get_contents("_s + literals::php(*r.bodyFile) +
                       u"),"_s;
    if (r.isMultipart) {
        // An array makes libcurl send a multipart form; CURLFile a file part.
        QStringList fields;
        for (const SnippetRequest::Part& p : r.parts)
            fields << u"        "_s + literals::php(p.name) + u" => "_s +
                          (p.isFile ? u"new CURLFile("_s + literals::php(p.value) + u", "_s +
                                          literals::php(p.contentType) + u", "_s +
                                          literals::php(fileNameOf(p.value)) + u')'
                                    : literals::php(p.value)) +
                          u',';
        options << u"    CURLOPT_POSTFIELDS => [\n"_s + fields.join(u'\n') + u"\n    ],"_s;
    }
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
    if (named.contains(r.method) && (r.hasBody() || !r.sendsEmptyBody())) {
        out += u"request = Net::HTTP::"_s + r.method.left(1) + r.method.mid(1).toLower() +
               u".new(uri)\n"_s;
    } else {
        // Net::HTTP::Post and its kind add a form content type to a request without body.
        out += u"request = Net::HTTPGenericRequest.new("_s + literals::ruby(r.method) + u", "_s +
               (r.hasBody() ? u"true"_s : u"false"_s) + u", true, uri)\n"_s;
    }
    // Net::HTTP adds headers of its own unless the request names them.
    for (const auto& [name, value] : r.headers)
        out += u"request["_s + literals::ruby(name) + u"] = "_s + literals::ruby(value) + u'\n';
    if (r.basic)
        out += u"request.basic_auth("_s + literals::ruby(r.basic->user) + u", "_s +
               literals::ruby(r.basic->password) + u")\n"_s;
    if (r.body) out += u"request.body = "_s + literals::ruby(r.bodyText()) + u'\n';
    if (r.bodyFile)
        out += u"request.body = File.binread("_s + literals::ruby(*r.bodyFile) + u")\n"_s;
    if (r.isMultipart) {
        QStringList fields;
        for (const SnippetRequest::Part& p : r.parts) {
            if (p.isFile)
                fields << u"  ["_s + literals::ruby(p.name) + u", File.open("_s +
                              literals::ruby(p.value) + u"), { filename: "_s +
                              literals::ruby(fileNameOf(p.value)) +
                              (p.contentType.isEmpty()
                                   ? QString()
                                   : u", content_type: "_s + literals::ruby(p.contentType)) +
                              u" }],"_s;
            else
                fields << u"  ["_s + literals::ruby(p.name) + u", "_s + literals::ruby(p.value) +
                              u"],"_s;
        }
        out +=
            u"request.set_form([\n"_s + fields.join(u'\n') + u"\n], \"multipart/form-data\")\n"_s;
    }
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
        if (isContentHeader(name) && (r.body || r.bodyFile)) {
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
    if (r.bodyFile) call += u" -InFile "_s + literals::powerShell(*r.bodyFile);
    if (r.isMultipart) {
        // -Form needs PowerShell 7; it writes the type with its boundary, and each file's
        // type as application/octet-stream.
        QStringList fields;
        for (const SnippetRequest::Part& p : r.parts)
            fields << u"    "_s + literals::powerShell(p.name) + u" = "_s +
                          (p.isFile ? u"Get-Item -LiteralPath "_s + literals::powerShell(p.value)
                                    : literals::powerShell(p.value));
        out += u"# -Form needs PowerShell 7 or later.\n$form = [ordered]@{\n"_s +
               fields.join(u'\n') + u"\n}\n"_s;
        call += u" -Form $form"_s;
    }
    return out + call + u"\n$response\n"_s;
}

}  // namespace snippets::generators
