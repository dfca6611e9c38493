/*
 * Turns the text of a saved tree into SidebarItem records in one pass of nlohmann's SAX parser.
 * Every open array or object has a Frame on a stack: a start callback pushes it, key() notes which
 * member comes next, value callbacks fill the frame on top, and an end callback pops it and moves
 * the finished value into the frame below. Folder settings and assertions take a side path: they
 * are first built as small JSON values and converted when their item or request closes. A callback
 * that returns false stops the parse, and the entry function then returns nullopt, so a half-read
 * tree never gets out.
 */
#include "services/saved_tree_reader.h"

#include "models/secret_sealer.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// What the frame on top is reading, which decides how the next event is taken: an array of items,
// one item, its request, an object of string pairs, an array of strings, a container being passed
// over, or one being rebuilt as JSON.
enum class Kind { list, item, request, map, keys, skip, capture };

// Known keys of an item and of a request, as bits, so a repeated key is seen at once.
enum ItemKey : unsigned {
    kId = 1,
    kName = 2,
    kType = 4,
    kRequest = 8,
    kChildren = 16,
    kExpanded = 32,
    // A folder's settings (FolderSettings's keys): few and small, so each is captured as a
    // JSON value and read by the records' own reader when its entry ends.
    kSettingsKey = 64
};
// These bits overlap with ItemKey: 64 is kContentType here and kSettingsKey there. A key value
// therefore means something only together with the frame's kind, and tests on it must check the
// kind too.
enum RequestKey : unsigned {
    kRName = 1,
    kUrl = 2,
    kMethod = 4,
    kHeaders = 8,
    kParams = 16,
    kBody = 32,
    kContentType = 64,
    kAuthType = 128,
    kUsername = 256,
    kPassword = 512,
    kToken = 1024,
    kApiKeyName = 2048,
    kApiKeyValue = 4096,
    kApiKeyIn = 8192,
    kDisabledParams = 16384,
    kDisabledHeaders = 32768,
    kPreRequestScript = 65536,
    kTestScript = 131072,
    // Carries on from kTestScript, which is 1 << 17. A new key needs an unused bit, a line in
    // requestKey() and a branch in the callback for its kind of value; without the branch, texts
    // holding it are refused.
    kBodyKind = 1u << 18,
    kFormFields = 1u << 19,
    kDisabledFormFields = 1u << 20,
    kBodyFile = 1u << 21,
    kGraphqlQuery = 1u << 22,
    kGraphqlVariables = 1u << 23,
    kGraphqlOperationName = 1u << 24,
    kPathVariables = 1u << 25,
    kAssertions = 1u << 26,  // captured as JSON, read by the records' reader
};

// Names match exactly, case included. All settings keys come back as the one bit kSettingsKey, so
// the caller has to keep the name itself to tell them apart. A 0 makes key() stop the parse.
unsigned itemKey(const std::string& k) {
    if (k == "id") return kId;
    if (k == "name") return kName;
    if (k == "type") return kType;
    if (k == "request") return kRequest;
    if (k == "children") return kChildren;
    if (k == "isExpanded") return kExpanded;
    if (FolderSettings::isKey(k)) return kSettingsKey;
    return 0;
}

// The counterpart of itemKey() for the members of a request. "name" appears in both, with a
// different bit in each, so the frame's kind must pick the function.
unsigned requestKey(const std::string& k) {
    if (k == "name") return kRName;
    if (k == "url") return kUrl;
    if (k == "method") return kMethod;
    if (k == "headers") return kHeaders;
    if (k == "params") return kParams;
    if (k == "body") return kBody;
    if (k == "bodyContentType") return kContentType;
    if (k == "authType") return kAuthType;
    if (k == "authUsername") return kUsername;
    if (k == "authPassword") return kPassword;
    if (k == "authToken") return kToken;
    if (k == "apiKeyName") return kApiKeyName;
    if (k == "apiKeyValue") return kApiKeyValue;
    if (k == "apiKeyIn") return kApiKeyIn;
    if (k == "disabledParams") return kDisabledParams;
    if (k == "disabledHeaders") return kDisabledHeaders;
    if (k == "preRequestScript") return kPreRequestScript;
    if (k == "testScript") return kTestScript;
    if (k == "assertions") return kAssertions;
    if (k == "bodyKind") return kBodyKind;
    if (k == "formFields") return kFormFields;
    if (k == "disabledFormFields") return kDisabledFormFields;
    if (k == "bodyFile") return kBodyFile;
    if (k == "graphqlQuery") return kGraphqlQuery;
    if (k == "graphqlVariables") return kGraphqlVariables;
    if (k == "graphqlOperationName") return kGraphqlOperationName;
    if (k == "pathVariables") return kPathVariables;
    return 0;
}

