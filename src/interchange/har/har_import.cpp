/*
 * Turns a HAR log into one sidebar folder holding a request for each entry that is kept. parse
 * guards size and nesting on the raw bytes, builds the JSON tree and passes it to fromTree, which
 * walks the entries in order. For each one it filters the headers, picks a body kind from postData
 * and settles whether the content type lives in the headers or in the body's own field. Entries
 * that cannot become a request are left out with a note and do not stop the import.
 */
#include "interchange/har/har_import.h"

#include "interchange/import_json.h"
#include "models/identifiers.h"
#include "models/request_body.h"

#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace import_json;

namespace har_import {

namespace {

// Headers that belong to one connection (RFC 9110 7.6.1), and those the program writes
// for every request from its URL and body.
bool droppedHeader(const QString& name) {
    static const QSet<QString> dropped = {
        u"connection"_s, u"keep-alive"_s,    u"proxy-connection"_s,  u"proxy-authenticate"_s,
        u"te"_s,         u"trailer"_s,       u"transfer-encoding"_s, u"upgrade"_s,
        u"host"_s,       u"content-length"_s};
    // HTTP/2 pseudo-headers such as ":authority" start with a colon. The set holds lower-case
    // names, so the name is lowered before the lookup.
    return name.startsWith(u':') || dropped.contains(name.toLower());
}

// What a browser fetched to draw the page rather than what the page asked of an API.
bool isAsset(const Json& entry) {
    const QString type = text(entry, "_resourceType").toLower();
    // When the browser recorded a resource type, it decides alone: an "xhr" entry that returned
    // image/png is kept. The MIME type of the response is consulted just when there is no resource
    // type.
    if (!type.isEmpty())
        return type == u"image" || type == u"stylesheet" || type == u"script" || type == u"font" ||
               type == u"media";
    QString mime;
    if (const Json* response = member(entry, "response"))
        if (const Json* content = member(*response, "content")) mime = text(*content, "mimeType");
    // Cuts the parameters off before comparing: "Text/CSS; charset=utf-8" becomes "text/css".
    mime = mime.section(u';', 0, 0).trimmed().toLower();
    return mime.startsWith(u"image/") || mime.startsWith(u"font/") || mime == u"text/css" ||
           mime.contains(u"javascript") || mime == u"application/font-woff" ||
           mime.startsWith(u"video/") || mime.startsWith(u"audio/");
}

// Joins method, host and decoded path and leaves the query out: a POST to /v1/a%20b on host h is
// named "POST h/v1/a b". A URL in which QUrl finds no host is shown whole.
QString requestName(const QString& method, const QString& url) {
    const QUrl parsed(url);
    QString path = parsed.path(QUrl::FullyDecoded);
    if (path.isEmpty()) path = u"/"_s;
    return method + u' ' + (parsed.host().isEmpty() ? url : parsed.host() + path);
}

}  // namespace

bool isHar(const Json& tree) {
    const Json* log = member(tree, "log");
    // Accepts "entries" of any type; fromTree tests for an array itself, so a wrong type gets its
    // own error message.
    return log && log->is_object() && member(*log, "entries");
}

HarImport fromTree(const Json& tree, const QString& name, bool skipAssets) {
    HarImport result;
    if (!isHar(tree)) {
        result.error = u"The file is not a HAR log (no log.entries)."_s;
        return result;
    }
    // Both lookups can be dereferenced because isHar has just found the two members.
    const Json& entries = *member(*member(tree, "log"), "entries");
    if (!entries.is_array()) {
        result.error = u"The HAR log's entries are not a list."_s;
        return result;
    }
    // children starts as an empty list rather than unset, since the loop appends through it.
    SidebarItem folder{.id = identifiers::newId(),
                       .name = name,
                       .type = SidebarItemType::folder,
                       .children = QList<SidebarItem>(),
                       .isExpanded = true};
    qsizetype skipped = 0;
    qsizetype index = 0;
    for (const Json& entry : entries) {
        // Raised for entries that are left out as well, so a note's number is the entry's place in
        // the log, from 1.
        ++index;
        const Json* r = member(entry, "request");
        if (!r || !r->is_object()) {
            result.notes.append(u"Entry %1: no request, left out"_s.arg(index));
            continue;
        }
        // Assets are just counted here and reported in one note at the end, as a page can load
        // hundreds of them.
        if (skipAssets && isAsset(entry)) {
            ++skipped;
            continue;
        }
        RequestModel m;
        m.method = text(*r, "method", u"GET"_s).trimmed();
        if (m.method.isEmpty()) m.method = u"GET"_s;
        m.url = text(*r, "url");
        // The URL is cut to 80 characters because a data: URL carries its whole content and would
        // fill the note.
        const QString where = u"Entry %1 (%2)"_s.arg(index).arg(m.method + u' ' + m.url.left(80));
        if (m.url.startsWith(u"data:") || m.url.startsWith(u"blob:") ||
            m.url.startsWith(u"chrome")) {
            result.notes.append(where + u": not an HTTP request, left out"_s);
            continue;
        }
        // Unlike the schemes above, this one adds its note and goes on, so the request is still
        // created.
        if (m.url.startsWith(u"ws:") || m.url.startsWith(u"wss:"))
            result.notes.append(where + u": a WebSocket; only its opening request is kept"_s);
        QList<OrderedMap::Entry> headers;
        if (const Json* list = member(*r, "headers"); list && list->is_array())
            for (const Json& h : *list) {
                const QString key = text(h, "name");
                if (key.isEmpty() || droppedHeader(key)) continue;
                headers.append({key, text(h, "value")});
            }
        // Finds the first Content-Type among the headers kept so far, or -1. It reads headers by
        // reference and gives a position, so it has to be called again after a change to the list,
        // and before the list is moved into the model.
        const auto typeHeader = [&headers] {
            for (qsizetype i = 0; i < headers.size(); ++i)
                if (headers.at(i).first.compare(u"content-type", Qt::CaseInsensitive) == 0)
                    return i;
            return qsizetype(-1);
        };
        // Cleared first, so an entry without postData ends up with no body type, whatever the
        // model starts with.
        m.bodyContentType.clear();
        if (const Json* post = member(*r, "postData"); post && post->is_object()) {
            const QString mime = text(*post, "mimeType");
            const QString base = mime.section(u';', 0, 0).trimmed().toLower();
            const Json* params = member(*post, "params");
            const bool hasParams = params && params->is_array() && !params->empty();
            // A form type alone is not enough: with "params" missing or empty, the body falls to
            // the last branch and is kept as plain text with its MIME type.
            if (base == request_body::kFormType && hasParams) {
                m.bodyKind = request_body::kForm;
                for (const Json& p : *params)
                    if (const std::optional<QString> n = textOf(p, "name"))
                        m.formFields.set(*n, text(p, "value"));
                m.bodyContentType = request_body::kFormType;
            } else if (base == request_body::kMultipartType && hasParams) {
                m.bodyKind = request_body::kMultipart;
                for (const Json& p : *params) {
                    const std::optional<QString> n = textOf(p, "name");
                    if (!n) continue;
                    MultipartPart part{.name = *n};
                    // The presence of "fileName" is what makes a part a file. Its value is then
                    // the name found in the log, which the user has to replace with a real file,
                    // hence the note.
                    if (const std::optional<QString> file = textOf(p, "fileName")) {
                        part.isFile = true;
                        part.value = *file;
                        part.contentType = text(p, "contentType");
                        result.notes.append(where + u": the file \""_s + *file +
                                            u"\" is not in the log; choose it for part \""_s + *n +
                                            u'"');
                    } else {
                        part.value = text(p, "value");
                    }
                    m.multipartParts.append(part);
                }
                // Its boundary was the browser's; libcurl writes its own.
                if (const qsizetype i = typeHeader(); i >= 0) headers.removeAt(i);
            } else {
                m.body = text(*post, "text");
                m.bodyContentType = mime;
            }
            // The type is among the headers as the browser sent it.
            if (m.bodyKind != request_body::kMultipart && typeHeader() >= 0)
                m.bodyContentType.clear();
        }
        m.headers = OrderedMap::fromEntries(std::move(headers));
        const QString entryName = requestName(m.method, m.url);
        m.name = entryName;
        folder.children->append({.id = identifiers::newId(), .name = entryName, .request = m});
        ++result.requestCount;
    }
    if (skipped)
        result.notes.append(
            u"%1 image, style sheet, script and font request(s) skipped"_s.arg(skipped));
    // Set even when no entry was kept, so a log with an empty list gives an empty folder and no
    // error.
    result.folder = folder;
    return result;
}

HarImport parse(const QByteArray& text, const QString& name, bool skipAssets) {
    HarImport result;
    if (text.size() > kMaxBytes) {
        result.error = u"The file is larger than 50 MB and was not read."_s;
        return result;
    }
    // HAR is JSON; the nesting of a log is shallow.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            // Steps over the escaped byte, so \" does not end the string. Brackets inside strings,
            // common in logged JSON bodies, therefore do not count as nesting.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Stops at the 257th open bracket, before Json::parse builds anything from the text.
            if (++depth > 256) {
                result.error = u"The file is nested deeper than 256 levels."_s;
                return result;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which is
    // tested next.
    const Json tree = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (tree.is_discarded()) {
        result.error = u"The file is not valid JSON."_s;
        return result;
    }
    return fromTree(tree, name, skipAssets);
}

}  // namespace har_import
