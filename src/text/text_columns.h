#pragma once

#include <QtGlobal>

// How the response body is cut into characters and how many fixed-width columns each takes.
// The index that wraps lines and the painter both walk the bytes with these rules, so a row
// holds the same characters whichever of them looks at it.
namespace text_columns {

inline constexpr int kTabColumns = 8;
inline constexpr char32_t kReplacement = 0xFFFD;

struct Step {
    int bytes = 1;           // bytes the character takes, at least 1
    int columns = 1;         // 1, 2 for wide characters, kTabColumns for a tab
    char32_t codePoint = 0;  // U+FFFD for a byte that does not start valid UTF-8
};

// The character at p (p < end). Invalid UTF-8 yields U+FFFD for one byte, so every byte
// belongs to exactly one character and a character never takes more than 4 bytes.
[[nodiscard]] Step step(const uchar* p, const uchar* end);

// Columns of a code point other than tab: 2 for East Asian wide and full-width characters
// and emoji, else 1 (combining marks too, so a column always has a character).
[[nodiscard]] int width(char32_t codePoint);

// Columns of data[begin, end), which must start on a character boundary.
[[nodiscard]] qint64 count(const char* data, qint64 begin, qint64 end);

}  // namespace text_columns