// State of one open container. The fields serve different kinds, and a frame uses those of its own
// kind.
struct Frame {
    Kind kind;
    // Known keys met so far, as a union of bits. key() uses it to refuse a repeat, end_object() to
    // see whether required members came and whether bodyKind was given.
    unsigned seen = 0;
    // Stays set while a child frame is on top, which is how end_object() and end_array() know
    // where in the parent the finished child goes.
    unsigned key = 0;  // the known key whose value comes next (0: unknown, ignored)
    QList<SidebarItem> list;
    SidebarItem item;
    RequestModel request;
    QList<OrderedMap::Entry> entries;  // of a map, in order (duplicates resolved at its end)
    QStringList keys;                  // of a list of keys
    // Of a map: the name read last, held until its string value arrives.
    QString mapKey;
    int depth = 0;            // for skip: containers still open
    // Null means that nothing was captured. For a request it is an object with the single member
    // "assertions".
    Json captured;            // capture: the object or array being built; item: the settings
    std::string capturedKey;  // capture (of an object): the key whose value comes next
    std::string settingsKey;  // item: the settings key whose value comes next
};

// Receives the parser's events. Each value callback asks in the same order: is there a frame at
// all, is the container being skipped, is the value captured, and only then what the frame's kind
// allows.
class Reader final : public nlohmann::json_sax<Json> {
public:
    // Pushing beyond the reserved 16 frames moves the stack in memory, so a Frame reference must
    // not be used after a push. The sealer is held by reference and must outlive the reader.
    explicit Reader(const SecretSealer& sealer) : _sealer(sealer) { _stack.reserve(16); }

    // Set when the outermost array closes. Text after that array can still fail the parse, so a
    // value here alone does not mean success.
    std::optional<QList<SidebarItem>> result;

    bool null() override {
        if (_stack.empty()) return false;
        if (_skipping()) return true;
        Frame& f = _stack.back();
        // Must come before the switch: inside a captured value null is data to keep, not a missing
        // member.
        if (_captures(f)) return _capture(Json(nullptr));
        switch (f.kind) {
            case Kind::item:
                // Absent and null read alike for all but the two required strings.
                return f.key != kId && f.key != kName;
            case Kind::request:
                // A null kind is an absent one: the older form's rule applies.
                if (f.key == kBodyKind) f.seen &= ~unsigned(kBodyKind);
                // The member keeps its default, as if the key had not been there.
                return true;
            default:
                return false;
        }
    }
    bool boolean(bool value) override {
        if (_stack.empty()) return false;
        if (_skipping()) return true;
        Frame& f = _stack.back();
        if (_captures(f)) return _capture(Json(value));
        if (f.kind == Kind::item) {
            if (f.key == kExpanded) {
                f.item.isExpanded = value;
                return true;
            }
            // A boolean where the type belongs is let through without being stored, so the item
            // keeps its default type.
            return f.key == 0 || f.key == kType;
        }
        return f.kind == Kind::request && f.key == 0;
    }
    bool number_integer(number_integer_t v) override {
        // Captured numbers keep the parser's own distinction of signed, unsigned and floating, so
        // the settings and assertions readers see the same number types as in a parsed document.
        return _inCapture() ? _capture(Json(v)) : _scalar();
    }
    bool number_unsigned(number_unsigned_t v) override {
        return _inCapture() ? _capture(Json(v)) : _scalar();
    }
    bool number_float(number_float_t v, const string_t&) override {
        return _inCapture() ? _capture(Json(v)) : _scalar();
    }
    // Comes only from nlohmann's binary formats, not from JSON text.
    bool binary(binary_t&) override { return false; }

