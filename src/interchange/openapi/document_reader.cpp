#include "interchange/openapi/document_reader.h"

#include <yaml-cpp/yaml.h>

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace document_reader {

namespace {

struct TooLarge {
    QString what;
};

// The depth nlohmann's own (iterative) parser reaches, checked before any walk.
bool withinDepth(const QByteArray& text) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

json scalar(const YAML::Node& node) {
    const std::string& text = node.Scalar();
    // Quoted, or tagged as a string: text as it is.
    if (node.Tag() == "!" || node.Tag() == "tag:yaml.org,2002:str") return text;
    static const QRegularExpression integer(u"^[-+]?(0|[1-9][0-9]*)$"_s);
    static const QRegularExpression octal(u"^0o[0-7]+$"_s);
    static const QRegularExpression hex(u"^0x[0-9a-fA-F]+$"_s);
    static const QRegularExpression floating(
        u"^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$"_s);
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")
        return nullptr;
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;
    const QString q = QString::fromStdString(text);
    bool ok = false;
    if (integer.match(q).hasMatch()) {
        const qlonglong v = q.toLongLong(&ok);
        if (ok) return v;
        return q.toDouble();
    }
    if (octal.match(q).hasMatch()) return q.mid(2).toLongLong(&ok, 8);
    if (hex.match(q).hasMatch()) return q.mid(2).toLongLong(&ok, 16);
    if (floating.match(q).hasMatch()) return q.toDouble();
    if (q == u".inf" || q == u"+.inf" || q == u".Inf") return text;  // JSON has no infinity
    return text;
}

json convert(const YAML::Node& node, int depth, qint64& nodes, qint64 budget) {
    if (++nodes > budget)
        throw TooLarge{u"more values than a file of its size can (aliases repeated)"_s};
    if (depth > kMaxDepth) throw TooLarge{u"nested deeper than 256 levels"_s};
    switch (node.Type()) {
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
        return nullptr;
    case YAML::NodeType::Scalar:
        return scalar(node);
    case YAML::NodeType::Sequence: {
        json array = json::array();
        for (const YAML::Node& item : node) array.push_back(convert(item, depth + 1, nodes, budget));
        return array;
    }
    case YAML::NodeType::Map: {
        json object = json::object();
        for (const auto& pair : node) {
            const std::string key =
                pair.first.IsScalar() ? pair.first.Scalar() : YAML::Dump(pair.first);
            object[key] = convert(pair.second, depth + 1, nodes, budget);
        }
        return object;
    }
    }
    return nullptr;
}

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
        if (!withinDepth(text)) {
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
    if (!yamlWithinDepth(text)) {
        result.error = u"The file is nested deeper than 256 levels."_s;
        return result;
    }
    try {
        const YAML::Node root = YAML::Load(text.toStdString());
        // Without aliases every value takes at least two bytes of the text; repeating
        // aliases may not make the tree much larger than the text could.
        qint64 nodes = 0;
        result.tree = convert(root, 0, nodes, text.size() / 2 + 100000);
    } catch (const YAML::Exception& e) {
        result.error = u"The file is neither valid JSON nor valid YAML: "_s +
                       QString::fromStdString(e.what());
    } catch (const TooLarge& e) {
        result.error = u"The file holds "_s + e.what + u" and was not read."_s;
    }
    return result;
}

}  // namespace document_reader
