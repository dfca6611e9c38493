// Go, Java, C#, Rust, Swift, and the raw HTTP/1.1 request.
#include "interchange/curl_export.h"
#include "interchange/snippets/generators.h"
#include "interchange/snippets/literals.h"
#include "interchange/snippets/url_parts.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace snippets::generators {

namespace {

bool named(const QString& name, QStringView other) {
    return name.compare(other, Qt::CaseInsensitive) == 0;
}

// Headers that .NET keeps on the content, not on the request.
bool isDotNetContentHeader(const QString& name) {
    static const QStringList list = {u"allow"_s,
                                     u"content-disposition"_s,
                                     u"content-encoding"_s,
                                     u"content-language"_s,
                                     u"content-length"_s,
                                     u"content-location"_s,
                                     u"content-md5"_s,
                                     u"content-range"_s,
                                     u"content-type"_s,
                                     u"expires"_s,
                                     u"last-modified"_s};
    return list.contains(name.toLower());
}

// javac refuses a string constant over 65535 bytes, and folds "a" + "b" into one: a long
// text is joined at run time from pieces well under that.
QString javaText(const QString& text) {
    constexpr qsizetype kPiece = 8192;
    if (text.size() <= kPiece) return literals::java(text);
    QStringList pieces;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = qMin(kPiece, text.size() - at);
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate()) --n;
        pieces << u"                "_s + literals::java(text.mid(at, n));
        at += n;
    }
    return u"String.join(\"\",\n"_s + pieces.join(u",\n"_s) + u')';
}

}  // namespace

QString go(const SnippetRequest& r) {
    QString out = u"package main\n\nimport (\n"_s;
    if (r.basic) out += u"\t\"encoding/base64\"\n"_s;
    out += u"\t\"fmt\"\n\t\"io\"\n\t\"net/http\"\n"_s;
    if (r.body) out += u"\t\"strings\"\n"_s;
    out += u")\n\nfunc main() {\n"_s;
    if (r.body) out += u"\tbody := strings.NewReader("_s + literals::go(r.bodyText()) + u")\n"_s;
    out += u"\treq, err := http.NewRequest("_s + literals::go(r.method) + u", "_s +
           literals::go(r.url) + (r.body ? u", body)\n"_s : u", nil)\n"_s);
    out += u"\tif err != nil {\n\t\tpanic(err)\n\t}\n"_s;
    for (const auto& [name, value] : r.headers) {
        if (named(name, u"host"))
            out += u"\treq.Host = "_s + literals::go(value) + u'\n';
        else
            out += u"\treq.Header.Set("_s + literals::go(name) + u", "_s + literals::go(value) +
                   u")\n"_s;
    }
    // SetBasicAuth would do, but this spells out the header the program sends.
    if (r.basic)
        out +=
            u"\treq.Header.Set(\"Authorization\", \"Basic \"+base64.StdEncoding.EncodeToString("
            u"[]byte("_s +
            literals::go(basicPair(r)) + u")))\n"_s;
    out +=
        u"\n\tres, err := http.DefaultClient.Do(req)\n\tif err != nil {\n\t\tpanic(err)\n\t}\n"
        u"\tdefer res.Body.Close()\n\tdata, err := io.ReadAll(res.Body)\n"
        u"\tif err != nil {\n\t\tpanic(err)\n\t}\n"
        u"\tfmt.Println(res.Status)\n\tfmt.Println(string(data))\n}\n"_s;
    return out;
}