    bool string(string_t& value) override {
        if (_stack.empty()) return false;
        if (_skipping()) return true;
        Frame& f = _stack.back();
        if (_captures(f)) return _capture(Json(value));
        switch (f.kind) {
            case Kind::item:
                switch (f.key) {
                    case 0:
                        return true;
                    case kId:
                        f.item.id = _text(value, false);
                        return true;
                    case kName:
                        f.item.name = _text(value, false);
                        return true;
                    case kType:
                        // One exact text makes a folder and every other one a request:
                        // "SidebarItemType.folder" gives a folder, "folder" alone a request.
                        f.item.type = value == "SidebarItemType.folder" ? SidebarItemType::folder
                                                                        : SidebarItemType::request;
                        return true;
                    default:
                        return false;
                }
            case Kind::request: {
                RequestModel& r = f.request;
                switch (f.key) {
                    case 0:
                        return true;
                    case kRName:
                        r.name = _text(value, false);
                        return true;
                    case kUrl:
                        r.url = _text(value, false);
                        return true;
                    case kMethod:
                        r.method = _text(value, true);
                        return true;
                    case kBody:
                        r.body = _text(value, false);
                        return true;
                    case kContentType:
                        r.bodyContentType = _text(value, true);
                        return true;
                    case kAuthType:
                        r.authType = _text(value, true);
                        return true;
                    case kUsername:
                        r.authUsername = _text(value, true);
                        return true;
                    case kPassword: {
                        // Secrets are read without sharing, so the stored text does not enter the
                        // pool. When open() yields nothing, the stored form is kept in the locked
                        // field instead of being lost; the token and the API key value follow the
                        // same pattern.
                        const QString stored = _text(value, false);
                        r.authPassword = _sealer.open(stored);
                        if (!r.authPassword) r.lockedPassword = stored;
                        return true;
                    }
                    case kToken: {
                        const QString stored = _text(value, false);
                        r.authToken = _sealer.open(stored);
                        if (!r.authToken) r.lockedToken = stored;
                        return true;
                    }
                    case kApiKeyName:
                        r.apiKeyName = _text(value, true);
                        return true;
                    case kApiKeyValue: {
                        const QString stored = _text(value, false);
                        r.apiKeyValue = _sealer.open(stored);
                        if (!r.apiKeyValue) r.lockedApiKeyValue = stored;
                        return true;
                    }
                    case kApiKeyIn:
                        r.apiKeyIn = _text(value, true);
                        return true;
                    case kPreRequestScript:
                        r.preRequestScript = _text(value, false);
                        return true;
                    case kTestScript:
                        r.testScript = _text(value, false);
                        return true;
                    case kBodyKind:
                        r.bodyKind = _text(value, true);
                        return true;
                    case kBodyFile:
                        r.bodyFile = _text(value, false);
                        return true;
                    case kGraphqlQuery:
                        r.graphqlQuery = _text(value, false);
                        return true;
                    case kGraphqlVariables:
                        r.graphqlVariables = _text(value, false);
                        return true;
                    case kGraphqlOperationName:
                        r.graphqlOperationName = _text(value, true);
                        return true;
                    default:
                        return false;
                }
            }
            case Kind::map:
                // The limit counts UTF-8 bytes, not characters: "application/json" (16 bytes) is
                // shared, a value of 41 bytes gets its own string. Repeated names are all appended
                // here.
                f.entries.append({f.mapKey, _text(value, value.size() <= kShared)});
                return true;
            case Kind::keys:
                f.keys.append(_text(value, true));
                return true;
            default:
                return false;
        }
    }

    bool start_object(std::size_t) override {
        // Within a skipped container nested ones are only counted; no frame is pushed for them.
        if (_skipping()) return ++_stack.back().depth, true;
        // The outermost value must be an array, so an object there is refused.
        if (_stack.empty()) return false;
        Frame& f = _stack.back();
        if (_captures(f)) return _pushCapture(Json::object()), true;
        if (f.kind == Kind::list) return _push(Kind::item), true;
        if (f.kind == Kind::item && f.key == kRequest) return _push(Kind::request), true;
        if (f.kind == Kind::request && (f.key == kHeaders || f.key == kParams ||
                                        f.key == kFormFields || f.key == kPathVariables))
            return _push(Kind::map), true;
        if ((f.kind == Kind::item || f.kind == Kind::request) &&
            (f.key == 0 || (f.kind == Kind::item && f.key == kType)))
            return _push(Kind::skip), true;
        return false;
    }

