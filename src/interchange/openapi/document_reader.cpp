#include "interchange/openapi/document_reader.h"

#include "interchange/json_nesting.h"
#include "text/text_decoding.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <cmath>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace document_reader {

namespace {

struct TooLarge {
    QString what;
};

bool isDigits(std::string_view s, bool (*digit)(char)) {
    if (s.empty()) return false;
    for (const char c : s)
        if (!digit(c)) return false;
    return true;
}

bool decimal(char c) {
    return c >= '0' && c <= '9';
}

// A plain scalar typed by the YAML 1.2 core schema.
json plainScalar(const std::string& text) {
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")
        return nullptr;
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;
    const char first = text.front();
    if (!decimal(first) && first != '-' && first != '+' && first != '.') return text;
    std::string_view body(text);
    if (body.front() == '-' || body.front() == '+') body.remove_prefix(1);
    if (isDigits(body, decimal) && (body.size() == 1 || body.front() != '0')) {
        bool ok = false;
        const qlonglong v = QByteArray::fromStdString(text).toLongLong(&ok);
        if (ok) return v;
        return QByteArray::fromStdString(text).toDouble();
    }
    if (text.size() > 2 && text[0] == '0' && text[1] == 'o' &&
        isDigits(std::string_view(text).substr(2), [](char c) { return c >= '0' && c <= '7'; })) {
        bool ok = false;
        const qlonglong v = QByteArray::fromStdString(text.substr(2)).toLongLong(&ok, 8);
        return ok ? json(v) : json(text);
    }
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x' &&
        isDigits(std::string_view(text).substr(2), [](char c) {
            return decimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        })) {
        bool ok = false;
        const qlonglong v = QByteArray::fromStdString(text.substr(2)).toLongLong(&ok, 16);
        return ok ? json(v) : json(text);
    }
    // [-+]? ( . digits | digits ( . digits* )? ) ( [eE] [-+]? digits )?
    std::string_view rest = body;
    size_t i = 0;
    size_t intDigits = 0, fracDigits = 0;
    while (i < rest.size() && decimal(rest[i])) ++i, ++intDigits;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && decimal(rest[i])) ++i, ++fracDigits;
        if (intDigits == 0 && fracDigits == 0) return text;
    } else if (intDigits == 0) {
        return text;  // ".inf", ".nan": JSON has neither
    }
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        if (i < rest.size() && (rest[i] == '-' || rest[i] == '+')) ++i;
        size_t expDigits = 0;
        while (i < rest.size() && decimal(rest[i])) ++i, ++expDigits;
        if (expDigits == 0) return text;
    }
    if (i != rest.size()) return text;
    bool ok = false;
    const double v = QByteArray::fromStdString(text).toDouble(&ok);
    return ok && std::isfinite(v) ? json(v) : json(text);
}

// The parser's events built straight into the JSON tree: no YAML node tree in between,
// which would take several times the memory of the text.
class TreeBuilder final : public YAML::EventHandler {
public:
    explicit TreeBuilder(qint64 budget) : _budget(budget) {}

    json take() { return std::move(_root); }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override {
        if (keyExpected()) {
            _stack.back().key = std::string();
            return;
        }
        place(nullptr, anchor, 1);
    }
    void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
        const auto it = _anchors.find(anchor);
        if (it == _anchors.end()) throw TooLarge{u"an alias to nothing"_s};
        count(it->second.second);
        if (keyExpected()) {
            _stack.back().key =
                it->second.first.is_string()
                    ? it->second.first.get<std::string>()
                    : it->second.first.dump(-1, ' ', false, json::error_handler_t::replace);
            return;
        }
        place(it->second.first, 0, 0);
    }
    void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        count(1);
        if (keyExpected()) {
            _stack.back().key = value;
            if (anchor) _anchors[anchor] = {json(value), 1};
            return;
        }
        // Quoted ("!") or tagged as a string: the text as it is.
        place(tag == "?" ? plainScalar(value) : json(value), anchor, 1);
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open(json::array(), anchor);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open(json::object(), anchor);
    }
    void OnMapEnd() override { close(); }

