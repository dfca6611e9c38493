/*
 * Turns an OpenAPI 3 or Swagger 2.0 description into a folder of requests, an environment per
 * server and a list of notes. parseFile checks the size and hands the bytes to parse, which gives
 * the tree to a Reader and walks its paths; operationItem then builds one request from the
 * parameters, body and security it finds. References go through the Reader, which loads other
 * files as needed, and a Sampler invents values where the description gives none. Once the version
 * is accepted, what cannot be carried over becomes a note, not an error. Pointers into the trees
 * last only as long as the Reader.
 */
#include "interchange/openapi/openapi_import.h"

#include "interchange/openapi/document_reader.h"
#include "models/identifiers.h"
#include "models/oauth2_settings.h"
#include "models/request_body.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace openapi_import {

namespace {

// Anything but a string or null comes back as its JSON text. This matters for an unquoted YAML
// version: "swagger: 2.0" is read as a float, dumps as "2.0" and still passes the check for "2."
// in parse.
QString text(const json& j) {
    if (j.is_string()) return QString::fromStdString(j.get<std::string>());
    if (j.is_null()) return {};
    return QString::fromStdString(j.dump());
}

// Absent, null and empty values all give an empty string here; use find() where the difference
// matters.
QString member(const json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it == object.end() ? QString() : text(*it);
}

// Null means that the key is absent or that `object` is not an object. A key holding a JSON null
// still gives a valid pointer. The pointer leads into `object`, so it lasts no longer than that
// tree.
const json* find(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// One document (the description or a file it refers to) and where it lies.
struct Document {
    json tree;
    QString path;  // absolute; empty for text given without a file
};

// A value found by following references, and the document it lies in (the one whose
// folder its own references are relative to).
struct Located {
    const json* value = nullptr;
    const Document* document = nullptr;
};

// JSON Pointer (RFC 6901) into `root`; null when it leads nowhere.
const json* pointer(const json& root, const QString& fragment) {
    const json* at = &root;
    // An empty fragment means the whole document, which is what a reference such as "common.yaml"
    // without a "#" asks for.
    if (fragment.isEmpty() || fragment == u"/") return at;
    const QStringList parts = fragment.mid(fragment.startsWith(u'/') ? 1 : 0).split(u'/');
    for (QString part : parts) {
        // Splitting comes before decoding, so an encoded slash (%2F) stays inside its part. For
        // example "/paths/~1pets~1%7Bid%7D/get" gives the keys "paths", "/pets/{id}" and "get".
        part = QString::fromUtf8(QByteArray::fromPercentEncoding(part.toUtf8()));
        // "~1" must be replaced before "~0". The part "~01" stands for the key "~1"; in the other
        // order it would first become "~1" and then, wrongly, "/".
        part.replace(u"~1"_s, u"/"_s).replace(u"~0"_s, u"~"_s);
        if (at->is_object()) {
            const auto it = at->find(part.toStdString());
            if (it == at->end()) return nullptr;
            at = &*it;
        } else if (at->is_array()) {
            // Array parts must be whole numbers within the array; "-1", "x" or an index equal to
            // the size lead nowhere.
            bool ok = false;
            const qsizetype i = part.toLongLong(&ok);
            if (!ok || i < 0 || i >= qsizetype(at->size())) return nullptr;
            at = &(*at)[size_t(i)];
        } else {
            return nullptr;
        }
    }
    return at;
}

// Owns each document read during one import and follows references between them. Every Located it
// hands out for a target points into one of these trees, so the Reader must outlive them. It also
// gathers the notes that parse returns at the end.
class Reader {
public:
    explicit Reader(Document root) : _root(std::make_unique<Document>(std::move(root))) {}

    const Document& root() const { return *_root; }
    QStringList notes;

    // Follows `$ref` until a value that is not one (at most 64 steps: a cycle of
    // references to references ends there). A reference that cannot be followed gives an
    // empty value and a note.
    Located resolve(const json& value, const Document& in, const QString& where) {
        // The result may point at `value` itself when that is no reference, so the caller must
        // keep `value` alive as long as the result.
        Located at{&value, &in};
        for (int step = 0; step < 64; ++step) {
            const json* ref = find(*at.value, "$ref");
            // A "$ref" that is not a string does not count as a reference; the object holding it
            // is returned as it is.
            if (!ref || !ref->is_string()) return at;
            // Each step looks up the next reference from the document the last one led to, not
            // from `in`: a relative file name belongs to the file it is written in.
            const Located next = follow(text(*ref), *at.document, where);
            if (!next.value) return {};
            at = next;
        }
        note(where + u": a cycle of references"_s);
        return {};
    }

    // Where a reference's target is, or nothing (with a note).
    Located follow(const QString& ref, const Document& in, const QString& where) {
        // "common.yaml#/components/schemas/Pet" splits into the file "common.yaml" and the
        // fragment "/components/schemas/Pet". "#/components/schemas/Pet" has an empty file part
        // and stays in the document `in`. Only one step is taken here: the target may be a
        // reference again, which resolve handles by looping and Sampler by recursion.
        const qsizetype hash = ref.indexOf(u'#');
        const QString file = hash < 0 ? ref : ref.left(hash);
        const QString fragment = hash < 0 ? QString() : ref.mid(hash + 1);
        const Document* doc = &in;
        if (!file.isEmpty()) {
            if (file.contains(u"://"_s) || file.startsWith(u"//")) {
                // The same remote reference may be used by many operations; it is noted the first
                // time only.
                if (!_remote.contains(ref)) {
                    _remote.insert(ref);
                    note(u"Remote reference not fetched: "_s + ref);
                }
                return {};
            }
            doc = load(file, in, where);
            if (!doc) return {};
        }
        const json* target = pointer(doc->tree, fragment);
        if (!target) {
            note(where + u": reference not found: "_s + ref);
            return {};
        }
        return {target, doc};
    }

    void note(const QString& text) {
        // A description with thousands of broken references would make a report no one
        // reads; the first ones say what is wrong.
        if (notes.size() < 500) notes.append(text);
    }

private:
    // Gives the parsed file, reading it at most once. Null means it could not be used; the caller
    // then just gives up, because the note has already been made here.
    const Document* load(const QString& file, const Document& in, const QString& where) {
        if (in.path.isEmpty()) {
            note(where +
                 u": reference to another file, but the description came without "
                 u"a folder: "_s +
                 file);
            return nullptr;
        }
        // The cleaned absolute path is the key of the cache, so "a/../pet.yaml" and "pet.yaml" in
        // the same folder are one document.
        const QString path =
            QDir::cleanPath(QFileInfo(in.path).absoluteDir().absoluteFilePath(file));
        // The stored pointer is null for a file that failed before, so later references to it fail
        // at once, without another read or another note.
        if (const auto it = _files.find(path); it != _files.end()) return it->second.get();
        auto doc = std::make_unique<Document>();
        doc->path = path;
        QFile f(path);
        // Failed files have entries too and count towards the 1000. A missing file has size 0 here
        // and is caught by open().
        if (QFileInfo(path).size() > kMaxBytes || !f.open(QIODevice::ReadOnly) ||
            _files.size() >= 1000) {
            note(where + u": referenced file not read: "_s + file);
            _files.emplace(path, nullptr);
            return nullptr;
        }
        document_reader::Result read = document_reader::read(f.read(kMaxBytes + 1));
        if (!read.error.isEmpty()) {
            note(where + u": referenced file not read: "_s + file + u" ("_s + read.error + u')');
            _files.emplace(path, nullptr);
            return nullptr;
        }
        doc->tree = std::move(read.tree);
        return _files.emplace(path, std::move(doc)).first->second.get();
    }

    // Kept on the heap so that its address stays the same: Located values and the references parse
    // holds point at it.
    std::unique_ptr<Document> _root;
    // Owning pointers keep each document in place while more are added. A null entry marks a file
    // that could not be read.
    std::map<QString, std::unique_ptr<Document>> _files;
    QSet<QString> _remote;
};

// ---- samples from schemas ---------------------------------------------------------------

class Sampler {
public:
    explicit Sampler(Reader& reader) : _reader(reader) {}

    json sample(const json& schema, const Document& doc, int depth = 0) {
        // Two separate limits: 32 levels on one branch, and 20000 calls for the whole life of this
        // Sampler. The second is needed because a wide schema can grow enormously without ever
        // being deep. Past either limit the value is null, and callers treat that as "no sample".
        if (depth > 32 || ++_made > 20000 || !schema.is_object()) return nullptr;
        if (const json* ref = find(schema, "$ref"); ref && ref->is_string()) {
            // A reference met again on its own way down is where a cycle closes: cut there.
            const QString key = doc.path + u'#' + text(*ref);
            // A schema Node whose property "next" refers to Node gives {"next": null}: the inner
            // reference finds its key already in the set. Where the cycle runs through an array's
            // items, the array stays empty.
            if (_visiting.contains(key)) return nullptr;
            const Located at = _reader.follow(text(*ref), doc, u"schema"_s);
            if (!at.value) return nullptr;
            // `at.document`, not `doc`, goes down with the target, since its own references are
            // relative to the file it lies in. The key is removed afterwards so that a sibling
            // property using the same schema still gets its full sample.
            _visiting.insert(key);
            json out = sample(*at.value, *at.document, depth + 1);
            _visiting.remove(key);
            return out;
        }
        // From here on order is precedence: values written in the description (example, examples,
        // default, const, enum) win over anything made up from the type.
        if (const json* e = find(schema, "example")) return *e;
        if (const json* e = find(schema, "examples"); e && e->is_array() && !e->empty())
            return (*e)[0];
        if (const json* d = find(schema, "default")) return *d;
        if (const json* c = find(schema, "const")) return *c;
        if (const json* e = find(schema, "enum"); e && e->is_array() && !e->empty()) return (*e)[0];
        if (const json* all = find(schema, "allOf"); all && all->is_array()) {
            json merged = nullptr;
            for (const json& part : *all) {
                // Object parts are merged key by key and a later part overwrites an earlier one:
                // {"id": 0} and {"id": 5, "name": "string"} give {"id": 5, "name": "string"}. A
                // part that is not an object counts only while nothing has been merged yet.
                json s = sample(part, doc, depth + 1);
                if (s.is_object() && (merged.is_object() || merged.is_null())) {
                    if (merged.is_null()) merged = json::object();
                    for (auto it = s.begin(); it != s.end(); ++it) merged[it.key()] = it.value();
                } else if (merged.is_null()) {
                    merged = std::move(s);
                }
            }
            // Properties beside allOf belong to the same object.
            if (find(schema, "properties")) {
                // objectSample is called directly because sample() would see the same allOf again
                // and come straight back here.
                json own = objectSample(schema, doc, depth);
                if (merged.is_null()) merged = json::object();
                if (merged.is_object())
                    for (auto it = own.begin(); it != own.end(); ++it)
                        merged[it.key()] = it.value();
            }
            return merged;
        }
        // Only the first alternative is sampled, and "oneOf" is looked at before "anyOf".
        for (const char* key : {"oneOf", "anyOf"})
            if (const json* any = find(schema, key); any && any->is_array() && !any->empty())
                return sample((*any)[0], doc, depth + 1);

        QString type = member(schema, "type");
        // The type may be a list, as in ["null", "string"]; the first entry other than "null" is
        // used, here "string". The clear() is needed because member() has put the whole list's
        // JSON text into `type`.
        if (const json* t = find(schema, "type"); t && t->is_array()) {
            type.clear();
            for (const json& one : *t)
                if (one.is_string() && one != "null") {
                    type = text(one);
                    break;
                }
        }
        // Schemas often leave the type out; it is then taken from the keywords that only make
        // sense for an object or an array.
        if (type.isEmpty()) {
            if (find(schema, "properties"))
                type = u"object"_s;
            else if (find(schema, "items"))
                type = u"array"_s;
        }
        if (type == u"object") return objectSample(schema, doc, depth);
        if (type == u"array") {
            json array = json::array();
            if (const json* items = find(schema, "items")) {
                json item = sample(*items, doc, depth + 1);
                // A null item means there was nothing to sample or a limit or cycle was met; the
                // array is then left empty instead of holding a null.
                if (!item.is_null()) array.push_back(std::move(item));
            }
            return array;
        }
        if (type == u"integer") {
            // The minimum is used as the sample so that the value lies in range: with "minimum": 5
            // the result is 5, without it 0.
            if (const json* m = find(schema, "minimum"); m && m->is_number()) return *m;
            return 0;
        }
        if (type == u"number") {
            if (const json* m = find(schema, "minimum"); m && m->is_number()) return *m;
            return 0.0;
        }
        if (type == u"boolean") return true;
        if (type == u"string") return stringSample(member(schema, "format"));
        return nullptr;
    }

private:
    // Samples each property one level deeper. A property whose sample is null keeps its key with a
    // null value, so the user still sees that the field exists.
    json objectSample(const json& schema, const Document& doc, int depth) {
        json object = json::object();
        if (const json* props = find(schema, "properties"); props && props->is_object()) {
            for (auto it = props->begin(); it != props->end(); ++it) {
                // Read-only properties are the server's to fill.
                if (const json* ro = find(it.value(), "readOnly"); ro && *ro == true) continue;
                object[it.key()] = sample(it.value(), doc, depth + 1);
            }
        }
        return object;
    }

    // Fixed values, so importing the same description twice gives the same requests. A format not
    // in the table, or none at all, gives "string".
    static json stringSample(const QString& format) {
        static const QHash<QString, QString> samples = {
            {u"date-time"_s, u"2024-01-01T12:00:00Z"_s},
            {u"date"_s, u"2024-01-01"_s},
            {u"time"_s, u"12:00:00Z"_s},
            {u"uuid"_s, u"3fa85f64-5717-4562-b3fc-2c963f66afa6"_s},
            {u"email"_s, u"user@example.com"_s},
            {u"uri"_s, u"https://example.com"_s},
            {u"url"_s, u"https://example.com"_s},
            {u"hostname"_s, u"example.com"_s},
            {u"ipv4"_s, u"192.0.2.1"_s},
            {u"ipv6"_s, u"2001:db8::1"_s},
            {u"byte"_s, u"c3RyaW5n"_s},
            {u"password"_s, u"********"_s},
        };
        return samples.value(format, u"string"_s).toStdString();
    }

    Reader& _reader;
    // Only the references on the way down to the current schema, not all those met so far.
    QSet<QString> _visiting;
    int _made = 0;
};

// ---- operations --------------------------------------------------------------------------

const QStringList kMethods = {u"get"_s,     u"put"_s,  u"post"_s,  u"delete"_s,
                              u"options"_s, u"head"_s, u"patch"_s, u"trace"_s};

// The text put into fields and parameters: a string comes without quotes, everything else as
// compact JSON, so true becomes "true" and [1,2] becomes "[1,2]".
QString valueText(const json& v) {
    if (v.is_string()) return text(v);
    if (v.is_null()) return {};
    return QString::fromStdString(v.dump());
}

// Parameters after ";" and letter case are ignored, so "application/vnd.api+json; charset=utf-8"
// counts as JSON. The wildcards count too, since a JSON sample satisfies them.
bool isJsonType(const QString& mediaType) {
    const QString m = mediaType.section(u';', 0, 0).trimmed().toLower();
    return m == u"application/json" || m.endsWith(u"+json") || m == u"*/*" || m == u"application/*";
}

// What stays the same for all operations of one import. parse fills it by position, so the order
// of the fields matters there.
struct Context {
    Reader& reader;
    bool swagger = false;
    json securitySchemes;  // resolved later per use
    // Points into the root document's tree, which the Reader owns; null when the description sets
    // no security for the whole API.
    const json* rootSecurity = nullptr;
    QStringList consumes;  // Swagger 2.0
};

// A parameter is identified by its name and place together: a query "id" and a header "id" are two
// parameters.
struct Parameter {
    QString name;
    QString in;
    bool required = false;
    QString value;
};

// The parameter's example or default, or a sample of its schema.
QString parameterValue(const json& p, const Document& doc, Context& c) {
    // Values are tried in order: example, examples, default, enum, and last a sample of the
    // schema. Swagger 2.0 puts default and enum on the parameter itself, while OpenAPI 3 has them
    // in its schema, where the Sampler finds them.
    if (const json* e = find(p, "example")) return valueText(*e);
    if (const json* ex = find(p, "examples"); ex && ex->is_object() && !ex->empty()) {
        // Only the first named example is used. It may be a reference, so it is resolved before
        // its "value" is read.
        const Located first = c.reader.resolve(ex->begin().value(), doc, u"example"_s);
        if (first.value)
            if (const json* v = find(*first.value, "value")) return valueText(*v);
    }
    if (const json* d = find(p, "default")) return valueText(*d);
    if (const json* e = find(p, "enum"); e && e->is_array() && !e->empty())
        return valueText((*e)[0]);
    if (const json* s = find(p, "schema")) {
        Sampler sampler(c.reader);
        const json v = sampler.sample(*s, doc);
        // An object or array sample has no plain form as one parameter value, so the parameter is
        // left empty.
        if (!v.is_null() && !v.is_object() && !v.is_array()) return valueText(v);
    }
    return {};
}

// An oauth2 scheme into the OAuth 2.0 settings: the first flow that is a grant here
// (OpenAPI 3's "flows", Swagger 2.0's "flow"), its URLs, and the scopes the operation asks
// for. False when it has none (an implicit flow alone): the token is then left to the user.
bool applyOAuth2(RequestModel& r, const json& scheme, const json& scopes) {
    OAuth2Settings o;
    bool found = false;
    // `flow` is whichever object holds the URLs: an entry of "flows" in OpenAPI 3, the scheme
    // itself in Swagger 2.0.
    const auto take = [&](const json& flow, const QString& grant) {
        o.grantType = grant;
        o.authUrl = member(flow, "authorizationUrl");
        o.tokenUrl = member(flow, "tokenUrl");
        found = true;
    };
    if (const json* flows = find(scheme, "flows"); flows && flows->is_object()) {
        // The order of this list decides, not the order in the description: a scheme offering both
        // password and authorizationCode gets the authorization code grant.
        const std::pair<const char*, QString> order[] = {
            {"authorizationCode", OAuth2Settings::kAuthorizationCode},
            {"clientCredentials", OAuth2Settings::kClientCredentials},
            {"password", OAuth2Settings::kPassword}};
        for (const auto& [key, grant] : order) {
            if (const json* flow = find(*flows, key); flow && flow->is_object()) {
                take(*flow, grant);
                break;
            }
        }
    } else {
        const QString flow = member(scheme, "flow");
        if (flow == u"accessCode") take(scheme, OAuth2Settings::kAuthorizationCode);
        if (flow == u"application") take(scheme, OAuth2Settings::kClientCredentials);
        if (flow == u"password") take(scheme, OAuth2Settings::kPassword);
    }
    // The request has not been touched yet at this point, so applyAuth can go on to its note about
    // a scheme that is not carried over.
    if (!found) return false;
    QStringList wanted;
    if (scopes.is_array())
        for (const json& scope : scopes)
            if (scope.is_string()) wanted.append(QString::fromStdString(scope.get<std::string>()));
    // OAuth 2.0 writes scopes as one string separated by spaces: ["read", "write"] becomes "read
    // write".
    o.scope = wanted.join(u' ');
    r.authType = u"OAuth 2.0"_s;
    r.oauth2 = std::move(o);
    return true;
}

// A request here has one kind of authentication, so of the listed alternatives the first is taken,
// and of that one its first scheme. An empty list leaves the request without any.
void applyAuth(RequestModel& r, const json& security, Context& c, const QString& where) {
    if (!security.is_array() || security.empty()) return;
    const json& first = security[0];
    if (!first.is_object() || first.empty()) return;  // {} means: no auth needed
    const std::string name = first.begin().key();
    const json* scheme = find(c.securitySchemes, name.c_str());
    if (!scheme) {
        c.reader.note(where + u": unknown security scheme "_s + QString::fromStdString(name));
        return;
    }
    // The schemes were copied from the root document, so their references are followed from there,
    // whichever file the operation lies in.
    const Located s = c.reader.resolve(*scheme, c.reader.root(), where);
    if (!s.value) return;
    const QString type = member(*s.value, "type");
    const QString httpScheme = member(*s.value, "scheme").toLower();
    // Swagger 2.0 has a type "basic" of its own; OpenAPI 3 writes it as type "http" with scheme
    // "basic".
    if (type == u"basic" || (type == u"http" && httpScheme == u"basic")) {
        r.authType = u"Basic Auth"_s;
        r.authUsername = QString();
        r.authPassword = QString();
    } else if (type == u"http" && httpScheme == u"bearer") {
        r.authType = u"Bearer Token"_s;
        r.authToken = QString();
    } else if (type == u"apiKey") {
        const QString in = member(*s.value, "in");
        if (in == u"header" || in == u"query") {
            r.authType = u"API Key"_s;
            r.apiKeyName = member(*s.value, "name");
            r.apiKeyValue = QString();
            r.apiKeyIn = in;
        } else {
            c.reader.note(where + u": API key in a "_s + in + u" not carried over"_s);
        }
    } else if (type == u"oauth2" && applyOAuth2(r, *s.value, first.begin().value())) {
        // The client's id and secret are the user's to fill in.
    } else {
        c.reader.note(where + u": security scheme \""_s + QString::fromStdString(name) + u"\" ("_s +
                      (type == u"http" ? u"http "_s + httpScheme : type) + u") not carried over"_s);
    }
}

// The body: example, examples, or a sample of the schema, as text of its media type.
void applyBody(RequestModel& r, const QString& mediaType, const json& media, const Document& doc,
               Context& c, const QString& where) {
    // Set as written, with any parameters such as a charset; `m` below is the trimmed lower-case
    // form used only for comparing.
    r.bodyContentType = mediaType;
    json value = nullptr;
    bool found = false;
    if (const json* e = find(media, "example")) {
        value = *e;
        // `found` is kept apart from `value` because an example may itself be null; no sample is
        // then made in its place.
        found = true;
    } else if (const json* ex = find(media, "examples"); ex && ex->is_object() && !ex->empty()) {
        const Located first = c.reader.resolve(ex->begin().value(), doc, where);
        if (first.value)
            if (const json* v = find(*first.value, "value")) {
                value = *v;
                found = true;
            }
    }
    if (!found) {
        if (const json* s = find(media, "schema")) {
            Sampler sampler(c.reader);
            value = sampler.sample(*s, doc);
        }
    }
    const QString m = mediaType.section(u';', 0, 0).trimmed().toLower();
    // Form and multipart bodies need named fields, so they are built only from an object. Any
    // other value goes on to the plain text handling at the end.
    if (m == request_body::kFormType && value.is_object()) {
        r.bodyKind = request_body::kForm;
        for (auto it = value.begin(); it != value.end(); ++it)
            r.formFields.set(QString::fromStdString(it.key()), valueText(it.value()));
        return;
    }
    if (m == request_body::kMultipartType && value.is_object()) {
        // The type carries a boundary only libcurl knows: the part list is the body.
        r.bodyKind = request_body::kMultipart;
        r.bodyContentType.clear();
        // The sampled values do not show which parts are files, so the schema is looked at again
        // for each property's format. Both the schema and the property may be references, and the
        // property's is followed from the document its schema lies in.
        const json* schema = find(media, "schema");
        const Located resolved =
            schema ? c.reader.resolve(*schema, doc, where) : Located{nullptr, nullptr};
        const json* properties = resolved.value ? find(*resolved.value, "properties") : nullptr;
        for (auto it = value.begin(); it != value.end(); ++it) {
            MultipartPart part{.name = QString::fromStdString(it.key())};
            if (properties)
                if (const json* prop = find(*properties, it.key().c_str())) {
                    const Located p = c.reader.resolve(*prop, *resolved.document, where);
                    const QString format = p.value ? member(*p.value, "format") : QString();
                    part.isFile = format == u"binary" || format == u"base64";
                }
            if (part.isFile)
                c.reader.note(where + u": choose the file for the part \""_s + part.name + u'"');
            else
                part.value = valueText(it.value());
            r.multipartParts.append(part);
        }
        return;
    }
    // A string is the body text itself, for instance an XML example, and is written without JSON
    // quotes. Other values are written as JSON indented by two spaces.
    if (value.is_string()) {
        r.body = text(value);
    } else if (!value.is_null()) {
        if (!isJsonType(m))
            c.reader.note(where + u": "_s + mediaType + u" body written as a JSON sample"_s);
        r.body = QString::fromStdString(value.dump(2));
    } else {
        r.body = QString();
    }
}

// Falls back from the summary to the operationId and then to a name such as "GET /pets".
// simplified() makes a summary of blanks only count as empty.
QString requestName(const json& op, const QString& method, const QString& path) {
    QString name = member(op, "summary").simplified();
    if (name.isEmpty()) name = member(op, "operationId").simplified();
    if (name.isEmpty()) name = method.toUpper() + u' ' + path;
    return name;
}

// Rewrites path variables from braces to a leading colon: "/pets/{petId}/toys" becomes
// "/pets/:petId/toys". A "{" without a closing "}" is kept as it is.
QString templatedPath(const QString& path) {
    QString out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path.at(i) == u'{') {
            const qsizetype close = path.indexOf(u'}', i);
            if (close > i) {
                out += u':' + path.mid(i + 1, close - i - 1);
                // Jumps to the closing brace; the loop's own ++i then steps past it.
                i = close;
                continue;
            }
        }
        out += path.at(i);
    }
    return out;
}

