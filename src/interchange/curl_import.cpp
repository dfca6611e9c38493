/*
 * Turns a pasted curl command into a request of this program, with a list of notes on whatever
 * could not be taken over as curl would do it. Reading runs in two stages that share one State:
 * parse splits the text into words, looks each option up in a table and lets the apply functions
 * record it, and then builds the request from the finished State. Building has to wait for the
 * last word, because the method, body and credentials depend on options that may come in any
 * order. Files named in the command are recorded or noted, not opened.
 */
#include "interchange/curl_import.h"

#include "models/proxy_settings.h"

#include "interchange/shell_words.h"
#include "models/form_encoding.h"
#include "models/http_method.h"
#include "models/request_body.h"
#include "services/curl_driver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace Qt::StringLiterals;

namespace curl_import {

namespace {

// What an option does to the State, so that spellings with the same result share one case: --data
// and --data-ascii are both `data`. applyOption switches over this type without a default, so a
// new enumerator needs its own case there, or the option is dropped without a note.
enum class Effect {
    method,
    header,
    data,        // -d, --data, --data-ascii: "@file" reads a file
    dataBinary,  // "@file" reads a file
    dataRaw,     // never a file
    dataUrlencode,
    form,        // -F: "name=text", "name=@file", "name=<file", with ";type=" and others
    formString,  // --form-string: "name=text", taken as it is
    json,
    user,
    get,
    head,
    userAgent,
    referer,
    cookie,
    url,
    globoff,
    next,
    pathAsIs,
    http10,
    http11,
    http2,
    http2Prior,
    proxy,
    proxyUser,
    digest,
    ntlm,
    awsSigV4,
    cert,
    certType,
    key,
    pass,
    noProxy,
    noEffect,    // accepted; the program behaves so anyway, or it only concerns output
    notCarried,  // understood, but the request cannot hold it
};

// One row of the option table. `shortName` is 0 where there is no one-letter form. `takesValue`
// must match curl: if it is wrong, the option's value is read as a URL, or the word after a switch
// is swallowed as its value.
struct Option {
    const char* longName;
    char shortName;
    bool takesValue;
    Effect effect;
    const char* why = nullptr;  // for noEffect and notCarried
};

// These reasons are printed in parentheses after the option in a note, so they are written as
// phrases, without a capital or a full stop.
constexpr char kOutput[] = "only concerns curl's output";
constexpr char kAlways[] = "this program always does so";
constexpr char kTransport[] = "a connection setting this program does not take per request";
constexpr char kNoFiles[] = "files are not read on import";

// Long names without the leading "--". Options not listed here are reported as unknown.
const Option kOptions[] = {
    {"request", 'X', true, Effect::method},
    {"header", 'H', true, Effect::header},
    {"data", 'd', true, Effect::data},
    {"data-ascii", 0, true, Effect::data},
    {"data-binary", 0, true, Effect::dataBinary},
    {"data-raw", 0, true, Effect::dataRaw},
    {"data-urlencode", 0, true, Effect::dataUrlencode},
    {"form", 'F', true, Effect::form},
    {"form-string", 0, true, Effect::formString},
    {"json", 0, true, Effect::json},
    {"user", 'u', true, Effect::user},
    {"get", 'G', false, Effect::get},
    {"head", 'I', false, Effect::head},
    {"user-agent", 'A', true, Effect::userAgent},
    {"referer", 'e', true, Effect::referer},
    {"cookie", 'b', true, Effect::cookie},
    {"url", 0, true, Effect::url},
    // Accepted without effect on the request.
    {"location", 'L', false, Effect::noEffect, kAlways},
    {"location-trusted", 0, false, Effect::noEffect, kAlways},
    {"compressed", 0, false, Effect::noEffect, kAlways},
    {"insecure", 'k', false, Effect::notCarried,
     "certificates are still verified; to skip them, switch off \"Verify TLS certificates\" "
     "on the request's Settings page"},
    {"silent", 's', false, Effect::noEffect, kOutput},
    {"show-error", 'S', false, Effect::noEffect, kOutput},
    {"verbose", 'v', false, Effect::noEffect, kOutput},
    {"output", 'o', true, Effect::noEffect, kOutput},
    {"remote-name", 'O', false, Effect::noEffect, kOutput},
    {"include", 'i', false, Effect::noEffect, kOutput},
    {"progress-bar", '#', false, Effect::noEffect, kOutput},
    {"no-progress-meter", 0, false, Effect::noEffect, kOutput},
    {"no-buffer", 'N', false, Effect::noEffect, kOutput},
    {"fail", 'f', false, Effect::noEffect, kOutput},
    {"fail-with-body", 0, false, Effect::noEffect, kOutput},
    {"write-out", 'w', true, Effect::noEffect, kOutput},
    {"dump-header", 'D', true, Effect::noEffect, kOutput},
    {"trace", 0, true, Effect::noEffect, kOutput},
    {"trace-ascii", 0, true, Effect::noEffect, kOutput},
    {"stderr", 0, true, Effect::noEffect, kOutput},
    {"globoff", 'g', false, Effect::globoff},
    {"path-as-is", 0, false, Effect::pathAsIs},
    {"http1.0", '0', false, Effect::http10},
    {"http1.1", 0, false, Effect::http11},
    {"http2", 0, false, Effect::http2},
    {"http2-prior-knowledge", 0, false, Effect::http2Prior},
    {"http3", 0, false, Effect::notCarried, kTransport},
    {"ipv4", '4', false, Effect::noEffect, kTransport},
    {"ipv6", '6', false, Effect::noEffect, kTransport},
    {"max-time", 'm', true, Effect::noEffect, kTransport},
    {"connect-timeout", 0, true, Effect::noEffect, kTransport},
    {"max-redirs", 0, true, Effect::noEffect, kTransport},
    {"retry", 0, true, Effect::noEffect, kTransport},
    {"retry-delay", 0, true, Effect::noEffect, kTransport},
    {"retry-max-time", 0, true, Effect::noEffect, kTransport},
    {"keepalive-time", 0, true, Effect::noEffect, kTransport},
    {"tcp-nodelay", 0, false, Effect::noEffect, kTransport},
    {"cookie-jar", 'c', true, Effect::noEffect, kOutput},
    {"basic", 0, false, Effect::noEffect, "Basic is what -u gives here"},
    {"disable", 'q', false, Effect::noEffect, kNoFiles},
    // Understood, not carried.
    {"upload-file", 'T', true, Effect::notCarried, kNoFiles},
    {"proxy", 'x', true, Effect::proxy},
    {"proxy-user", 'U', true, Effect::proxyUser},
    {"noproxy", 0, true, Effect::noProxy},
    {"cacert", 0, true, Effect::notCarried, kTransport},
    {"capath", 0, true, Effect::notCarried, kTransport},
    {"cert", 'E', true, Effect::cert},
    {"cert-type", 0, true, Effect::certType},
    {"key", 0, true, Effect::key},
    {"key-type", 0, true, Effect::notCarried, kTransport},
    {"pass", 0, true, Effect::pass},
    {"ciphers", 0, true, Effect::notCarried, kTransport},
    {"tlsv1", '1', false, Effect::notCarried, kTransport},
    {"tlsv1.2", 0, false, Effect::notCarried, kTransport},
    {"tlsv1.3", 0, false, Effect::notCarried, kTransport},
    {"resolve", 0, true, Effect::notCarried, kTransport},
    {"connect-to", 0, true, Effect::notCarried, kTransport},
    {"interface", 0, true, Effect::notCarried, kTransport},
    {"local-port", 0, true, Effect::notCarried, kTransport},
    {"dns-servers", 0, true, Effect::notCarried, kTransport},
    {"unix-socket", 0, true, Effect::notCarried, kTransport},
    {"abstract-unix-socket", 0, true, Effect::notCarried, kTransport},
    {"limit-rate", 0, true, Effect::notCarried, kTransport},
    {"speed-limit", 'Y', true, Effect::notCarried, kTransport},
    {"speed-time", 'y', true, Effect::notCarried, kTransport},
    {"proto", 0, true, Effect::notCarried, kTransport},
    {"proto-redir", 0, true, Effect::notCarried, kTransport},
    {"digest", 0, false, Effect::digest},
    {"ntlm", 0, false, Effect::ntlm},
    {"negotiate", 0, false, Effect::notCarried, "only Basic authentication is supported"},
    {"anyauth", 0, false, Effect::notCarried, "only Basic authentication is supported"},
    {"oauth2-bearer", 0, true, Effect::notCarried, "add an Authorization header instead"},
    {"aws-sigv4", 0, true, Effect::awsSigV4},
    {"range", 'r', true, Effect::notCarried, "add a Range header instead"},
    {"time-cond", 'z', true, Effect::notCarried, kNoFiles},
    {"continue-at", 'C', true, Effect::notCarried, kNoFiles},
    {"config", 'K', true, Effect::notCarried, kNoFiles},
    {"netrc", 'n', false, Effect::notCarried, kNoFiles},
    {"netrc-file", 0, true, Effect::notCarried, kNoFiles},
    {"netrc-optional", 0, false, Effect::notCarried, kNoFiles},
    {"junk-session-cookies", 'j', false, Effect::notCarried, kNoFiles},
    {"url-query", 0, true, Effect::notCarried, "add the pair to the URL instead"},
    {"request-target", 0, true, Effect::notCarried, "the target is the URL's path"},
    {"variable", 0, true, Effect::notCarried, "curl variables are not supported"},
    {"expect100-timeout", 0, true, Effect::notCarried, kTransport},
    {"raw", 0, false, Effect::notCarried, kTransport},
    {"tr-encoding", 0, false, Effect::notCarried, kTransport},
    {"parallel", 'Z', false, Effect::noEffect, kOutput},
    {"next", ':', false, Effect::next},
};

// Matches the whole name, without the leading "--" and without any "=value"; the caller cuts both
// off first. Null means that the table has no such row, and the caller then tries the "no-" form
// before it reports the option as unknown.
const Option* findLong(QByteArrayView name) {
    for (const Option& o : kOptions)
        if (name == QByteArrayView(o.longName)) return &o;
    return nullptr;
}

// Case counts: 'x' finds the proxy row and 'X' the method row.
const Option* findShort(char c) {
    for (const Option& o : kOptions)
        if (o.shortName == c) return &o;
    return nullptr;
}

// Bytes that are not valid UTF-8 come out as U+FFFD without a sign of it, so where the loss must
// be reported isValidUtf8 is asked about the bytes beforehand.
QString text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

// Shown in notes: an argument cut short, so a 1 MB body does not become a 1 MB notice.
QString shown(const QByteArray& bytes) {
    QString t = text(bytes);
    // A text of 61 characters becomes its first 57 and an ellipsis; one of 60 stays whole. Line
    // breaks are escaped after the cut, so that no escape is cut in half, which can make the
    // result a little longer than 60.
    if (t.size() > 60) t = t.left(57) + u"…"_s;
    t.replace(u'\n', u"\\n"_s).replace(u'\r', u"\\r"_s);
    return t;
}

bool isValidUtf8(const QByteArray& bytes) {
    // A round trip through QString changes invalid sequences (to U+FFFD).
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Kept as bytes until the request is built, since the test for broken UTF-8 is no longer possible
// on a converted string.
struct Header {
    QByteArray name;
    QByteArray value;
};

// A body file named by -d, --data-binary or --json "@file": referenced, never read here.
struct DataFile {
    QByteArray path;
    // Remembered because -d drops line breaks from a file and --data-binary does not, which
    // decides whether a note is due once the file becomes the body.
    Effect effect;
    QString spelled;
};

// Everything the options say, gathered before anything is decided. Optional members keep "not
// given" apart from "given as empty": -x "" means no proxy at all, while a missing -x leaves the
// choice to the settings. Giving an option twice overwrites a single value and adds to a list.
struct State {
    QList<QByteArray> urls;
    QList<DataFile> dataFiles;
    MultipartParts parts;  // of -F and --form-string, in order
    bool form = false;
    std::optional<QByteArray> method;
    QList<Header> headers;
    QList<QByteArray> removedHeaders;
    bool hasData = false;
    bool dataFromFile = false;  // given, but not read: the method is still curl's choice
    bool json = false;
    QByteArray data;
    bool get = false;
    bool head = false;
    std::optional<QByteArray> user;
    QList<QByteArray> cookies;
    QStringList notes;
    std::optional<QByteArray> input;  // what a pipe feeds to curl's "@-"
    bool globoff = false;
    bool pathAsIs = false;
    // Setting this clears `http2` and the reverse, so at most one of the two is in force and the
    // order of the options decides which.
    std::optional<QString> httpVersion;  // a version curl is told to use, as the request holds it
    bool http2 = false;
    bool next = false;  // a --next was met: what follows is another request
    std::optional<QByteArray> proxy;
    std::optional<QByteArray> proxyUser;
    std::optional<QByteArray> noProxy;
    std::optional<QString> authType;  // what -u gives: "Basic Auth" unless told otherwise
    std::optional<QByteArray> awsSigV4;
    std::optional<QByteArray> cert;
    std::optional<QByteArray> certType;
    std::optional<QByteArray> key;
    std::optional<QByteArray> pass;

    // Joins the pieces of a body as curl does: "-d a=1 -d b=2" gives "a=1&b=2", while pieces of
    // --json follow each other directly, so that one document can be split over several options.
    // `hasData` is set for an empty piece too, which is why -d '' still makes a POST.
    void addData(const QByteArray& piece, bool isJson) {
        if (hasData && !isJson) data.append('&');
        data.append(piece);
        hasData = true;
    }
};

// Adds one data option to the body, or records the file it names. `data` and `dataFiles` stay
// separate because parse can use a file as the body only when it stands alone.
void applyData(State& st, Effect effect, const QByteArray& value, const QString& spelled) {
    switch (effect) {
        case Effect::data:
        case Effect::dataBinary:
            // Has to come before the test for "@", which "@-" would pass as well and then be
            // recorded as a file named "-". Without a pipe in the command there is no input to put
            // in its place.
            if (value == "@-" && st.input) {
                QByteArray piped = *st.input;
                // -d reads standard input as text: curl drops its line breaks.
                if (effect == Effect::data)
                    piped.replace('\r', QByteArray()).replace('\n', QByteArray());
                st.addData(piped, false);
                return;
            }
            if (value.startsWith('@')) {
                st.dataFiles.append({value.mid(1), effect, spelled});
                st.dataFromFile = true;
                return;
            }
            st.addData(value, false);
            return;
        // An "@" at the start is plain content here, so the value skips the file test made for the
        // cases above.
        case Effect::dataRaw:
            st.addData(value, false);
            return;
        case Effect::json:
            if (value == "@-" && st.input) {
                st.json = true;
                st.addData(*st.input, true);
                return;
            }
            if (value.startsWith('@')) {
                st.dataFiles.append({value.mid(1), effect, spelled});
                // Set for a file too: the flag gives the request its JSON content type and Accept
                // header, wherever the content comes from.
                st.json = true;
                st.dataFromFile = true;
                return;
            }
            st.json = true;
            st.addData(value, true);
            return;
        case Effect::dataUrlencode: {
            // "content", "=content", "name=content", "@file", "name@file".
            const qsizetype eq = value.indexOf('=');
            const qsizetype at = value.indexOf('@');
            // An "@" marks a file only if no "=" stands before it. In "name@file" there is no "=",
            // so it is a file; in "a=b@c" the "=" is at 1 and the "@" at 3, so "b@c" is content.
            if (at >= 0 && (eq < 0 || at < eq)) {
                // Not added to `dataFiles`: curl would encode the file's text, so sending the file
                // as it is would be a different body. The flag below still lets the method become
                // POST.
                st.notes.append(spelled + u" " + shown(value) + u": the file was not read");
                st.dataFromFile = true;
                return;
            }
            if (eq < 0) {
                st.addData(form_encoding::component(value), false);
            } else if (eq == 0) {
                // The leading "=" says that there is no name and is not sent itself.
                st.addData(form_encoding::component(value.mid(1)), false);
            } else {
                // Encodes what follows the first "=" and takes the name as typed, as curl does:
                // "q=a b" becomes "q=a+b". Copying as cURL relies on this and writes the name
                // already encoded.
                st.addData(value.left(eq) + '=' + form_encoding::component(value.mid(eq + 1)),
                           false);
            }
            return;
        }
        default:
            return;
    }
}

// The type curl gives a file part of its own accord: a few names it knows, the rest
// "application/octet-stream". Imported as the part's type, so the part goes as curl sends it.
QString curlsFileType(const QByteArray& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".gif", "image/gif"},      {".jpg", "image/jpeg"},    {".jpeg", "image/jpeg"},
        {".png", "image/png"},      {".svg", "image/svg+xml"}, {".txt", "text/plain"},
        {".htm", "text/html"},      {".html", "text/html"},    {".pdf", "application/pdf"},
        {".xml", "application/xml"}};
    // The suffixes in the table are in lower case, so "PHOTO.JPG" has to be lowered to be found as
    // image/jpeg.
    const QByteArray lower = path.toLower();
    for (const auto& [suffix, type] : kTypes)
        if (lower.endsWith(suffix)) return QString::fromLatin1(type);
    return u"application/octet-stream"_s;
}

// One word of a -F value from `at`: "quoted" (with \" and \\ escapes) or up to the next
// ";" (or "," where files are listed), as curl reads it.
QByteArray formWord(const QByteArray& s, qsizetype& at, bool stopAtComma) {
    // `at` is both input and output: on return it stands on the separator that ended the word or
    // at the end of the text, which is where applyForm's loop looks for the next ";". The
    // separator itself is not consumed.
    QByteArray word;
    const qsizetype n = s.size();
    if (at < n && s[at] == '"') {
        for (++at; at < n && s[at] != '"'; ++at) {
            // A backslash is dropped only before a quote or another backslash; in "C:\dir" it
            // stays. A missing closing quote is no error, the word then runs to the end of the
            // text.
            if (s[at] == '\\' && at + 1 < n && (s[at + 1] == '"' || s[at + 1] == '\\')) ++at;
            word.append(s[at]);
        }
        while (at < n && s[at] != ';' && !(stopAtComma && s[at] == ',')) ++at;
        // Characters between the closing quote and the next separator have been skipped by now, so
        // in "a;b"xyz;type=t the word is a;b and `at` stands on the second semicolon.
        return word;
    }
    while (at < n && s[at] != ';' && !(stopAtComma && s[at] == ',')) word.append(s[at++]);
    return word;
}

// Reads one -F or --form-string field into a part. For "f=@a.png;type=image/png" the name is "f",
// the "@" at 2 marks a file, the word read from 3 is "a.png", and the loop over the attributes
// starts at the semicolon at 8.
void applyForm(State& st, const QByteArray& value, bool literal, const QString& spelled) {
    const QString where = spelled + u" " + shown(value);
    const qsizetype eq = value.indexOf('=');
    if (eq < 0) {
        st.notes.append(where + u": not a name=content field; left out (curl refuses it)"_s);
        return;
    }
    // Set before the content is looked at: even if the part is left out further down, the request
    // remains a multipart POST, as the command asked for.
    st.form = true;
    MultipartPart part{
        .name = text(value.left(eq)), .isFile = false, .value = {}, .contentType = {}};
    // --form-string gives "@", "<" and ";type=" no meaning, so the rest of the value is the
    // content.
    if (literal) {
        part.value = text(value.mid(eq + 1));
        st.parts.append(std::move(part));
        return;
    }
    qsizetype at = eq + 1;
    const bool file = at < value.size() && value[at] == '@';
    const bool fileText = at < value.size() && value[at] == '<';
    if (file || fileText) ++at;
    // A comma ends the word only for an uploaded file, where curl lists several; in a text field
    // "a,b" is kept whole.
    const QByteArray word = formWord(value, at, file);
    while (at < value.size() && value[at] == ';') {
        ++at;
        while (at < value.size() && value[at] == ' ') ++at;
        const QByteArray rest = value.mid(at);
        if (rest.startsWith("type=")) {
            at += 5;
            part.contentType = text(formWord(value, at, file).trimmed());
        } else if (rest.startsWith("filename=") || rest.startsWith("headers=") ||
                   rest.startsWith("encoder=")) {
            // Keeps the "=", so the length that moves `at` covers it and the note shows the
            // attribute as it was written.
            const QByteArray key = rest.left(rest.indexOf('=') + 1);
            at += key.size();
            const QByteArray given = formWord(value, at, file);
            st.notes.append(where + u": "_s + text(key) + text(given) +
                            (key == "filename="
                                 ? u" not carried over (the file's own name is sent)"_s
                                 : u" not carried over"_s));
        } else {
            // The word is thrown away, but `at` has to move past it: otherwise the loop would stop
            // here and miss a ";type=" that follows.
            formWord(value, at, file);  // curl skips what it does not know, too
        }
    }
    // The loop leaves `at` on a comma when a second file is listed, since formWord stops there for
    // files.
    if (file && at < value.size() && value[at] == ',')
        st.notes.append(where + u": several files in one part; only the first is carried over"_s);
    if (fileText || (file && word == "-")) {
        st.notes.append(where + u": the file's text was not read (" +
                        QString::fromLatin1(kNoFiles) + u"); the part is left out");
        return;
    }
    if (file) {
        part.isFile = true;
        part.value = text(word);
        // Only file parts get a type by default; a text part without ";type=" keeps an empty one
        // and is sent without it.
        if (part.contentType.isEmpty()) part.contentType = curlsFileType(word);
    } else {
        part.value = text(word);
    }
    st.parts.append(std::move(part));
}

// Records one option that the table knows. `value` is empty for a switch, and `spelled` is the
// option in the form the user typed it (-d or --data), so that notes can be matched with the
// command.
void applyOption(State& st, const Option& o, const QByteArray& value, const QString& spelled) {
    switch (o.effect) {
        case Effect::method:
            st.method = value;
            return;
        case Effect::form:
        case Effect::formString:
            applyForm(st, value, o.effect == Effect::formString, spelled);
            return;
        case Effect::header: {
            if (value.startsWith('@')) {
                st.notes.append(spelled + u" " + shown(value) + u": the file was not read");
                return;
            }
            // With a colon present, the value is an ordinary header even if it also holds
            // semicolons, as in "Accept: a;q=1". Without one, "X-Empty;" has its semicolon at 7
            // with a size of 8, so it is the last character and the header is sent empty.
            const qsizetype colon = value.indexOf(':');
            const qsizetype semi = value.indexOf(';');
            if (colon < 0 && semi > 0 && semi == value.size() - 1) {
                st.headers.append(
                    {value.left(semi).trimmed(), QByteArray()});  // "Name;": empty value
            } else if (colon < 0 && semi > 0 && value.mid(semi + 1).trimmed().isEmpty()) {
                // Only a bare "Name;" is curl's empty header; with blanks after the
                // semicolon curl sends nothing at all.
                st.notes.append(spelled + u" \"" + shown(value) +
                                u"\": curl sends no header for this (only \"" +
                                text(value.left(semi).trimmed()) +
                                u";\" sends an empty one); none is sent here either");
            } else if (colon <= 0) {
                // Covers both a value without a colon (-1) and one that starts with a colon (0)
                // and so has no name.
                st.notes.append(spelled + u" " + shown(value) + u": not a header");
            } else if (value.mid(colon + 1).trimmed().isEmpty()) {
                // "Name:" takes away a header curl would add; this program adds none of those.
                st.removedHeaders.append(value.left(colon).trimmed());
            } else {
                // Cut at the first colon, so "Host: a:80" keeps "a:80" as its value.
                st.headers.append({value.left(colon).trimmed(), value.mid(colon + 1).trimmed()});
            }
            return;
        }
        case Effect::data:
        case Effect::dataBinary:
        case Effect::dataRaw:
        case Effect::dataUrlencode:
        case Effect::json:
            applyData(st, o.effect, value, spelled);
            return;
        case Effect::user:
            st.user = value;
            return;
        case Effect::get:
            st.get = true;
            return;
        case Effect::head:
            st.head = true;
            return;
        case Effect::userAgent:
            st.headers.append({"User-Agent", value});
            return;
        case Effect::referer: {
            QByteArray referer = value;
            // curl's ";auto" may follow a referer or stand alone. Five characters are removed, and
            // if nothing is left then no Referer header is added.
            if (referer.endsWith(";auto")) {
                referer.chop(5);
                st.notes.append(spelled + u" ;auto: the referer is not updated on redirects");
            }
            if (!referer.isEmpty()) st.headers.append({"Referer", referer});
            return;
        }
        case Effect::cookie:
            // curl tells cookies from the name of a cookie file by the "=", so the same test is
            // used here.
            if (!value.contains('=')) {
                st.notes.append(spelled + u" " + shown(value) + u": a cookie file, not read");
            } else {
                // Held back until the headers are complete, because several -b options and a
                // Cookie header have to end up in one header.
                st.cookies.append(value);
            }
            return;
        case Effect::url:
            st.urls.append(value);
            return;
        case Effect::globoff:
            st.globoff = true;
            return;
        case Effect::next:
            st.next = true;
            return;
        case Effect::pathAsIs:
            st.pathAsIs = true;
            return;
        case Effect::http10:
            st.httpVersion = u"1.0"_s;
            st.http2 = false;
            return;
        case Effect::http11:
            st.httpVersion = u"1.1"_s;
            st.http2 = false;
            return;
        case Effect::http2Prior:
            st.httpVersion = u"2"_s;
            st.http2 = false;
            return;
        case Effect::http2:
            st.http2 = true;
            st.httpVersion.reset();  // the last one given counts, as in curl
            return;
        case Effect::proxy:
            st.proxy = value;
            return;
        case Effect::proxyUser:
            st.proxyUser = value;
            return;
        case Effect::noProxy:
            st.noProxy = value;
            return;
        case Effect::digest:
            // Says only how the name and password of -u are to be used. Without -u it leads to a
            // note and the request gets no authentication.
            st.authType = u"Digest Auth"_s;
            return;
        case Effect::ntlm:
            st.authType = u"NTLM Auth"_s;
            return;
        case Effect::awsSigV4:
            st.authType = u"AWS Signature"_s;
            st.awsSigV4 = value;
            return;
        case Effect::cert:
            st.cert = value;
            return;
        case Effect::certType:
            st.certType = value;
            return;
        case Effect::key:
            st.key = value;
            return;
        case Effect::pass:
            st.pass = value;
            return;
        case Effect::noEffect:
            // A switch has no value, so the option stands alone in the note; for the others the
            // value is shown shortened.
            st.notes.append(spelled + (o.takesValue ? u" " + shown(value) : QString()) +
                            u": no effect here (" + QString::fromLatin1(o.why) + u")");
            return;
        case Effect::notCarried:
            st.notes.append(spelled + (o.takesValue ? u" " + shown(value) : QString()) +
                            u": not carried over (" + QString::fromLatin1(o.why) + u")");
            return;
    }
}

// What `printf FORMAT` writes, for the escapes and "%%"; other conversions are kept as
// typed and reported.
QByteArray printfOutput(const QByteArray& format, QStringList* notes) {
    // Undoes what copying as cURL does to a large body, where "\" and "%" are doubled and a NUL is
    // written \000, and also reads the escapes that people write by hand. The result is bytes,
    // since octal escapes need not form valid UTF-8.
    QByteArray out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out.append('%');
            ++i;
        } else if (c == '%') {
            notes->append(u"printf conversions are not run; the format is taken as typed"_s);
            out.append(c);
        } else if (c == '\\' && i + 1 < format.size()) {
            const char e = format[++i];
            if (e >= '0' && e <= '7') {
                int value = 0, digits = 0;
                // Steps back so that the loop can read the first digit like the others. At most
                // three are taken: "\0012" gives the byte 1 and then the character "2".
                --i;
                while (digits < 3 && i + 1 < format.size() && format[i + 1] >= '0' &&
                       format[i + 1] <= '7') {
                    value = value * 8 + (format[++i] - '0');
                    ++digits;
                }
                // Three octal digits can exceed a byte: \777 is 511, of which 255 is kept.
                out.append(char(value & 0xff));
                continue;
            }
            static const QByteArray from = "ntrabfv\\\"'";
            // The two strings are read in parallel: the character at a place in `from` stands for
            // the one at the same place in `to`, so both must keep the same length and order.
            static const QByteArray to = "\n\t\r\a\b\f\v\\\"'";
            const qsizetype k = from.indexOf(e);
            if (k >= 0) {
                out.append(to[k]);
            } else {
                // An unknown escape is kept with its backslash, so nothing the user typed is lost.
                out.append('\\').append(e);
            }
        } else {
            out.append(c);
        }
    }
    return out;
}