    bool end_object() override {
        Frame& f = _stack.back();
        if (f.kind == Kind::skip) return _endSkip();
        if (f.kind == Kind::capture) return _endCapture();
        // The frame is moved out before the pop because popping destroys it. A frame below always
        // exists, since the outermost container is an array.
        Frame done = std::move(f);
        _stack.pop_back();
        Frame& parent = _stack.back();
        switch (done.kind) {
            case Kind::item:
                // Both bits must be set: an item with id and request but no name has seen = 1 | 8
                // = 9, and 9 & 3 is 1, not 3, so it is refused.
                if ((done.seen & (kId | kName)) != (kId | kName)) return false;
                if (!done.captured.is_null()) {
                    // The exception has to be caught here: the entry function catches nlohmann's
                    // exceptions only, and another type would pass through it to the caller.
                    try {
                        done.item.settings = FolderSettings::readFrom(done.captured, _sealer);
                    } catch (const std::exception&) {
                        return false;  // the thorough reader names what is wrong
                    }
                }
                // A request named like its entry (the usual case) shares the entry's name.
                if (done.item.request && done.item.request->name == done.item.name)
                    done.item.request->name = done.item.name;
                parent.list.append(std::move(done.item));
                return true;
            case Kind::request:
                if (!done.captured.is_null()) {
                    try {
                        done.request.assertions =
                            assertions::fromJson(done.captured["assertions"], QString());
                    } catch (const std::exception&) {
                        return false;  // the thorough reader names what is wrong
                    }
                }
                // Waits for the end of the request because members may come in any order; earlier,
                // a bodyKind still to come would be missed. A null bodyKind has had its bit
                // cleared and lands here too.
                if (!(done.seen & kBodyKind)) RequestModel::readOlderForm(done.request);
                parent.item.request = std::move(done.request);
                return true;
            case Kind::map:
                // The parent's key still names the member that opened this map, so mapOf() finds
                // the right field.
                mapOf(parent) = OrderedMap::fromEntries(std::move(done.entries));
                return true;
            default:
                return false;
        }
    }

    bool start_array(std::size_t) override {
        if (_skipping()) return ++_stack.back().depth, true;
        if (_stack.empty()) return _push(Kind::list), true;
        Frame& f = _stack.back();
        if (_captures(f)) return _pushCapture(Json::array()), true;
        if (f.kind == Kind::item && f.key == kChildren) {
            // Each level is a list and an item; the thorough reader names a tree too deep.
            if (_stack.size() >= 2 * std::size_t(SidebarItem::kMaxDepth)) return false;
            return _push(Kind::list), true;
        }
        if (f.kind == Kind::request &&
            (f.key == kDisabledParams || f.key == kDisabledHeaders || f.key == kDisabledFormFields))
            return _push(Kind::keys), true;
        if ((f.kind == Kind::item || f.kind == Kind::request) &&
            (f.key == 0 || (f.kind == Kind::item && f.key == kType)))
            return _push(Kind::skip), true;
        return false;
    }

    bool end_array() override {
        Frame& f = _stack.back();
        if (f.kind == Kind::skip) return _endSkip();
        if (f.kind == Kind::capture) return _endCapture();
        if (f.kind == Kind::keys) {
            QStringList keys = std::move(f.keys);
            _stack.pop_back();
            Frame& parent = _stack.back();
            RequestModel& r = parent.request;
            (parent.key == kDisabledHeaders  ? r.disabledHeaders
             : parent.key == kDisabledParams ? r.disabledParams
                                             : r.disabledFormFields) = std::move(keys);
            return true;
        }
        QList<SidebarItem> list = std::move(f.list);
        _stack.pop_back();
        if (_stack.empty()) {
            result = std::move(list);
            return true;
        }
        // Only an item's children open an inner list, so the frame below is that item.
        _stack.back().item.children = std::move(list);
        return true;
    }

    bool key(string_t& name) override {
        if (_skipping()) return true;
        Frame& f = _stack.back();
        if (f.kind == Kind::map) {
            // No check for repeats here: a map may hold the same name twice, and
            // OrderedMap::fromEntries() gets both entries.
            f.mapKey = _text(name, true);
            return true;
        }
        if (f.kind == Kind::capture) {
            // In a captured object a repeated name is not refused; the later value replaces the
            // earlier one.
            f.capturedKey = name;
            return true;
        }
        const unsigned k = f.kind == Kind::item ? itemKey(name) : requestKey(name);
        // A key this reader does not know may be one the records do (a field added since):
        // skipping it would drop the field at the next store, so the thorough reader,
        // which knows every field, takes the text.
        if (k == 0) return false;
        if (k & f.seen) return false;  // a repeated key: let the thorough reader decide
        // A request key this reader does not know (a password kept apart from the URL,
        // switched-off rows, options) must not be dropped: the thorough reader knows them.
        if (k == 0 && f.kind == Kind::request) return false;
        if (f.kind == Kind::item && k == kSettingsKey) {
            // All settings keys share one bit, so marking it in `seen` would make a second,
            // different setting look like a repeat. The names already captured are checked
            // instead.
            if (f.captured.contains(name)) return false;
            f.settingsKey = name;
        } else {
            f.seen |= k;
        }
        f.key = k;
        return true;
    }

