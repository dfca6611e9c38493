#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

// JSON or YAML text read into one JSON tree, so every importer walks one kind of tree.
// YAML scalars are typed by the YAML 1.2 core schema (null, booleans, integers, floats;
// quoted ones stay strings); aliases are expanded, within a limit on the whole tree's size
// (what a file of that size could hold without them), so that a "billion laughs" file is
// refused at once instead of filling memory.
namespace document_reader {

struct Result {
    nlohmann::ordered_json tree;
    QString error;  // set when nothing could be read; says where when it can
};

// Nesting deeper than this is refused: walking such a tree would exhaust the stack.
constexpr int kMaxDepth = 256;

// JSON when the text starts (after blanks) with "{" or "[", YAML otherwise.
[[nodiscard]] Result read(const QByteArray& text);

}  // namespace document_reader
