// Go, Java, C#, Rust, Swift, and the raw HTTP/1.1 request.
#include "interchange/curl_export.h"
#include "interchange/snippets/generators.h"
#include "interchange/snippets/literals.h"
#include "interchange/snippets/url_parts.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace snippets::generators {

namespace {

// Header names are case-insensitive in HTTP, so "HOST" and "Host" must both match; go() relies on
// this to pick out the Host header.
bool named(const QString& name, QStringView other) {
    return name.compare(other, Qt::CaseInsensitive) == 0;
}

// Headers that .NET keeps on the content, not on the request.
bool isDotNetContentHeader(const QString& name) {
    // The entries are all lower case because the lookup lowers the name before comparing; an entry
    // added with a capital would never match. The list is built once, on the first call.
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
    // Counted in UTF-16 units, while the limit is in bytes of the class file's encoding. One unit
    // takes at most 3 bytes there, so a full piece needs at most 8192 * 3 = 24576 bytes, well
    // below 65535.
    constexpr qsizetype kPiece = 8192;
    // Short text, the empty string included, stays one plain literal, so the loop below runs with
    // at least two pieces to make.
    if (text.size() <= kPiece) return literals::java(text);
    QStringList pieces;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = qMin(kPiece, text.size() - at);
        // A character outside the basic plane takes two units, and a cut between them would leave
        // half of it in each literal. When a piece would end on the first half, that half moves to
        // the next piece. The piece then still has 8191 units, so the loop keeps advancing. The
        // last piece needs no such check, as nothing follows it.
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate()) --n;
        pieces << u"                "_s + literals::java(text.mid(at, n));
        at += n;
    }
    // A text of 10000 units becomes two arguments, of 8192 and 1808 units, joined with an empty
    // separator. A method call is not a constant expression, so javac does not fold the pieces
    // back together. Like a literal, the result can take a ".getBytes(...)" directly after it,
    // which java() makes use of.
    return u"String.join(\"\",\n"_s + pieces.join(u",\n"_s) + u')';
}

}  // namespace