QString java(const SnippetRequest& r) {
    QString out =
        u"import java.net.URI;\nimport java.net.http.HttpClient;\n"
        u"import java.net.http.HttpRequest;\nimport java.net.http.HttpResponse;\n"_s;
    if (r.basic) out += u"import java.nio.charset.StandardCharsets;\n"_s;
    if (r.basic) out += u"import java.util.Base64;\n"_s;
    out +=
        u"\npublic class Main {\n    public static void main(String[] args) throws Exception {\n"
        u"        HttpRequest request = HttpRequest.newBuilder()\n"
        u"            .uri(URI.create("_s +
        literals::java(r.url) + u"))\n"_s;
    QStringList skipped, nonAscii;
    for (const auto& [name, value] : r.headers) {
        static const QStringList restricted = {u"connection"_s, u"content-length"_s, u"expect"_s,
                                               u"host"_s, u"upgrade"_s};
        if (restricted.contains(name.toLower())) {
            skipped << name;
            continue;
        }
        // It refuses the rest outright; the line shows what the header would be.
        const QString line =
            u".header("_s + literals::java(name) + u", "_s + literals::java(value) + u')';
        if (literals::isAscii(value)) {
            out += u"            "_s + line + u'\n';
        } else {
            nonAscii << u"        // "_s + line;
        }
    }
    if (r.basic)
        out +=
            u"            .header(\"Authorization\", \"Basic \" + "
            u"Base64.getEncoder().encodeToString("_s +
            literals::java(basicPair(r)) + u".getBytes(StandardCharsets.UTF_8)))\n"_s;
    out += u"            .method("_s + literals::java(r.method) + u", "_s +
           (r.body ? u"HttpRequest.BodyPublishers.ofString("_s + javaText(r.bodyText()) + u')'
                   : u"HttpRequest.BodyPublishers.noBody()"_s) +
           u")\n            .build();\n"_s;
    if (!skipped.isEmpty())
        out += u"        // HttpClient sets these itself and refuses them: "_s +
               skipped.join(u", "_s) + u'\n';
    if (!nonAscii.isEmpty())
        out += u"        // HttpClient sends only ASCII in a header value, so it cannot send:\n"_s +
               nonAscii.join(u'\n') + u'\n';
    out +=
        u"        HttpResponse<String> response = HttpClient.newHttpClient()\n"
        u"            .send(request, HttpResponse.BodyHandlers.ofString());\n"
        u"        System.out.println(response.statusCode());\n"
        u"        System.out.println(response.body());\n    }\n}\n"_s;
    return out;
}

QString csharp(const SnippetRequest& r) {
    QString out =
        u"using System.Net.Http;\nusing System.Text;\n\n"
        u"using var client = new HttpClient();\n"
        u"using var request = new HttpRequestMessage(new HttpMethod("_s +
        literals::csharp(r.method) + u"), "_s + literals::csharp(r.url) + u");\n"_s;
    QStringList contentHeaders;
    for (const auto& [name, value] : r.headers) {
        if (isDotNetContentHeader(name)) {
            contentHeaders << u"request.Content.Headers.TryAddWithoutValidation("_s +
                                  literals::csharp(name) + u", "_s + literals::csharp(value) +
                                  u");"_s;
        } else {
            out += u"request.Headers.TryAddWithoutValidation("_s + literals::csharp(name) +
                   u", "_s + literals::csharp(value) + u");\n"_s;
        }
    }
    if (r.basic)
        out +=
            u"request.Headers.TryAddWithoutValidation(\"Authorization\", \"Basic \" + "
            u"System.Convert.ToBase64String(Encoding.UTF8.GetBytes("_s +
            literals::csharp(basicPair(r)) + u")));\n"_s;
    if (r.body) {
        out += u"request.Content = new ByteArrayContent(Encoding.UTF8.GetBytes("_s +
               literals::csharp(r.bodyText()) + u"));\n"_s;
    } else if (!contentHeaders.isEmpty()) {
        out +=
            u"// HttpClient sends content headers only with content: an empty one carries "
            u"them.\nrequest.Content = new ByteArrayContent(System.Array.Empty<byte>());\n"_s;
    }
    for (const QString& line : contentHeaders) out += line + u'\n';
    out +=
        u"\nusing var response = await client.SendAsync(request);\n"
        u"System.Console.WriteLine((int)response.StatusCode);\n"
        u"System.Console.WriteLine(await response.Content.ReadAsStringAsync());\n"_s;
    return out;
}