// Builds the request for one method of one path. `doc` must be the document `pathItem` lies in,
// which differs from the root when the path is a reference to another file, because the references
// in the operation are relative to it.
SidebarItem operationItem(const QString& path, const QString& method, const json& op,
                          const json& pathItem, const Document& doc, Context& c) {
    const QString where = method.toUpper() + u' ' + path;
    RequestModel r;
    r.name = requestName(op, method, path);
    r.method = method.toUpper();
    // Only the path goes through templatedPath; the braces of {{baseUrl}} must survive, as that is
    // the variable parse defines in every environment.
    r.url = u"{{baseUrl}}"_s + templatedPath(path);
    r.bodyContentType.clear();

    // Path-level parameters first; the operation's own replace those of the same name
    // and place.
    QList<Parameter> params;
    auto collect = [&](const json* list) {
        if (!list || !list->is_array()) return;
        for (const json& raw : *list) {
            const Located p = c.reader.resolve(raw, doc, where);
            if (!p.value || !p.value->is_object()) continue;
            Parameter param{member(*p.value, "name"),
                            member(*p.value, "in"),
                            find(*p.value, "required") && *find(*p.value, "required") == true,
                            {}};
            // These two exist only in Swagger 2.0 and describe the body; the scan further down
            // handles them.
            if (param.in == u"body" || param.in == u"formData") continue;
            param.value = parameterValue(*p.value, *p.document, c);
            bool replaced = false;
            for (Parameter& existing : params)
                if (existing.name == param.name && existing.in == param.in) {
                    // Replaced where it stands, so the parameter keeps its position in the list.
                    existing = param;
                    replaced = true;
                }
            if (!replaced) params.append(param);
        }
    };
    collect(find(pathItem, "parameters"));
    collect(find(op, "parameters"));
    for (const Parameter& p : params) {
        if (p.in == u"query") {
            r.params.set(p.name, p.value);
            // Optional parameters are kept with their value but switched off, so the request first
            // sends only what is required.
            if (!p.required) r.disabledParams.append(p.name);
        } else if (p.in == u"header") {
            r.headers.set(p.name, p.value);
            if (!p.required) r.disabledHeaders.append(p.name);
        } else if (p.in == u"path") {
            r.pathVariables.set(p.name, p.value);
        } else if (p.in == u"cookie") {
            c.reader.note(where + u": cookie parameter \""_s + p.name + u"\" not carried over"_s);
        }
    }

    if (c.swagger) {
        // Swagger 2.0: a body parameter, or form parameters.
        QStringList consumes = c.consumes;
        // An operation's own list replaces the global one, it does not add to it. Of the list in
        // force the first type is used, or JSON when there is none.
        if (const json* own = find(op, "consumes"); own && own->is_array() && !own->empty()) {
            consumes.clear();
            for (const json& m : *own) consumes << text(m);
        }
        const QString mediaType = consumes.isEmpty() ? u"application/json"_s : consumes.first();
        QList<MultipartPart> form;
        auto scan = [&](const json* list) {
            if (!list || !list->is_array()) return;
            for (const json& raw : *list) {
                const Located p = c.reader.resolve(raw, doc, where);
                if (!p.value) continue;
                const QString in = member(*p.value, "in");
                if (in == u"body") {
                    // The schema is wrapped as an OpenAPI 3 media object so that applyBody serves
                    // both formats.
                    json media = json::object();
                    if (const json* s = find(*p.value, "schema")) media["schema"] = *s;
                    applyBody(r, mediaType, media, *p.document, c, where);
                } else if (in == u"formData") {
                    MultipartPart part{.name = member(*p.value, "name"),
                                       .isFile = member(*p.value, "type") == u"file"};
                    if (!part.isFile) part.value = parameterValue(*p.value, *p.document, c);
                    form.append(part);
                }
            }
        };
        scan(find(pathItem, "parameters"));
        scan(find(op, "parameters"));
        // One file field is enough to make the form multipart, since a URL-encoded form cannot
        // carry a file; the media type can ask for it too.
        const bool multipart = std::any_of(form.begin(), form.end(),
                                           [](const MultipartPart& p) { return p.isFile; }) ||
                               mediaType.startsWith(request_body::kMultipartType);
        // A body set from a "body" parameter takes precedence; form fields are used only when
        // there is none.
        if (!form.isEmpty() && !r.body && multipart) {
            r.bodyKind = request_body::kMultipart;
            r.bodyContentType.clear();
            for (const MultipartPart& part : form)
                if (part.isFile)
                    c.reader.note(where + u": choose the file for the part \""_s + part.name +
                                  u'"');
            r.multipartParts = form;
        } else if (!form.isEmpty() && !r.body) {
            r.bodyKind = request_body::kForm;
            for (const MultipartPart& part : form) r.formFields.set(part.name, part.value);
            r.bodyContentType = request_body::kFormType;
        }
    } else if (const json* rawBody = find(op, "requestBody")) {
        const Located body = c.reader.resolve(*rawBody, doc, where);
        if (body.value)
            if (const json* content = find(*body.value, "content");
                content && content->is_object() && !content->empty())
                applyBody(r, QString::fromStdString(content->begin().key()),
                          content->begin().value(), *body.document, c, where);
    }

    // The operation's own security replaces the global one even when it is an empty list, which is
    // how a public operation opts out.
    if (const json* security = find(op, "security"))
        applyAuth(r, *security, c, where);
    else if (c.rootSecurity)
        applyAuth(r, *c.rootSecurity, c, where);

    if (const json* callbacks = find(op, "callbacks"); callbacks && callbacks->is_object())
        for (auto it = callbacks->begin(); it != callbacks->end(); ++it)
            c.reader.note(where + u": callback \""_s + QString::fromStdString(it.key()) +
                          u"\" not carried over"_s);

    SidebarItem item{.id = identifiers::newId(), .name = *r.name};
    item.request = r;
    return item;
}