// curl's URL globbing: "{a,b}" sets and "[0-9]", "[a-z]", "[001-100:10]" ranges, with
// a backslash before one of "{}[]" (or any character inside a set) taking it as it is, and
// an IPv6 address in brackets left alone.
struct Glob {
    QByteArray first;  // the first URL curl requests
    double count = 1;  // how many it requests (a double: patterns multiply fast)
    QString error;     // why curl refuses the pattern; then `first` is the text as typed
};

bool isIpv6Literal(const QByteArray& url, qsizetype open, qsizetype close) {
    // Only right after "scheme://" (or an "user@"), where curl looks for one.
    const qsizetype sep = url.indexOf("://");
    if (sep < 0) return false;
    qsizetype hostStart = sep + 3;
    const qsizetype at = url.indexOf('@', hostStart);
    const qsizetype slash = url.indexOf('/', hostStart);
    // An "@" behind the first slash belongs to the path and must not move the start of the host.
    if (at >= 0 && (slash < 0 || at < slash)) hostStart = at + 1;
    if (open != hostStart) return false;
    const QByteArray inside = url.mid(open + 1, close - open - 1);
    // Without a colon inside, brackets at the start of the host are still a range.
    if (!inside.contains(':')) return false;
    for (const char c : inside)
        if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == '%'))
            return false;
    return true;
}

