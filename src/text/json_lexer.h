#pragma once

#include <QtGlobal>

// What a piece of a response body is, for colouring.
enum class JsonTokenClass : quint8 {
    Whitespace,   // spaces, tabs, carriage returns
    Text,         // anything that is not JSON: default colour
    Key,          // a string followed by ":"
    String,       // any other string, also an unterminated one
    Number,       // a JSON number
    Literal,      // true, false, null
    Punctuation,  // { } [ ] , :
};

struct JsonToken {
    qint64 begin = 0;
    qint64 end = 0;  // one past the last byte
    JsonTokenClass cls = JsonTokenClass::Text;

    bool operator==(const JsonToken& other) const = default;
};

// Splits one line of UTF-8 text into JSON tokens, left to right. Any text is accepted:
// what is not JSON comes out as Text, so HTML or plain text bodies go through it too.
//
// Made for colouring only what is on screen, anywhere in a body of any size:
// - A token never crosses the end of the line it is given, and a lexer started at any
//   token boundary yields the same tokens as one started at the line's start.
// - A token's class depends only on the line and on the bytes up to kClassifyWindow past
//   its start (a longer string is never a key, a longer word never a number), so a token
//   is classed the same however far the caller asked the lexer to look.
// - The caller says how far it needs exact token ends (`scanLimit`); a token running past
//   both that and the classify window is cut there, and is then the caller's last one.
// The bytes are borrowed and must outlive the lexer.
class JsonLexer final {
public:
    static constexpr qint64 kClassifyWindow = 4096;

    // Lexes data[begin, lineEnd); `lineEnd` is the end of the line (before "\n").
    JsonLexer(const char* data, qint64 begin, qint64 lineEnd);

    // Reads the token at the cursor and moves past it; false at the end of the line.
    bool next(JsonToken& token, qint64 scanLimit);

    [[nodiscard]] qint64 position() const { return _pos; }

    // True when data[begin, end) is a number by the JSON grammar.
    [[nodiscard]] static bool isJsonNumber(const char* data, qint64 begin, qint64 end);

private:
    const char* _data;
    qint64 _pos;
    qint64 _end;
};
