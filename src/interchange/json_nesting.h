#pragma once

#include <QByteArray>

namespace json_nesting {

// True when no array or object in `text` is nested more than `limit` deep, counted without
// parsing (strings skipped) and given up as soon as the limit is passed: a hostile file
// nested a million levels deep is refused before any parser or walk recurses into it.
[[nodiscard]] bool within(const QByteArray& text, int limit);

}  // namespace json_nesting