// Builds a complete Go program from top to bottom. Go refuses to compile a file with an unused
// import, so each optional import is guarded by the same condition as the code that uses it;
// change one and the other must follow.
QString go(const SnippetRequest& r) {
    QString out = u"package main\n\nimport (\n"_s;
    if (r.basic) out += u"\t\"encoding/base64\"\n"_s;
    // True when some file part names its own content type. Those parts build their headers by
    // hand, which is what needs net/textproto.
    const bool typedFile = std::any_of(r.parts.begin(), r.parts.end(), [](const auto& p) {
        return p.isFile && !p.contentType.isEmpty();
    });
    // A file as the whole body and a file inside a form are both read with os.ReadFile, so either
    // one pulls in "os".
    const bool readsFile = r.bodyFile || std::any_of(r.parts.begin(), r.parts.end(),
                                                     [](const auto& p) { return p.isFile; });
    // Needed for two different things: bytes.Buffer collects a form, and bytes.NewReader wraps a
    // body file's content.
    if (r.isMultipart || r.bodyFile) out += u"\t\"bytes\"\n"_s;
    out += u"\t\"fmt\"\n\t\"io\"\n"_s;
    if (r.isMultipart) out += u"\t\"mime/multipart\"\n"_s;
    out += u"\t\"net/http\"\n"_s;
    if (typedFile) out += u"\t\"net/textproto\"\n"_s;
    if (readsFile) out += u"\t\"os\"\n"_s;
    if (r.body) out += u"\t\"strings\"\n"_s;
    out += u")\n\nfunc main() {\n"_s;
    // The text, file and multipart cases each declare a Go variable named body, so at most one of
    // the three may be set for the program to compile.
    if (r.body) out += u"\tbody := strings.NewReader("_s + literals::go(r.bodyText()) + u")\n"_s;
    if (r.bodyFile)
        // Read whole, so that the request says its length instead of going in chunks.
        out += u"\tcontent, err := os.ReadFile("_s + literals::go(*r.bodyFile) +
               u")\n\tif err != nil {\n\t\tpanic(err)\n\t}\n\tbody := bytes.NewReader(content)\n"_s;
    if (r.isMultipart) {
        out += u"\tvar body bytes.Buffer\n\tform := multipart.NewWriter(&body)\n"_s;
        for (const SnippetRequest::Part& p : r.parts) {
            if (!p.isFile) {
                out += u"\tif err := form.WriteField("_s + literals::go(p.name) + u", "_s +
                       literals::go(p.value) + u"); err != nil {\n\t\tpanic(err)\n\t}\n"_s;
                continue;
            }
            // Each file part gets its own block in braces. Without it, a second file would declare
            // content and part again in the same scope, which Go rejects.
            out += u"\t{\n\t\tcontent, err := os.ReadFile("_s + literals::go(p.value) +
                   u")\n\t\tif err != nil {\n\t\t\tpanic(err)\n\t\t}\n"_s;
            // CreateFormFile writes the part's headers itself and always labels it
            // application/octet-stream. A part with a content type of its own therefore goes
            // through CreatePart, with both headers spelled out.
            if (p.contentType.isEmpty()) {
                out += u"\t\tpart, err := form.CreateFormFile("_s + literals::go(p.name) + u", "_s +
                       literals::go(fileNameOf(p.value)) + u")\n"_s;
            } else {
                out +=
                    u"\t\theader := make(textproto.MIMEHeader)\n"
                    u"\t\theader.Set(\"Content-Disposition\", "_s +
                    literals::go(dispositionOf(p)) + u")\n\t\theader.Set(\"Content-Type\", "_s +
                    literals::go(p.contentType) +
                    u")\n\t\tpart, err := form.CreatePart(header)\n"_s;
            }
            out +=
                u"\t\tif err != nil {\n\t\t\tpanic(err)\n\t\t}\n"
                u"\t\tif _, err := part.Write(content); err != nil {\n\t\t\tpanic(err)\n\t\t}\n\t}\n"_s;
        }
        // Close writes the final boundary, so it has to come before the request is made:
        // NewRequest takes the body's length from the buffer as it stands at that moment.
        out += u"\tif err := form.Close(); err != nil {\n\t\tpanic(err)\n\t}\n"_s;
    }
    // The buffer is passed by address because its Read method belongs to the pointer; the two
    // NewReader calls already return pointers. If err exists from reading a body file, ":=" is
    // still allowed here, since req is new.
    out += u"\treq, err := http.NewRequest("_s + literals::go(r.method) + u", "_s +
           literals::go(r.url) +
           (r.isMultipart          ? u", &body)\n"_s
            : r.body || r.bodyFile ? u", body)\n"_s
                                   : u", nil)\n"_s);
    out += u"\tif err != nil {\n\t\tpanic(err)\n\t}\n"_s;
    // The writer picks a random boundary when the program runs, so this value has to come from the
    // writer and cannot be written into the snippet.
    if (r.isMultipart) out += u"\treq.Header.Set(\"Content-Type\", form.FormDataContentType())\n"_s;
    for (const auto& [name, value] : r.headers) {
        // Go's client takes the host from req.Host and ignores a Host entry in req.Header, so
        // setting it like the others would have no effect.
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

// Builds one Java class. Statements that prepare a multipart form come first, because the request
// itself is a single chain of builder calls with no room for them. Headers that HttpClient would
// refuse are gathered on the way and listed in comments after the chain.
QString java(const SnippetRequest& r) {
    QString out =
        u"import java.net.URI;\nimport java.net.http.HttpClient;\n"
        u"import java.net.http.HttpRequest;\nimport java.net.http.HttpResponse;\n"_s;
    // Needed for Basic credentials alone: the multipart code below spells out
    // java.nio.charset.StandardCharsets in full, so it compiles without this import.
    if (r.basic) out += u"import java.nio.charset.StandardCharsets;\n"_s;
    if (r.basic) out += u"import java.util.Base64;\n"_s;
    // "throws Exception" covers the checked exceptions of reading files and of send, so the
    // snippet needs no try blocks.
    out +=
        u"\npublic class Main {\n    public static void main(String[] args) throws Exception {\n"_s;
    if (r.isMultipart) {
        // HttpClient has no forms: the body is written out part by part.
        out +=
            u"        String boundary = java.util.UUID.randomUUID().toString();\n"
            u"        java.io.ByteArrayOutputStream form = new java.io.ByteArrayOutputStream();\n"_s;
        for (const SnippetRequest::Part& p : r.parts) {
            // The part's header block. Each header line ends in CRLF, and one more CRLF makes the
            // blank line that separates headers from content; without it the content would be read
            // as further headers.
            QString head = u"Content-Disposition: "_s + dispositionOf(p) + u"\r\n"_s;
            if (!p.contentType.isEmpty()) head += u"Content-Type: "_s + p.contentType + u"\r\n"_s;
            head += u"\r\n"_s;
            // The boundary is known only when the Java program runs, so the generated code joins
            // it to the literal header text. The parentheses make getBytes apply to the whole
            // joined string.
            out += u"        form.write((\"--\" + boundary + \"\\r\\n\" + "_s +
                   literals::java(head) +
                   u").getBytes(java.nio.charset.StandardCharsets.UTF_8));\n"_s;
            // File bytes are copied unchanged, while a text value is encoded as UTF-8. The value
            // goes through javaText because it may be too long for a single constant.
            out +=
                p.isFile
                    ? u"        form.write(java.nio.file.Files.readAllBytes(java.nio.file.Path.of("_s +
                          literals::java(p.value) + u")));\n"_s
                    : u"        form.write("_s + javaText(p.value) +
                          u".getBytes(java.nio.charset.StandardCharsets.UTF_8));\n"_s;
            // This line break belongs to the boundary that follows, not to the content, so it is
            // written after every part, even when a file already ends in a newline.
            out +=
                u"        form.write(\"\\r\\n\".getBytes(java.nio.charset.StandardCharsets.UTF_8));\n"_s;
        }
        // The two extra dashes after the boundary mark the end of the form.
        out +=
            u"        form.write((\"--\" + boundary + \"--\\r\\n\")"
            u".getBytes(java.nio.charset.StandardCharsets.UTF_8));\n"_s;
    }
    out +=
        u"        HttpRequest request = HttpRequest.newBuilder()\n"
        u"            .uri(URI.create("_s +
        literals::java(r.url) + u"))\n"_s;
    if (r.isMultipart)
        out +=
            u"            .header(\"Content-Type\", \"multipart/form-data; boundary=\" + boundary)\n"_s;
    // Both lists are held back until the builder chain is finished, and then written out as
    // comments.
    QStringList skipped, nonAscii;
    for (const auto& [name, value] : r.headers) {
        // The builder throws on these names, which would stop the snippet before it sent anything.
        // They are in lower case to match the lowered name in the lookup.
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
    // The method call needs a publisher even for a request without a body, hence noBody() at the
    // end of the choice. A GET with no body thus gives .method("GET",
    // HttpRequest.BodyPublishers.noBody()).
    out += u"            .method("_s + literals::java(r.method) + u", "_s +
           (r.body       ? u"HttpRequest.BodyPublishers.ofString("_s + javaText(r.bodyText()) + u')'
            : r.bodyFile ? u"HttpRequest.BodyPublishers.ofFile(java.nio.file.Path.of("_s +
                               literals::java(*r.bodyFile) + u"))"_s
            : r.isMultipart ? u"HttpRequest.BodyPublishers.ofByteArray(form.toByteArray())"_s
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

// Builds a C# program of top-level statements. The order matters: request headers first, then the
// content, then the headers that live on the content, since those need request.Content to exist.
QString csharp(const SnippetRequest& r) {
    QString out =
        u"using System.Net.Http;\nusing System.Text;\n\n"
        u"using var client = new HttpClient();\n"
        u"using var request = new HttpRequestMessage(new HttpMethod("_s +
        literals::csharp(r.method) + u"), "_s + literals::csharp(r.url) + u");\n"_s;
    // Finished lines wait here until a content has been assigned. For example, Content-Type on a
    // request with a text body is written after the ByteArrayContent line, while Accept is written
    // at once.
    QStringList contentHeaders;
    for (const auto& [name, value] : r.headers) {
        if (isDotNetContentHeader(name)) {
            contentHeaders << u"request.Content.Headers.TryAddWithoutValidation("_s +
                                  literals::csharp(name) + u", "_s + literals::csharp(value) +
                                  u");"_s;
        } else {
            // Added without validation so that a value .NET's own parser would reject is still
            // sent as the user wrote it.
            out += u"request.Headers.TryAddWithoutValidation("_s + literals::csharp(name) +
                   u", "_s + literals::csharp(value) + u");\n"_s;
        }
    }
    if (r.basic)
        out +=
            u"request.Headers.TryAddWithoutValidation(\"Authorization\", \"Basic \" + "
            u"System.Convert.ToBase64String(Encoding.UTF8.GetBytes("_s +
            literals::csharp(basicPair(r)) + u")));\n"_s;
    // StringContent would add a text/plain Content-Type of its own. ByteArrayContent adds none, so
    // the type sent is the one among the request's headers, if there is one.
    if (r.body) {
        out += u"request.Content = new ByteArrayContent(Encoding.UTF8.GetBytes("_s +
               literals::csharp(r.bodyText()) + u"));\n"_s;
    } else if (r.bodyFile) {
        // The file stream is handed to the content, and the "using" on the request disposes of
        // both at the end of the program.
        out += u"request.Content = new StreamContent(System.IO.File.OpenRead("_s +
               literals::csharp(*r.bodyFile) + u"));\n"_s;
    } else if (r.isMultipart) {
        out += u"var form = new MultipartFormDataContent();\n"_s;
        // Top-level variables share one scope, so every file part needs a name of its own: the
        // first is file1, the next file2. Text parts do not use up a number.
        int files = 0;
        for (const SnippetRequest::Part& p : r.parts) {
            if (!p.isFile) {
                out += u"form.Add(new StringContent("_s + literals::csharp(p.value) + u"), "_s +
                       literals::csharp(p.name) + u");\n"_s;
                continue;
            }
            const QString var = u"file"_s + QString::number(++files);
            out += u"var "_s + var + u" = new ByteArrayContent(System.IO.File.ReadAllBytes("_s +
                   literals::csharp(p.value) + u"));\n"_s;
            if (!p.contentType.isEmpty())
                out +=
                    var +
                    u".Headers.ContentType = System.Net.Http.Headers.MediaTypeHeaderValue.Parse("_s +
                    literals::csharp(p.contentType) + u");\n"_s;
            // The third argument is the file name, which makes the server see an uploaded file and
            // not a plain field.
            out += u"form.Add("_s + var + u", "_s + literals::csharp(p.name) + u", "_s +
                   literals::csharp(fileNameOf(p.value)) + u");\n"_s;
        }
        out += u"request.Content = form;\n"_s;
    } else if (!contentHeaders.isEmpty()) {
        // With neither a body nor content headers, request.Content stays null and nothing is
        // written for it. With headers but no body, the lines below would fail on that null, hence
        // the empty content.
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

// Builds a Rust program around one chain of calls on the blocking client. Steps that can fail end
// in "?", which main passes on as its boxed error.
QString rust(const SnippetRequest& r) {
    // Methods written as constants of reqwest::Method. The comparison is case-sensitive, as HTTP
    // methods are, so "get" is not taken for GET.
    static const QStringList standard = {u"GET"_s,  u"POST"_s,    u"PUT"_s,   u"DELETE"_s,
                                         u"HEAD"_s, u"OPTIONS"_s, u"PATCH"_s, u"TRACE"_s};
    // The multipart module exists only when that crate feature is switched on, so the dependency
    // line changes with the body.
    QString out =
        (r.isMultipart
             ? u"// Cargo.toml: reqwest = { version = \"0.12\", features = [\"blocking\", \"multipart\"] }\n"_s
             : u"// Cargo.toml: reqwest = { version = \"0.12\", features = [\"blocking\"] }\n"_s) +
        u""
        u"fn main() -> Result<(), Box<dyn std::error::Error>> {\n"
        u"    let client = reqwest::blocking::Client::new();\n"
        u"    let response = client\n"_s;
    // Any method outside the list, such as PROPFIND, is parsed from a byte string when the program
    // runs. That can fail, which is why this form carries a "?" and the constant does not.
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
    // reqwest joins and encodes the credentials itself, so user and password go in separately
    // here, unlike in the other generators. The password argument is an Option, hence Some(...).
    if (r.basic)
        out += u"        .basic_auth("_s + literals::rust(r.basic->user) + u", Some("_s +
               literals::rust(r.basic->password) + u"))\n"_s;
    if (r.body) out += u"        .body("_s + literals::rust(r.bodyText()) + u")\n"_s;
    if (r.bodyFile)
        out += u"        .body(std::fs::File::open("_s + literals::rust(*r.bodyFile) + u")?)\n"_s;
    if (r.isMultipart) {
        // The form is built inside the argument of .multipart(, so every part below is a call
        // chained on Form::new(), and the bracket is closed after the loop. reqwest chooses the
        // boundary and sets the Content-Type from it.
        out += u"        .multipart(\n            reqwest::blocking::multipart::Form::new()\n"_s;
        for (const SnippetRequest::Part& p : r.parts) {
            if (!p.isFile) {
                out += u"                .text("_s + literals::rust(p.name) + u", "_s +
                       literals::rust(p.value) + u")\n"_s;
                continue;
            }
            // Part::bytes carries no file name, so it is added explicitly. The mime_str call
            // parses the type and may fail, so it is written only when there is one and ends in
            // "?".
            out += u"                .part("_s + literals::rust(p.name) +
                   u", reqwest::blocking::multipart::Part::bytes(std::fs::read("_s +
                   literals::rust(p.value) + u")?).file_name("_s +
                   literals::rust(fileNameOf(p.value)) + u')' +
                   (p.contentType.isEmpty()
                        ? QString()
                        : u".mime_str("_s + literals::rust(p.contentType) + u")?"_s) +
                   u")\n"_s;
        }
        out += u"        )\n"_s;
    }
    // The status is printed before the text because text() consumes the response; the other way
    // round would not compile.
    out +=
        u"        .send()?;\n\n    println!(\"{}\", response.status());\n"
        u"    println!(\"{}\", response.text()?);\n    Ok(())\n}\n"_s;
    return out;
}

// Builds a Swift script with top-level code. The request is a "var" because URLRequest is a value
// type and each later line changes it in place.
QString swift(const SnippetRequest& r) {
    QString out = u"import Foundation\n\nvar request = URLRequest(url: URL(string: "_s +
                  literals::swift(r.url) + u")!)\nrequest.httpMethod = "_s +
                  literals::swift(r.method) + u'\n';
    // Swift takes the value first and the name second, the reverse of the other languages here.
    for (const auto& [name, value] : r.headers)
        out += u"request.setValue("_s + literals::swift(value) + u", forHTTPHeaderField: "_s +
               literals::swift(name) + u")\n"_s;
    // Two steps: the pair is encoded into a constant, which is then put into the header. The
    // doubled backslash leaves \(credentials) in the output, where Swift fills in the constant.
    if (r.basic)
        out += u"let credentials = Data("_s + literals::swift(basicPair(r)) +
               u".utf8).base64EncodedString()\n"
               u"request.setValue(\"Basic \\(credentials)\", forHTTPHeaderField: "
               u"\"Authorization\")\n"_s;
    // Data made from the .utf8 view is not optional, so no unwrapping is needed.
    if (r.body)
        out += u"request.httpBody = Data("_s + literals::swift(r.bodyText()) + u".utf8)\n"_s;
    if (r.bodyFile)
        out += u"request.httpBody = try Data(contentsOf: URL(fileURLWithPath: "_s +
               literals::swift(*r.bodyFile) + u"))\n"_s;
    if (r.isMultipart) {
        // URLSession has no forms: the body is written out part by part.
        out += u"let boundary = UUID().uuidString\nvar form = Data()\n"_s;
        for (const SnippetRequest::Part& p : r.parts) {
            // Same layout as in java(): header lines ending in CRLF, then a blank line before the
            // content.
            QString head = u"Content-Disposition: "_s + dispositionOf(p) + u"\r\n"_s;
            if (!p.contentType.isEmpty()) head += u"Content-Type: "_s + p.contentType + u"\r\n"_s;
            head += u"\r\n"_s;
            // The inner parentheses join the boundary line and the headers first, so that .utf8 is
            // taken from the whole string.
            out += u"form.append(Data((\"--\\(boundary)\\r\\n\" + "_s + literals::swift(head) +
                   u").utf8))\n"_s;
            out += p.isFile ? u"form.append(try Data(contentsOf: URL(fileURLWithPath: "_s +
                                  literals::swift(p.value) + u")))\n"_s
                            : u"form.append(Data("_s + literals::swift(p.value) + u".utf8))\n"_s;
            out += u"form.append(Data(\"\\r\\n\".utf8))\n"_s;
        }
        // Data is a value type: httpBody receives the form as it is at this point, so the
        // assignment has to come after the closing boundary has been appended.
        out +=
            u"form.append(Data(\"--\\(boundary)--\\r\\n\".utf8))\n"
            u"request.setValue(\"multipart/form-data; boundary=\\(boundary)\", "
            u"forHTTPHeaderField: \"Content-Type\")\nrequest.httpBody = form\n"_s;
    }
    // The cast to HTTPURLResponse is needed because the plain URLResponse has no status code.
    out +=
        u"\nlet (data, response) = try await URLSession.shared.data(for: request)\n"
        u"print((response as! HTTPURLResponse).statusCode)\n"
        u"print(String(decoding: data, as: UTF8.self))\n"_s;
    return out;
}

// Writes the request as readable text and not as a program. Files are never opened: their content
// and size appear as descriptions in angle brackets.
QString http(const SnippetRequest& r) {
    const UrlParts url = splitUrl(r.url);
    QString out = r.method + u' ' + url.target + u" HTTP/1.1\n"_s;
    // A Host header given by the user replaces the one derived from the URL, so the text does not
    // show two.
    if (!r.hasHeader(u"host")) {
        // A colon inside the host means an IPv6 address, which needs brackets to keep it apart
        // from the port: host ::1 with explicit port 8080 gives [::1]:8080. A port that was not
        // written in the URL is left out.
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
        // The length is the size of r.body itself, not of the text shown. The first line break
        // ends this header and the second makes the blank line before the body.
        out += u"Content-Length: "_s + QString::number(r.body->size()) + u"\n\n"_s + r.bodyText();
    } else if (r.bodyFile) {
        out += u"Content-Length: <the size of "_s + *r.bodyFile + u">\n\n<the content of "_s +
               *r.bodyFile + u'>';
    } else if (r.isMultipart) {
        // A fixed boundary gives the same text each time for the same request. The body is put
        // together before its headers are written, because Content-Length needs its finished size.
        const QString boundary = u"------------------------brindlewick"_s;
        QString body;
        // Turns false at the first file part and stays so, since a description standing in for the
        // file's content says nothing about the real length.
        bool sized = true;
        for (const SnippetRequest::Part& p : r.parts) {
            body +=
                u"--"_s + boundary + u"\r\nContent-Disposition: "_s + dispositionOf(p) + u"\r\n"_s;
            if (!p.contentType.isEmpty()) body += u"Content-Type: "_s + p.contentType + u"\r\n"_s;
            body += u"\r\n"_s + (p.isFile ? u"<the content of "_s + p.value + u'>' : p.value) +
                    u"\r\n"_s;
            sized = sized && !p.isFile;
        }
        body += u"--"_s + boundary + u"--\r\n"_s;
        // The size is taken after encoding to UTF-8, because Content-Length counts bytes: "é" is
        // one QChar but adds 2.
        out += u"Content-Type: multipart/form-data; boundary="_s + boundary + u'\n' +
               u"Content-Length: "_s +
               (sized ? QString::number(body.toUtf8().size()) : u"<the size of the body below>"_s) +
               u"\n\n"_s + body;
    } else if (r.sendsEmptyBody()) {
        out += u"Content-Length: 0\n"_s;
    }
    return out;
}

}  // namespace snippets::generators