// Server URL with its variables replaced by their defaults.
QString serverUrl(const json& server) {
    QString url = member(server, "url");
    if (const json* vars = find(server, "variables"); vars && vars->is_object())
        for (auto it = vars->begin(); it != vars->end(); ++it)
            url.replace(u'{' + QString::fromStdString(it.key()) + u'}',
                        member(it.value(), "default"));
    while (url.endsWith(u'/')) url.chop(1);
    return url;
}

}  // namespace

// A quick guess from the first 4096 bytes, by JSON key or YAML key, without parsing anything.
// parse makes the real check of the field and its version.
bool looksLikeOpenApi(const QByteArray& text) {
    const QByteArray head = text.left(4096);
    return head.contains("\"openapi\"") || head.contains("\"swagger\"") ||
           head.contains("openapi:") || head.contains("swagger:");
}

// Every early return leaves `error` set and no folder. After the version check nothing fails any
// more: later problems end up in the notes.
OpenApiImport parse(const QByteArray& bytes, const QString& path) {
    OpenApiImport result;
    if (bytes.size() > kMaxBytes) {
        result.error = u"The file is larger than 200 MB and was not read."_s;
        return result;
    }
    document_reader::Result read = document_reader::read(bytes);
    if (!read.error.isEmpty()) {
        result.error = read.error;
        return result;
    }
    // The path is made absolute because the folder of this file is the base for references to
    // other files. Without a path such references are refused with a note.
    Document rootDoc{std::move(read.tree),
                     path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath()};
    const json& root = rootDoc.tree;
    if (!root.is_object() || !(find(root, "openapi") || find(root, "swagger"))) {
        result.error =
            u"This is not an OpenAPI or Swagger description (no \"openapi\" or "
            u"\"swagger\" field)."_s;
        return result;
    }
    const bool swagger = find(root, "swagger") != nullptr;
    const QString version = member(root, swagger ? "swagger" : "openapi");
    if (swagger ? !version.startsWith(u"2.") : !version.startsWith(u"3.")) {
        result.error = (swagger ? u"Swagger "_s : u"OpenAPI "_s) + version +
                       u" is not read here; OpenAPI 3.0, 3.1 and Swagger 2.0 are."_s;
        return result;
    }
    result.format = (swagger ? u"Swagger "_s : u"OpenAPI "_s) + version;

    // The tree moves into the Reader here, so `root` and `rootDoc` must not be used below; `doc`
    // and `tree` take their place.
    Reader reader(std::move(rootDoc));
    const Document& doc = reader.root();
    const json& tree = doc.tree;
    Context c{reader, swagger, json::object(), find(tree, "security"), {}};
    if (swagger) {
        if (const json* s = find(tree, "securityDefinitions"); s && s->is_object())
            c.securitySchemes = *s;
        if (const json* m = find(tree, "consumes"); m && m->is_array())
            for (const json& t : *m) c.consumes << text(t);
    } else if (const json* comps = find(tree, "components")) {
        if (const json* s = find(*comps, "securitySchemes"); s && s->is_object())
            c.securitySchemes = *s;
    }

    QString title = member(find(tree, "info") ? *find(tree, "info") : json(), "title").simplified();
    if (title.isEmpty()) title = u"API"_s;

    // Servers: one environment each.
    QList<QPair<QString, QString>> servers;  // label, url
    if (swagger) {
        const QString host = member(tree, "host");
        QString scheme = u"https"_s;
        if (const json* s = find(tree, "schemes"); s && s->is_array() && !s->empty())
            scheme = text((*s)[0]);
        // "/v2/" becomes "/v2" and a lone "/" becomes empty, so that joining a path gives no
        // double slash.
        QString base = member(tree, "basePath");
        while (base.endsWith(u'/')) base.chop(1);
        if (host.isEmpty())
            reader.note(u"No host: set baseUrl in the environment to the server's address"_s);
        servers.append({QString(), host.isEmpty() ? base : scheme + u"://"_s + host + base});
    } else if (const json* list = find(tree, "servers"); list && list->is_array()) {
        for (const json& server : *list)
            if (server.is_object()) {
                QString label = member(server, "description").simplified();
                servers.append({label, serverUrl(server)});
            }
    }
    // There is always at least one environment, so baseUrl exists for the user to fill in even
    // when its value is empty.
    if (servers.isEmpty()) {
        reader.note(u"No servers: set baseUrl in the environment to the server's address"_s);
        servers.append({QString(), QString()});
    }
    for (qsizetype i = 0; i < servers.size(); ++i) {
        QString name = title;
        // With several servers the title alone would repeat, so the description, or failing that
        // the URL, is added: "Pets (Staging)".
        if (servers.size() > 1)
            name += u" ("_s +
                    (servers.at(i).first.isEmpty() ? servers.at(i).second : servers.at(i).first) +
                    u')';
        result.environments.append(
            {name, {Variable{.name = u"baseUrl"_s, .value = servers.at(i).second}}});
    }

    // Operations, by first tag.
    QList<SidebarItem> top;
    QList<SidebarItem> tagFolders;
    // Holds positions, not pointers, because appending to tagFolders may move its items.
    QHash<QString, qsizetype> tagIndex;
    // The declared tags go first, so the folders follow the order the author gave them. Tags that
    // only operations mention are added behind them as they turn up.
    if (const json* tags = find(tree, "tags"); tags && tags->is_array())
        for (const json& t : *tags) {
            const QString name = member(t, "name");
            if (name.isEmpty() || tagIndex.contains(name)) continue;
            tagIndex.insert(name, tagFolders.size());
            tagFolders.append(SidebarItem{.id = identifiers::newId(),
                                          .name = name,
                                          .type = SidebarItemType::folder,
                                          .children = QList<SidebarItem>()});
        }
    if (const json* paths = find(tree, "paths"); paths && paths->is_object()) {
        for (auto p = paths->begin(); p != paths->end(); ++p) {
            const QString pathText = QString::fromStdString(p.key());
            const Located item = reader.resolve(p.value(), doc, pathText);
            if (!item.value || !item.value->is_object()) continue;
            for (auto m = item.value->begin(); m != item.value->end(); ++m) {
                const QString method = QString::fromStdString(m.key());
                // A path item also holds keys such as "parameters" and "summary"; only the
                // lower-case method names are operations.
                if (!kMethods.contains(method) || !m.value().is_object()) continue;
                SidebarItem request =
                    operationItem(pathText, method, m.value(), *item.value, *item.document, c);
                ++result.requestCount;
                QString tag;
                if (const json* t = find(m.value(), "tags"); t && t->is_array() && !t->empty())
                    tag = text((*t)[0]);
                // A request without a tag goes to the top level; one with several tags is filed
                // under its first only, so it appears once.
                if (tag.isEmpty()) {
                    top.append(request);
                    continue;
                }
                if (!tagIndex.contains(tag)) {
                    tagIndex.insert(tag, tagFolders.size());
                    tagFolders.append(SidebarItem{.id = identifiers::newId(),
                                                  .name = tag,
                                                  .type = SidebarItemType::folder,
                                                  .children = QList<SidebarItem>()});
                }
                tagFolders[tagIndex.value(tag)].children->append(request);
            }
        }
    }
    if (const json* hooks = find(tree, "webhooks"); hooks && hooks->is_object() && !hooks->empty())
        reader.note(QString::number(hooks->size()) +
                    u" webhook(s) not carried over: they are requests the API sends, not ones "
                    u"made to it"_s);

    QList<SidebarItem> children;
    // A declared tag that no operation uses as its first would leave an empty folder, so it is
    // dropped. Untagged requests follow after the folders.
    for (const SidebarItem& f : tagFolders)
        if (!f.children->isEmpty()) children.append(f);
    children += top;
    result.folder = SidebarItem{.id = identifiers::newId(),
                                .name = title,
                                .type = SidebarItemType::folder,
                                .children = children};
    // Copied last, because every step above may still add notes to the Reader.
    result.notes = reader.notes;
    return result;
}

OpenApiImport parseFile(const QString& path) {
    OpenApiImport result;
    QFile file(path);
    // Checked before reading, so an oversized file is never loaded into memory.
    if (QFileInfo(path).size() > kMaxBytes) {
        result.error = u"The file is larger than 200 MB and was not read."_s;
    } else if (!file.open(QIODevice::ReadOnly)) {
        result.error = u"The file could not be read: "_s + file.errorString();
    } else {
        // Reads one byte more than the limit, so that a file larger than its reported size is
        // still refused by the size check in parse.
        return parse(file.read(kMaxBytes + 1), path);
    }
    return result;
}

}  // namespace openapi_import