Glob expandGlob(const QByteArray& url) {
    Glob g;
    // Parts of `first` and `count` may already be filled in when a pattern is refused, so both are
    // set back to the URL as typed and a single request.
    auto refuse = [&](const QString& why) {
        g.first = url;
        g.count = 1;
        g.error = why;
        return g;
    };
    for (qsizetype i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '\\' && i + 1 < url.size() && QByteArrayView("{}[]").contains(url[i + 1])) {
            g.first.append(url[++i]);  // outside a pattern curl unescapes only these
        } else if (c == '{') {
            const qsizetype close = url.indexOf('}', i);
            if (close < 0) return refuse(u"an unmatched \"{\""_s);
            QList<QByteArray> items{QByteArray()};
            for (qsizetype k = i + 1; k < close; ++k) {
                if (url[k] == '\\' && k + 1 < close) {
                    items.last().append(url[++k]);
                } else if (url[k] == ',') {
                    items.append(QByteArray());
                } else if (url[k] == '{' || url[k] == '[') {
                    return refuse(u"a nested pattern"_s);
                } else {
                    items.last().append(url[k]);
                }
            }
            g.first.append(items.first());
            // Each comma starts a new item, an empty one included: "{a,}" counts as two.
            g.count *= double(items.size());
            i = close;
        } else if (c == '}') {
            return refuse(u"an unmatched \"}\""_s);
        } else if (c == '[') {
            const qsizetype close = url.indexOf(']', i);
            if (close < 0) return refuse(u"an unmatched \"[\""_s);
            // Asked before the text is read as a range, because an address has no valid range in
            // it and the whole URL would be refused.
            if (isIpv6Literal(url, i, close)) {
                g.first.append(url.mid(i, close - i + 1));
                i = close;
                continue;
            }
            QByteArray range = url.mid(i + 1, close - i - 1);
            qsizetype step = 1;
            if (const qsizetype colon = range.indexOf(':'); colon >= 0) {
                bool ok = false;
                step = range.mid(colon + 1).toLongLong(&ok);
                if (!ok || step <= 0) return refuse(u"a bad step in \"["_s + text(range) + u"]\"");
                // Removes the step, so that only "from-to" is left for the tests below.
                range.truncate(colon);
            }
            // The search begins at the second character, so that the start of the range has at
            // least one.
            const qsizetype dash = range.indexOf('-', 1);
            if (dash < 0) return refuse(u"a bad range \"["_s + text(range) + u"]\"");
            const QByteArray from = range.left(dash), to = range.mid(dash + 1);
            if (from.size() == 1 && to.size() == 1 &&
                std::isalpha(static_cast<unsigned char>(from[0])) &&
                std::isalpha(static_cast<unsigned char>(to[0]))) {
                // Letters must ascend and share their case, so "[a-Z]" and "[z-a]" are refused.
                if (to[0] < from[0] || (std::islower(static_cast<unsigned char>(from[0])) !=
                                        std::islower(static_cast<unsigned char>(to[0]))))
                    return refuse(u"a bad range \"["_s + text(range) + u"]\"");
                g.first.append(from);
                // The division rounds down and the start itself is the extra one: "[a-z:2]" gives
                // 25 / 2 + 1 = 13.
                g.count *= double((to[0] - from[0]) / step + 1);
            } else {
                bool okFrom = false, okTo = false;
                const qulonglong a = from.toULongLong(&okFrom), b = to.toULongLong(&okTo);
                if (!okFrom || !okTo || b < a)
                    return refuse(u"a bad range \"["_s + text(range) + u"]\"");
                // "[001-100]": the numbers as wide as the first one is written.
                g.first.append(QByteArray::number(a).rightJustified(from.size(), '0'));
                // For "[001-100:10]" this is 99 / 10 + 1 = 10, from 1 up to 91, and the first URL
                // holds "001". The numbers are unsigned, which is why `b < a` is refused before
                // the subtraction.
                g.count *= double((b - a) / qulonglong(step) + 1);
            }
            i = close;
        } else if (c == ']') {
            return refuse(u"an unmatched \"]\""_s);
        } else {
            g.first.append(c);
        }
    }
    return g;
}