    // Returning false makes sax_parse() return false for malformed text instead of throwing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    static constexpr std::size_t kShared = 40;  // strings this short are shared

    // Takes a number outside a captured value. Nothing is stored: the answer only says whether the
    // parse may go on.
    bool _scalar() {
        if (_stack.empty()) return false;
        if (_skipping()) return true;
        const Frame& f = _stack.back();
        // Numbers are never a known field's kind; a type that is not text means a request.
        return (f.kind == Kind::item || f.kind == Kind::request) &&
               (f.key == 0 || (f.kind == Kind::item && f.key == kType));
    }
    // The request's map that the key being read names.
    static OrderedMap& mapOf(Frame& request) {
        // start_object() opens a map for four keys only, so the default branch stands for
        // kPathVariables.
        RequestModel& r = request.request;
        switch (request.key) {
            case kHeaders:
                return r.headers;
            case kParams:
                return r.params;
            case kFormFields:
                return r.formFields;
            default:
                return r.pathVariables;
        }
    }
    bool _skipping() const { return !_stack.empty() && _stack.back().kind == Kind::skip; }
    // True when the next value belongs to a captured settings value.
    static bool _captures(const Frame& f) {
        // The kind checks are needed because the bits overlap: without them a request's
        // bodyContentType (64) would be taken for a folder setting (also 64).
        return f.kind == Kind::capture || (f.kind == Kind::item && f.key == kSettingsKey) ||
               (f.kind == Kind::request && f.key == kAssertions);
    }
    bool _inCapture() const { return !_stack.empty() && _captures(_stack.back()); }
    void _pushCapture(Json value) {
        _stack.push_back(Frame{.kind = Kind::capture});
        _stack.back().captured = std::move(value);
    }
    // A whole value for the frame on top: a member of the captured object or array, or
    // the value of the item's settings key.
    bool _capture(Json value) {
        Frame& f = _stack.back();
        if (f.kind == Kind::item || f.kind == Kind::request) {
            // The first captured member turns null into an object, which is also what tells
            // end_object() that there is something to convert.
            if (f.captured.is_null()) f.captured = Json::object();
            f.captured[f.kind == Kind::item ? f.settingsKey : std::string("assertions")] =
                std::move(value);
            // The member is complete; clearing the key keeps a stale one from claiming another
            // value.
            f.key = 0;
        } else if (f.captured.is_array()) {
            f.captured.push_back(std::move(value));
        } else {
            f.captured[f.capturedKey] = std::move(value);
        }
        return true;
    }
    bool _endCapture() {
        // The value is taken out before the pop, and _capture() then acts on the frame below.
        // Nested containers thus close from the inside out until the whole value reaches the item
        // or request.
        Json value = std::move(_stack.back().captured);
        _stack.pop_back();
        return _capture(std::move(value));
    }
    void _push(Kind kind) { _stack.push_back(Frame{.kind = kind}); }
    bool _endSkip() {
        // The container that began the skip counts as depth 0. For a type of {"a": [1]} the inner
        // array raises the depth to 1, its end brings it back to 0, and the closing brace finds 0
        // and pops the frame.
        if (_stack.back().depth-- == 0) _stack.pop_back();
        return true;
    }

    QString _text(const std::string& s, bool share) {
        // The length is passed along, so a text with an escaped NUL character in it is not cut
        // short there.
        QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        if (!share) return text;
        auto it = _pool.constFind(text);
        // QString copies share one buffer, so returning the pooled string lets the one just built
        // be freed. The buffers stay alive through the records after the pool is gone.
        if (it != _pool.cend()) return it.value();
        _pool.insert(text, text);
        return text;
    }

    const SecretSealer& _sealer;
    // Open containers, outermost first; the last one takes the next event. Empty before the
    // outermost array opens and again after it closes.
    std::vector<Frame> _stack;
    // Each shared string, stored as both key and value so that a lookup hands back the first copy.
    QHash<QString, QString> _pool;
};

}  // namespace

std::optional<QList<SidebarItem>> readSavedTreeFast(const QByteArray& text,
                                                    const SecretSealer& sealer) {
    Reader reader(sealer);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.constBegin(), text.constEnd(), &reader);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    // Both checks count: for "[] x" the result is set at the closing bracket, then the trailing
    // text makes the parse fail.
    if (!ok || !reader.result) return std::nullopt;
    return std::move(reader.result);
}
