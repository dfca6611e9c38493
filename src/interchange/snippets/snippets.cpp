/*
 * Lists the available languages and turns a request into code for the chosen one. A single table
 * pairs each language with its name, and the list and both lookups read from it. Generation first
 * builds the shared SnippetRequest, then hands it to the matching generator. The helpers at the
 * end hold the rules for credentials, large bodies and form parts that generators share.
 */
#include "interchange/snippets/snippets.h"

#include "interchange/curl_export.h"
#include "interchange/snippets/generators.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace snippets {

namespace {

struct Entry {
    Language language;
    QString name;
};

// Built on the first call and kept, so references to it stay valid. Changing a name here makes
// fromName reject the old one.
const QList<Entry>& entries() {
    static const QList<Entry> list = {
        {Language::curl, u"cURL"_s},
        {Language::curlWindowsCmd, u"cURL (Windows cmd)"_s},
        {Language::curlPowerShell, u"cURL (PowerShell)"_s},
        {Language::httpie, u"HTTPie"_s},
        {Language::wget, u"wget"_s},
        {Language::pythonRequests, u"Python (requests)"_s},
        {Language::pythonHttpClient, u"Python (http.client)"_s},
        {Language::javascriptFetch, u"JavaScript (fetch)"_s},
        {Language::nodeFetch, u"Node.js (fetch)"_s},
        {Language::goNetHttp, u"Go (net/http)"_s},
        {Language::javaHttpClient, u"Java (HttpClient)"_s},
        {Language::csharpHttpClient, u"C# (HttpClient)"_s},
        {Language::phpCurl, u"PHP (curl)"_s},
        {Language::rubyNetHttp, u"Ruby (Net::HTTP)"_s},
        {Language::rustReqwest, u"Rust (reqwest)"_s},
        {Language::swiftUrlSession, u"Swift (URLSession)"_s},
        {Language::powerShellInvokeRestMethod, u"PowerShell (Invoke-RestMethod)"_s},
        {Language::http, u"HTTP"_s},
    };
    return list;
}

}  // namespace

const QList<Language>& languages() {
    static const QList<Language> list = [] {
        QList<Language> out;
        for (const Entry& e : entries()) out.append(e.language);
        return out;
    }();
    return list;
}

// Gives an empty string for a value that has no row in the table.
QString name(Language language) {
    for (const Entry& e : entries())
        if (e.language == language) return e.name;
    return {};
}

// The match is exact and case-sensitive: "cURL" is found, "curl" gives nullopt.
std::optional<Language> fromName(const QString& name) {
    for (const Entry& e : entries())
        if (e.name == name) return e.language;
    return std::nullopt;
}

QString generate(Language language, const RequestModel& request, bool includeSecrets) {
    const SnippetRequest r = snippet_request::build(request, includeSecrets);
    namespace g = generators;
    // The copied command for a body of text; forms and files are written from their parts.
    if (language == Language::curl && !r.isMultipart && !r.bodyFile)
        return curl_export::command(request, includeSecrets);
    // There is no default case, so a compiler can warn when a new enumerator is not handled here.
    switch (language) {
        // Reached only for a multipart or file body, since other cURL requests have returned
        // above.
        case Language::curl:
            return g::curlPosix(r);
        case Language::curlWindowsCmd:
            return g::curlWindowsCmd(r);
        case Language::curlPowerShell:
            return g::curlPowerShell(r);
        case Language::httpie:
            return g::httpie(r);
        case Language::wget:
            return g::wget(r);
        case Language::pythonRequests:
            return g::pythonRequests(r);
        case Language::pythonHttpClient:
            return g::pythonHttpClient(r);
        case Language::javascriptFetch:
            return g::javascriptFetch(r);
        case Language::nodeFetch:
            return g::nodeFetch(r);
        case Language::goNetHttp:
            return g::go(r);
        case Language::javaHttpClient:
            return g::java(r);
        case Language::csharpHttpClient:
            return g::csharp(r);
        case Language::phpCurl:
            return g::php(r);
        case Language::rubyNetHttp:
            return g::ruby(r);
        case Language::rustReqwest:
            return g::rust(r);
        case Language::swiftUrlSession:
            return g::swift(r);
        case Language::powerShellInvokeRestMethod:
            return g::powerShell(r);
        case Language::http:
            return g::http(r);
    }
    return {};
}

namespace generators {

// Plain "user:password", not yet encoded. The first colon ends the user name when the pair is read
// back, so httpie() writes the header itself when the user contains one.
QString basicPair(const SnippetRequest& r) {
    return r.basic ? r.basic->user + u':' + r.basic->password : QString();
}

// Encodes the UTF-8 bytes of the text: "é" is C3 A9 and gives "w6k=".
QString base64(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// A NUL would end a command-line argument early, so even a short body with one is piped or put in
// a file. A body of exactly kLargestArgument bytes still goes as an argument.
bool needsPipe(const QByteArray& body) {
    return body.size() > kLargestArgument || body.contains('\0');
}

QString fileNameOf(const QString& path) {
    // Either separator counts, whichever comes last: "C:\a/b.txt" gives "b.txt". With neither,
    // both searches return -1 and mid(0) keeps the whole path.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

// For a file part "doc" at "/tmp/a.pdf" this gives form-data; name="doc"; filename="a.pdf", so the
// local directory is not sent.
QString dispositionOf(const SnippetRequest::Part& part) {
    QString out = u"form-data; name=\""_s + part.name + u'"';
    if (part.isFile) out += u"; filename=\""_s + fileNameOf(part.value) + u'"';
    return out;
}

}  // namespace generators

}  // namespace snippets