// Whether the URL's path holds "." or ".." segments, which are removed when it is sent.
bool hasDotSegments(const QByteArray& url) {
    const qsizetype sep = url.indexOf("://");
    // The search starts behind "://", whose own slashes would otherwise be taken for the start of
    // the path.
    const qsizetype pathStart = url.indexOf('/', sep < 0 ? 0 : sep + 3);
    if (pathStart < 0) return false;
    // The path ends at the first "?" or "#", so dots in a query such as "?p=/../x" do not count.
    qsizetype end = url.size();
    for (const char stop : {'?', '#'})
        if (const qsizetype at = url.indexOf(stop, pathStart); at >= 0) end = std::min(end, at);
    // Whole segments are compared: "/a/../b" splits into "", "a", ".." and "b" and matches, while
    // a name such as "..a" does not.
    for (const QByteArray& segment : url.mid(pathStart, end - pathStart).split('/'))
        if (segment == "." || segment == "..") return true;
    return false;
}

QByteArray withScheme(const QByteArray& url) {
    const qsizetype sep = url.indexOf("://");
    if (sep > 0) {
        bool schemeChars = true;
        for (qsizetype i = 0; i < sep; ++i) {
            const char c = url[i];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '-' || c == '.')) {
                schemeChars = false;
            }
        }
        if (schemeChars) return url.left(sep).toLower() + url.mid(sep);
    }
    // curl's own guess for a URL without scheme; the program would take https.
    return "http://" + url;
}