QString rust(const SnippetRequest& r) {
    static const QStringList standard = {u"GET"_s,  u"POST"_s,    u"PUT"_s,   u"DELETE"_s,
                                         u"HEAD"_s, u"OPTIONS"_s, u"PATCH"_s, u"TRACE"_s};
    QString out =
        u"// Cargo.toml: reqwest = { version = \"0.12\", features = [\"blocking\"] }\n"
        u"fn main() -> Result<(), Box<dyn std::error::Error>> {\n"
        u"    let client = reqwest::blocking::Client::new();\n"
        u"    let response = client\n"_s;
    out += standard.contains(r.method)
               ? u"        .request(reqwest::Method::"_s + r.method + u", "_s +
                     literals::rust(r.url) + u")\n"_s
               : u"        .request(reqwest::Method::from_bytes(b"_s + literals::rust(r.method) +
                     u")?, "_s + literals::rust(r.url) + u")\n"_s;
    for (const auto& [name, value] : r.headers) {
        // A &str header value must be visible ASCII; bytes may be anything but controls.
        const QString v = literals::isAscii(value)
                              ? literals::rust(value)
                              : u"reqwest::header::HeaderValue::from_bytes("_s +
                                    literals::rust(value) + u".as_bytes())?"_s;
        out += u"        .header("_s + literals::rust(name) + u", "_s + v + u")\n"_s;
    }
    if (r.basic)
        out += u"        .basic_auth("_s + literals::rust(r.basic->user) + u", Some("_s +
               literals::rust(r.basic->password) + u"))\n"_s;
    if (r.body) out += u"        .body("_s + literals::rust(r.bodyText()) + u")\n"_s;
    out +=
        u"        .send()?;\n\n    println!(\"{}\", response.status());\n"
        u"    println!(\"{}\", response.text()?);\n    Ok(())\n}\n"_s;
    return out;
}

QString swift(const SnippetRequest& r) {
    QString out = u"import Foundation\n\nvar request = URLRequest(url: URL(string: "_s +
                  literals::swift(r.url) + u")!)\nrequest.httpMethod = "_s +
                  literals::swift(r.method) + u'\n';
    for (const auto& [name, value] : r.headers)
        out += u"request.setValue("_s + literals::swift(value) + u", forHTTPHeaderField: "_s +
               literals::swift(name) + u")\n"_s;
    if (r.basic)
        out += u"let credentials = Data("_s + literals::swift(basicPair(r)) +
               u".utf8).base64EncodedString()\n"
               u"request.setValue(\"Basic \\(credentials)\", forHTTPHeaderField: "
               u"\"Authorization\")\n"_s;
    if (r.body)
        out += u"request.httpBody = Data("_s + literals::swift(r.bodyText()) + u".utf8)\n"_s;
    out +=
        u"\nlet (data, response) = try await URLSession.shared.data(for: request)\n"
        u"print((response as! HTTPURLResponse).statusCode)\n"
        u"print(String(decoding: data, as: UTF8.self))\n"_s;
    return out;
}

QString http(const SnippetRequest& r) {
    const UrlParts url = splitUrl(r.url);
    QString out = r.method + u' ' + url.target + u" HTTP/1.1\n"_s;
    if (!r.hasHeader(u"host")) {
        const QString host = url.host.contains(u':') ? u'[' + url.host + u']' : url.host;
        out += u"Host: "_s + host +
               (url.explicitPort ? u':' + QString::number(url.port) : QString()) + u'\n';
    }
    for (const auto& [name, value] : r.headers) out += name + u": " + value + u'\n';
    if (r.basic) {
        // A placeholder inside base64 could not be seen, so it stays readable.
        out += u"Authorization: Basic "_s +
               (r.basic->password == curl_export::kPasswordPlaceholder
                    ? u"<base64 of "_s + basicPair(r) + u'>'
                    : base64(basicPair(r))) +
               u'\n';
    }
    if (r.body) {
        out += u"Content-Length: "_s + QString::number(r.body->size()) + u"\n\n"_s + r.bodyText();
    } else if (r.sendsEmptyBody()) {
        out += u"Content-Length: 0\n"_s;
    }
    return out;
}

}  // namespace snippets::generators