private:
    struct Frame {
        json value;
        YAML::anchor_t anchor = 0;
        qint64 firstNode = 0;
        std::optional<std::string> key;  // in a map: the key read, its value not yet
    };

    [[nodiscard]] bool keyExpected() const {
        return !_stack.empty() && _stack.back().value.is_object() && !_stack.back().key;
    }
    void count(qint64 n) {
        _nodes += n;
        if (_nodes > _budget)
            throw TooLarge{u"more values than a file of its size can (aliases repeated)"_s};
    }
    void open(json value, YAML::anchor_t anchor) {
        count(1);
        if (_stack.size() >= size_t(kMaxDepth)) throw TooLarge{u"nested deeper than 256 levels"_s};
        _stack.push_back(Frame{std::move(value), anchor, _nodes, std::nullopt});
    }
    void close() {
        Frame frame = std::move(_stack.back());
        _stack.pop_back();
        place(std::move(frame.value), frame.anchor, _nodes - frame.firstNode + 1);
    }
    void place(json value, YAML::anchor_t anchor, qint64 nodes) {
        if (anchor) _anchors[anchor] = {value, nodes};
        if (_stack.empty()) {
            _root = std::move(value);
            return;
        }
        Frame& top = _stack.back();
        if (top.value.is_array()) {
            top.value.push_back(std::move(value));
        } else if (!top.key) {
            // A collection as a key: its text as JSON.
            top.key = value.dump(-1, ' ', false, json::error_handler_t::replace);
        } else {
            top.value[*top.key] = std::move(value);
            top.key.reset();
        }
    }

    qint64 _budget;
    qint64 _nodes = 0;
    std::vector<Frame> _stack;
    std::unordered_map<YAML::anchor_t, std::pair<json, qint64>> _anchors;
    json _root;
};

// The text as a stream without a copy of it.
class ViewBuffer final : public std::streambuf {
public:
    ViewBuffer(const char* begin, const char* end) {
        char* b = const_cast<char*>(begin);  // read only: the get area is never written
        setg(b, b, const_cast<char*>(end));
    }
};

// yaml-cpp's parser descends once per level of nesting, before any of our checks run. A
// block level needs a column more than the one it is in ("- - -" too), and a flow level a
// bracket, so bounding both bounds its depth.
bool yamlWithinDepth(const QByteArray& text) {
    constexpr int kMaxColumn = 2048;
    int flow = 0;
    bool lineStart = true;
    int column = 0;
    for (const char c : text) {
        if (c == '\n') {
            flow = 0;  // an unbalanced bracket in a plain scalar must not add up
            lineStart = true;
            column = 0;
            continue;
        }
        if (lineStart) {
            if (c == ' ' || c == '-' || c == '\t' || c == '?' || c == ':') {
                if (++column > kMaxColumn) return false;
                continue;
            }
            lineStart = false;
        }
        if (c == '[' || c == '{') {
            if (++flow > kMaxDepth) return false;
        } else if ((c == ']' || c == '}') && flow > 0) {
            --flow;
        }
    }
    return true;
}

}  // namespace

Result read(const QByteArray& text) {
    Result result;
    qsizetype start = 0;
    while (start < text.size() && QByteArrayView(" \t\r\n").contains(text.at(start))) ++start;
    // A UTF-8 byte order mark.
    if (text.mid(start, 3) == "\xEF\xBB\xBF") start += 3;
    const bool isJson = start < text.size() && (text.at(start) == '{' || text.at(start) == '[');
    if (isJson) {
        if (!json_nesting::within(text, kMaxDepth)) {
            result.error = u"The file is nested deeper than 256 levels."_s;
            return result;
        }
        try {
            result.tree = json::parse(text.constData() + start, text.constData() + text.size());
        } catch (const json::parse_error& e) {
            result.error = u"The file is not valid JSON: "_s + QString::fromUtf8(e.what());
        }
        return result;
    }
    // YAML text is Unicode; bytes that are not would reach the tree as strings no JSON
    // writer can write.
    if (const qsizetype bad = text_decoding::firstInvalidUtf8(QByteArrayView(text).sliced(start));
        bad >= 0) {
        result.error = u"The file is neither JSON nor UTF-8 text (byte %1)."_s.arg(start + bad);
        return result;
    }
    if (!yamlWithinDepth(text)) {
        result.error = u"The file is nested deeper than 256 levels."_s;
        return result;
    }
    try {
        // Without aliases every value takes at least two bytes of the text; repeating
        // aliases may not make the tree much larger than the text could.
        TreeBuilder builder(text.size() / 2 + 100000);
        ViewBuffer buffer(text.constData() + start, text.constData() + text.size());
        std::istream in(&buffer);
        YAML::Parser parser(in);
        parser.HandleNextDocument(builder);  // the first document; the rest are not read
        result.tree = builder.take();
    } catch (const YAML::Exception& e) {
        result.error =
            u"The file is neither valid JSON nor valid YAML: "_s + QString::fromStdString(e.what());
    } catch (const TooLarge& e) {
        result.error = u"The file holds "_s + e.what + u" and was not read."_s;
    }
    return result;
}

}  // namespace document_reader