bool isCurlWord(const QByteArray& word) {
    return word == "curl" || word == "curl.exe" || word.endsWith("/curl") ||
           word.endsWith("\\curl.exe") || word.endsWith("\\curl");
}

}  // namespace

// A quick look at the start of a text, without splitting it into words. It accepts less than parse
// does: a leading "$ ", a path before curl or a printf pipe is not recognised here.
bool looksLikeCommand(QStringView text) {
    const QStringView t = text.trimmed();
    return t.startsWith(u"curl ") || t.startsWith(u"curl\t") || t.startsWith(u"curl.exe ") ||
           t.startsWith(u"curl\\\n") || t.startsWith(u"curl \\");
}

// Fails with `error` set when the text is too large, does not start with curl or names no URL.
// Other trouble ends up in `notes` and the import goes on, so the caller has to look at both.
CurlImport parse(QStringView input) {
    CurlImport result;
    // Tested before the text is split, so an oversized paste costs no further work.
    if (input.size() > kMaxBytes) {
        result.error = u"The command is larger than 50 MB and was not read."_s;
        return result;
    }
    QStringView trimmed = input.trimmed();
    if (trimmed.startsWith(u"$ ")) trimmed = trimmed.mid(2);  // a prompt copied along
    shell_words::Words split = shell_words::split(trimmed);
    State st;
    // "printf '…' | curl … --data-binary @-": how a body too large for one argument, or
    // holding a NUL, is copied; the pipe's text becomes what "@-" reads.
    if (split.dialect == shell_words::Dialect::posix && split.words.size() == 2 &&
        split.words.first() == "printf" && !split.pipedInto.isEmpty()) {
        // Collected apart from the other notes because `split` is replaced below, and then put in
        // front of the notes on the curl part.
        QStringList printfNotes;
        st.input = printfOutput(split.words.at(1), &printfNotes);
        // From here on `split` holds the command behind the pipe, and the rest of the function
        // treats it as if it had been typed alone. A printf with more arguments than its format
        // does not get here and is reported as no curl command.
        split = shell_words::split(QString::fromUtf8(split.pipedInto), shell_words::Dialect::posix);
        split.notes = printfNotes + split.notes;
    }
    QList<QByteArray>& words = split.words;
    if (words.isEmpty() || !isCurlWord(words.first())) {
        result.error = u"This is not a curl command: it must start with \"curl\"."_s;
        return result;
    }

    bool optionsEnded = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray& word = words.at(i);
        // After "--" a word counts as a URL even if it begins with a dash, and so does a lone "-"
        // anywhere.
        if (optionsEnded || !word.startsWith('-') || word == "-") {
            st.urls.append(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Takes the next word as the value whatever it looks like, even if it starts with a dash,
        // as curl does. It moves `i`, so the loop will not see that word again, while `word` still
        // refers to the option. With no word left it adds the note itself, and callers just drop
        // the option.
        auto takeValue = [&](const QString& spelled, bool* ok) -> QByteArray {
            if (i + 1 < words.size()) {
                *ok = true;
                return words.at(++i);
            }
            *ok = false;
            st.notes.append(spelled + u": its value is missing");
            return {};
        };
        if (word.startsWith("--")) {
            QByteArray name = word.mid(2);
            std::optional<QByteArray> inlineValue;
            if (const qsizetype eq = name.indexOf('='); eq > 0) {
                inlineValue = name.mid(eq + 1);
                name = name.left(eq);
            }
            const QString spelled = u"--"_s + text(name);
            const Option* o = findLong(name);
            // The full name is looked up first because some rows, "no-buffer" among them, begin
            // with "no-" themselves. Options that take a value cannot be turned off this way and
            // fall through to the note on unknown ones.
            if (!o && name.startsWith("no-")) {
                // A switch turned off: as if it was not given.
                const Option* positive = findLong(name.mid(3));
                if (positive && !positive->takesValue) {
                    if (positive->effect == Effect::get) st.get = false;
                    if (positive->effect == Effect::head) st.head = false;
                    continue;
                }
            }
            if (!o) {
                st.notes.append(spelled + u": unknown option, not carried over");
                continue;
            }
            QByteArray value;
            if (o->takesValue) {
                bool ok = true;
                // A value given after "=" is used as it is and leaves the next word alone.
                value = inlineValue ? *inlineValue : takeValue(spelled, &ok);
                if (!ok) continue;
            } else if (inlineValue) {
                st.notes.append(spelled + u" takes no value; \"" + text(*inlineValue) +
                                u"\" was left out");
            }
            applyOption(st, *o, value, spelled);
            if (st.next) break;
            continue;
        }
        // A cluster of short options: "-sSL", "-XPOST", "-H'x: y'".
        for (qsizetype k = 1; k < word.size(); ++k) {
            const char c = word[k];
            const QString spelled = u"-"_s + QChar::fromLatin1(c);
            const Option* o = findShort(c);
            if (!o) {
                st.notes.append(spelled + u": unknown option, not carried over");
                continue;
            }
            QByteArray value;
            if (o->takesValue) {
                if (k + 1 < word.size()) {
                    value = word.mid(k + 1);
                } else {
                    bool ok = true;
                    value = takeValue(spelled, &ok);
                    if (!ok) break;
                }
                applyOption(st, *o, value, spelled);
                // The remaining letters were the value, so they must not be read as options.
                break;
            }
            applyOption(st, *o, value, spelled);
            if (st.next) break;
        }
        // The break above leaves only the cluster, so the loop over the words has to be left as
        // well.
        if (st.next) break;
    }
    if (st.next) {
        // Options after it shape the next request only (its own URL, credentials, …).
        qsizetype more = 1;
        // `more` counts the first request too: with two --next it reaches 3, and the note speaks
        // of 2 more.
        for (const QByteArray& word : words)
            if (word == "--next" || word == "-:") ++more;
        st.notes.append(u"--next: only the request before it is imported; curl would send "_s +
                        QString::number(more - 1) + u" more"_s);
    }

    if (st.urls.isEmpty()) {
        result.error = u"The command names no URL."_s;
        // The notes go along with the error, since one of them may explain it, such as an option
        // whose value is missing.
        result.notes = st.notes + split.notes;
        return result;
    }
    for (qsizetype i = 1; i < st.urls.size(); ++i)
        st.notes.append(u"Further URL "_s + shown(st.urls.at(i)) +
                        u": only the first request is imported");

    RequestModel request;
    QByteArray typedUrl = st.urls.first();
    // With -g curl takes braces and brackets as they are, so the URL skips the expansion and its
    // notes.
    if (!st.globoff) {
        const Glob glob = expandGlob(typedUrl);
        if (!glob.error.isEmpty()) {
            st.notes.append(u"URL "_s + shown(typedUrl) + u": curl refuses this pattern ("_s +
                            glob.error + u") and sends nothing; imported as typed"_s);
        } else if (glob.count > 1) {
            st.notes.append(u"URL "_s + shown(typedUrl) + u": a pattern that curl expands to "_s +
                            QString::number(glob.count, 'g', 15) +
                            u" URLs; the first is imported (-g takes it as typed)"_s);
        }
        typedUrl = glob.first;
    }
    QByteArray url = withScheme(typedUrl);
    const bool plainHttp = url.startsWith("http://");
    if (st.pathAsIs) {
        st.notes.append(hasDotSegments(url)
                            ? u"--path-as-is: not carried over (this program removes \"/./\" "
                              "and \"/../\" segments from the path, as curl does without it)"_s
                            : u"--path-as-is: no effect here (the path has no \"/./\" or "
                              "\"/../\" segments)"_s);
    }
    if (st.http2) {
        st.notes.append(plainHttp
                            ? u"--http2: not carried over (on http:// curl asks the server to "
                              "switch to HTTP/2 with \"Upgrade: h2c\"; this program sends "
                              "HTTP/1.1 there)"_s
                            : u"--http2: no effect here (this program offers HTTP/2 on https, "
                              "as curl does)"_s);
    }
    // The last of --http1.0, --http1.1 and --http2-prior-knowledge is the request's own
    // HTTP version (its Settings page); --http2 is what "auto" does on https anyway.
    if (st.httpVersion) request.options.httpVersion = st.httpVersion;
    // The proxy options become the request's own proxy (its Settings page).
    if (st.proxy && st.proxy->trimmed().isEmpty()) {
        request.options.proxy = u"none"_s;  // curl's way of saying "no proxy"
    } else if (st.proxy) {
        proxy_rules::Parts parts = proxy_rules::split(text(st.proxy->trimmed()));
        // -U replaces both the name and the password that the proxy URL may hold. Without a colon
        // the password becomes empty, so the one from the URL is not kept beside another user's
        // name.
        if (st.proxyUser) {
            const qsizetype colon = st.proxyUser->indexOf(':');
            parts.user = text(colon < 0 ? *st.proxyUser : st.proxyUser->left(colon));
            parts.password = colon < 0 ? QString() : text(st.proxyUser->mid(colon + 1));
        }
        request.options.proxy = u"url"_s;
        request.options.proxyUrl = proxy_rules::join(parts);
    } else if (st.proxyUser) {
        st.notes.append(
            u"-U: not carried over (the command names no proxy; the proxy's user "
            "is set in Settings → Proxy…)"_s);
    }
    if (st.cert) {
        // curl's "file[:passphrase]", a colon in the name escaped with a backslash.
        QByteArray file;
        std::optional<QByteArray> passphrase;
        const QByteArray& given = *st.cert;
        // Copies the file name up to the first colon that is a separator. In "C:\me.pem:pw" the
        // colon at 1 follows a letter and is kept as a drive, the later one starts the passphrase
        // "pw"; "my\:id.pem" becomes "my:id.pem".
        for (qsizetype i = 0; i < given.size(); ++i) {
            if (given[i] == '\\' && i + 1 < given.size() && given[i + 1] == ':') {
                file += ':';
                ++i;
            } else if (given[i] == ':' && !(i == 1 && std::isalpha(uchar(given[0])))) {
                passphrase = given.mid(i + 1);
                break;
            } else {
                file += given[i];
            }
        }
        // Certificates are kept by host, so the host is taken from the URL after its scheme was
        // added. A URL without a port gives 0.
        const QUrl target(text(url));
        ClientCertificate c{
            .host = target.host().toLower(),
            .port = std::max(0, target.port(0)),
            .certFile = text(file),
            .keyFile = st.key ? text(*st.key) : QString(),
            .passphrase = text(st.pass ? *st.pass : passphrase.value_or(QByteArray()))};
        // The certificate is attached only if the program will read the file in the format the
        // command names; otherwise a note says what to do and the result holds no certificate.
        const bool p12 = st.certType && st.certType->compare("p12", Qt::CaseInsensitive) == 0;
        if (p12 && !c.isPkcs12()) {
            st.notes.append(
                u"--cert-type P12: the file is read as PKCS#12 only when its name ends "
                "in .p12 or .pfx; rename it, or add it in Settings → Certificates…"_s);
        } else if (!c.host.isEmpty() && !c.certFile.isEmpty()) {
            // Shows the file name and not the option's full value, which may hold the passphrase.
            // The note needs `c` and so has to come before the move.
            st.notes.append(u"--cert "_s + shown(file) +
                            u": added as the client certificate for "_s + c.place() +
                            u" (Settings → Certificates…)"_s);
            result.clientCertificate = std::move(c);
        }
    } else if (st.key || st.pass) {
        st.notes.append(u"--key/--pass: not carried over (no --cert is given)"_s);
    }
    // Runs after -x was handled and so overrides it: "*" exempts every host, which is the same as
    // no proxy. A list of hosts is stored next to the proxy instead.
    if (st.noProxy && st.noProxy->trimmed() == "*") {
        request.options.proxy = u"none"_s;
        request.options.proxyUrl.clear();
    } else if (st.noProxy && !st.noProxy->trimmed().isEmpty()) {
        request.options.proxyBypass = text(st.noProxy->trimmed());
    }
    if (st.get && st.hasData) {
        url.append(url.contains('?') ? '&' : '?').append(st.data);
    }

    // A form goes instead of any data: curl refuses to send both.
    if (st.form && (st.hasData || st.dataFromFile)) {
        st.notes.append(u"-F with -d: curl refuses to send both; the form is kept"_s);
        // Clears every trace of the data before the body, method and content type are worked out
        // below; a leftover `json` flag would still add an Accept header.
        st.hasData = st.dataFromFile = st.json = false;
        st.data.clear();
        st.dataFiles.clear();
    }
    // One file as the whole body is a Binary File, named and not read; a file among other
    // data is not carried.
    const bool fileBody = st.dataFiles.size() == 1 && !st.hasData && !st.get;
    if (fileBody) {
        const DataFile& f = st.dataFiles.first();
        request.bodyKind = request_body::kFile;
        request.bodyFile = text(f.path);
        if (f.effect == Effect::data)
            st.notes.append(f.spelled + u" @"_s + shown(f.path) +
                            u": the file is sent as it is; curl would leave out its line breaks"_s);
    } else {
        for (const DataFile& f : std::as_const(st.dataFiles))
            st.notes.append(f.spelled + u" @"_s + shown(f.path) + u": the file was not read (" +
                            QString::fromLatin1(kNoFiles) + u")");
    }

    // The method curl would choose.
    QByteArray method = "GET";
    // -I wins over data, and data sent in the URL leaves the method at GET. An explicit -X comes
    // last and changes only the name: "-X PUT -d x" still sends "x", and "-G -X POST" still has no
    // body.
    if (st.head) {
        method = "HEAD";
    } else if ((st.hasData || st.dataFromFile || st.form) && !st.get) {
        method = "POST";
    }
    if (st.method) method = *st.method;
    request.method = text(method);
    if (!http_method::isToken(QString::fromLatin1(method)))
        st.notes.append(u"Method "_s + shown(method) + u": this program cannot send it");

    const bool sendsBody = st.hasData && !st.get;
    if (sendsBody) {
        // Checked on the bytes, because the replacement characters in the converted text could
        // just as well have been typed.
        if (!isValidUtf8(st.data)) {
            st.notes.append(
                u"The body holds bytes that are not UTF-8; they were replaced and the body "
                "differs"_s);
        }
        request.body = text(st.data);
        if (method == "GET") st.notes.append(u"A GET request is sent without its body here"_s);
    }

    // Headers: the content type becomes the body's content type, the rest stay in order.
    QByteArray contentType;
    // The type curl would set by itself, with the form first, then --json, then plain data. It
    // also applies to a body from a file. A Content-Type header found in the loop below replaces
    // it.
    if (st.form) {
        request.bodyKind = request_body::kMultipart;
        request.multipartParts = st.parts;
        contentType = request_body::kMultipartType.toLatin1();
    } else if (st.json) {
        contentType = "application/json";
    } else if (sendsBody || (st.dataFromFile && !st.get)) {
        contentType = "application/x-www-form-urlencoded";
    }
    bool hasAccept = false;
    // Case-insensitively one entry per name, in the first one's place; found by a hash, so
    // a command of 40,000 headers reads in linear time.
    QList<OrderedMap::Entry> entries;
    QHash<QByteArray, qsizetype> placeOf;
    entries.reserve(st.headers.size());
    bool explicitContentType = false;
    for (const Header& h : st.headers) {
        const QByteArray lower = h.name.toLower();
        if (lower == "content-type" && !h.value.isEmpty()) {
            contentType = h.value;
            explicitContentType = true;
            // Kept out of the header list, since the body's type has its own field in the request
            // and would otherwise be given twice.
            continue;
        }
        if (lower == "accept") hasAccept = true;
        if (lower == "content-length" || lower == "transfer-encoding")
            st.notes.append(u"Header "_s + text(h.name) +
                            u": replaced when sent; this program sends the body's true length"_s);
        // The program's own User-Agent, as Copy as cURL writes it: what it sends anyway.
        if (lower == "user-agent" && h.value == CurlDriver::userAgent()) continue;
        if (!isValidUtf8(h.value))
            st.notes.append(u"Header "_s + text(h.name) + u": bytes that are not UTF-8 replaced");
        // Blanks around a value are not part of it on the wire (RFC 9110 5.5).
        QString value = text(h.value.trimmed());
        const auto it = placeOf.constFind(lower);
        if (it != placeOf.cend()) {
            st.notes.append(u"Header "_s + text(h.name) +
                            u" given more than once: only the last value is sent");
            // The first header keeps its place and spelling and gets the later value: "X-A: 1"
            // followed by "x-a: 2" is sent as "X-A: 2".
            entries[*it].second = std::move(value);
            continue;
        }
        // The size before the append is the index the new entry will have, so the order of these
        // two lines matters.
        placeOf.insert(lower, entries.size());
        entries.append({text(h.name), std::move(value)});
    }
    // Relies on `placeOf` having kept the names unique without regard to case.
    OrderedMap headers = OrderedMap::fromUniqueEntries(std::move(entries));
    // Added after the loop, so that an Accept header given anywhere in the command takes
    // precedence over the one --json implies.
    if (st.json && !hasAccept) headers.set(u"Accept"_s, u"application/json"_s);
    if (!st.cookies.isEmpty()) {
        QByteArray cookie;
        for (const QByteArray& c : st.cookies) {
            if (!cookie.isEmpty()) cookie.append(';');
            cookie.append(c);
        }
        bool merged = false;
        // A copy of the list, because `set` below changes `headers` while `name` and `value` still
        // refer to an entry.
        const QList<OrderedMap::Entry> entries = headers.entries();
        for (const auto& [name, value] : entries) {
            if (name.compare(u"cookie", Qt::CaseInsensitive) == 0) {
                // Extends the Cookie header given with -H under the name it already has, so one
                // header carries both sources.
                headers.set(name, value + u';' + text(cookie.trimmed()));
                merged = true;
                break;
            }
        }
        if (!merged) headers.set(u"Cookie"_s, text(cookie.trimmed()));
    }
    // Comes after the headers are read, so that a real Content-Type wins over "Content-Type:"
    // whichever was typed first.
    for (const QByteArray& removed : st.removedHeaders) {
        const QByteArray lower = removed.toLower();
        if (lower == "accept" || lower == "expect") continue;  // the program sends neither
        if (lower == "content-type" && !explicitContentType && sendsBody) {
            st.notes.append(
                u"-H \"Content-Type:\": a body without a content type goes out as "
                "text/plain here"_s);
            contentType.clear();
            continue;
        }
        st.notes.append(u"-H \""_s + text(removed) +
                        u":\": this program's own header cannot be taken away");
    }
    request.headers = headers;
    request.bodyContentType = text(contentType);
    // An empty body without a type is what the program sends for a POST, PUT or PATCH
    // without one ("Content-Length: 0" alone); an empty body would go as text/plain.
    if (sendsBody && st.data.isEmpty() && contentType.isEmpty() &&
        (method == "POST" || method == "PUT" || method == "PATCH"))
        request.body.reset();
    // A body that is exactly a form's encoding, sent as a form, opens as one.
    if (sendsBody && !st.json && request.body &&
        request.bodyContentType.section(u';', 0, 0)
                .trimmed()
                .compare(request_body::kFormType, Qt::CaseInsensitive) == 0) {
        // `fieldsOf` gives nothing for a text that is not exactly a form's encoding, and the body
        // then stays raw text, so its bytes do not change.
        if (std::optional<OrderedMap> fields = form_encoding::fieldsOf(*request.body);
            fields && !fields->isEmpty()) {
            request.bodyKind = request_body::kForm;
            request.formFields = std::move(*fields);
        }
    }
    if (sendsBody && explicitContentType) {
        // Drops the parameters, so "Text/HTML; a=b" is compared as "text/html". The charset test
        // below needs the full value again.
        const QString type = request.bodyContentType.section(u';', 0, 0).trimmed().toLower();
        const bool textual =
            type.startsWith(u"text/") || type.endsWith(u"+xml") || type == u"application/xml";
        if (textual && !request.bodyContentType.contains(u"charset", Qt::CaseInsensitive))
            st.notes.append(u"Content type "_s + request.bodyContentType +
                            u": sent with \"; charset=utf-8\" added");
    }

    if (st.user) {
        bool hasAuthorization = false;
        for (const auto& e : headers)
            if (e.first.compare(u"authorization", Qt::CaseInsensitive) == 0)
                hasAuthorization = true;
        if (hasAuthorization) {
            st.notes.append(u"-u: left out, since an Authorization header is given"_s);
        } else {
            // Split at the first colon, as a password may hold more of them: "u:a:b" is the user
            // "u" with the password "a:b".
            const qsizetype colon = st.user->indexOf(':');
            request.authType = st.authType.value_or(u"Basic Auth"_s);
            if (colon < 0) {
                request.authUsername = text(*st.user);
                // Set to an empty text and not left unset, because copying the request as cURL
                // treats Basic credentials as present only when both fields have a value.
                request.authPassword = QString();
                st.notes.append(u"-u without a password: curl would ask for one; it is empty"_s);
            } else {
                request.authUsername = text(st.user->left(colon));
                request.authPassword = text(st.user->mid(colon + 1));
            }
            // "DOMAIN\user" is how curl takes an NTLM domain.
            const qsizetype slash = request.authUsername->indexOf(u'\\');
            if (request.authType == u"NTLM Auth" && slash > 0) {
                // The domain is read before the user name is cut, as both come from the same text:
                // "CORP\ann" gives the domain "CORP" and the user "ann". Other kinds of
                // authentication keep the backslash in the name.
                request.authDetails.domain = request.authUsername->left(slash);
                request.authUsername = request.authUsername->mid(slash + 1);
            }
            if (st.awsSigV4) {
                // "aws:amz:<region>:<service>"; the providers are AWS's whatever is typed.
                const QList<QByteArray> parts = st.awsSigV4->split(':');
                // For "aws:amz:eu-west-1:s3" the region is at 2 and the service at 3. Either may
                // be missing, and its field then stays as it was.
                if (parts.size() > 2) request.authDetails.awsRegion = text(parts.at(2));
                if (parts.size() > 3) request.authDetails.awsService = text(parts.at(3));
            }
        }
    } else if (st.authType) {
        st.notes.append(u"--digest, --ntlm or --aws-sigv4 without -u: no credentials to use"_s);
    }

    // Assigned last because -G may have added the data to it. Notes on the options come before
    // those on the shell syntax in the result.
    request.url = text(url);
    result.request = request;
    result.notes = st.notes + split.notes;
    return result;
}

}  // namespace curl_import
