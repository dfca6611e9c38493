/*
 * Reads one token per call, chosen by its first byte: a run of blanks, a single punctuation mark,
 * a string, or a word that is then tested as a literal or number. next() scans as far as its
 * bound, decides the class and leaves _pos at the token's end. Nothing about nesting or earlier
 * tokens is remembered, which is what lets a lexer start at any token boundary.
 */
#include "text/json_lexer.h"

#include <algorithm>
#include <cstring>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool isPunctuation(char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':';
}

bool isDelimiter(char c) {
    return isSpace(c) || isPunctuation(c) || c == '"';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Comparing the lengths first keeps memcmp inside the token.
bool equals(const char* data, qint64 begin, qint64 end, const char* word) {
    const auto length = static_cast<qint64>(std::strlen(word));
    return end - begin == length &&
           std::memcmp(data + begin, word, static_cast<size_t>(length)) == 0;
}

}  // namespace

JsonLexer::JsonLexer(const char* data, qint64 begin, qint64 lineEnd)
    : _data(data), _pos(begin), _end(lineEnd) {}

// Walks the grammar part by part and accepts only when nothing is left over: "-1.5e3" passes, "01"
// stops after the 0, and "1." lacks a digit after the point.
bool JsonLexer::isJsonNumber(const char* data, qint64 begin, qint64 end) {
    qint64 p = begin;
    if (p < end && data[p] == '-') ++p;
    if (p >= end) return false;
    if (data[p] == '0') {
        ++p;
    } else if (isDigit(data[p])) {
        while (p < end && isDigit(data[p])) ++p;
    } else {
        return false;
    }
    if (p < end && data[p] == '.') {
        ++p;
        if (p >= end || !isDigit(data[p])) return false;
        while (p < end && isDigit(data[p])) ++p;
    }
    if (p < end && (data[p] == 'e' || data[p] == 'E')) {
        ++p;
        if (p < end && (data[p] == '+' || data[p] == '-')) ++p;
        if (p >= end || !isDigit(data[p])) return false;
        while (p < end && isDigit(data[p])) ++p;
    }
    return p == end;
}

bool JsonLexer::next(JsonToken& token, qint64 scanLimit) {
    if (_pos >= _end) return false;
    const qint64 start = _pos;
    // How far this token may be scanned: never past the line, at least the classify window.
    const qint64 bound = std::min(_end, std::max(scanLimit, start + kClassifyWindow + 1));
    const char c = _data[start];
    token.begin = start;

    if (isSpace(c)) {
        qint64 p = start + 1;
        while (p < bound && isSpace(_data[p])) ++p;
        token.end = p;
        token.cls = JsonTokenClass::Whitespace;
    } else if (isPunctuation(c)) {
        token.end = start + 1;
        token.cls = JsonTokenClass::Punctuation;
    } else if (c == '"') {
        qint64 p = start + 1;
        bool closed = false;
        while (p < bound) {
            const char* hit = static_cast<const char*>(
                std::memchr(_data + p, '"', static_cast<size_t>(bound - p)));
            if (!hit) {
                p = bound;
                break;
            }
            const qint64 quote = hit - _data;
            // The quote is escaped when an odd run of backslashes stands before it.
            qint64 slashes = 0;
            while (quote - 1 - slashes > start && _data[quote - 1 - slashes] == '\\') ++slashes;
            p = quote + 1;
            // Two backslashes are one escaped backslash, so the last quote of "a\\" closes the
            // string; after a single one, as in "a\", the search goes on.
            if (slashes % 2 == 0) {
                closed = true;
                break;
            }
        }
        token.end = p;
        token.cls = JsonTokenClass::String;
        if (closed && p - start <= kClassifyWindow) {
            // Blanks before the colon are skipped, so "a" : still gives a key. The look-ahead
            // stops at the line's end or 4096 bytes past the closing quote, whichever comes first.
            const qint64 lookEnd = std::min(_end, p + kClassifyWindow);
            qint64 q = p;
            while (q < lookEnd && isSpace(_data[q])) ++q;
            if (q < lookEnd && _data[q] == ':') token.cls = JsonTokenClass::Key;
        }
    } else {
        qint64 p = start + 1;
        while (p < bound && !isDelimiter(_data[p])) ++p;
        token.end = p;
        // The test against _end comes first so that no byte past the line is read. A word cut at
        // bound in mid-run fails both tests and stays Text.
        const bool whole = p == _end || isDelimiter(_data[p]);
        if (whole && p - start <= kClassifyWindow) {
            if (equals(_data, start, p, "true") || equals(_data, start, p, "false") ||
                equals(_data, start, p, "null")) {
                token.cls = JsonTokenClass::Literal;
            } else if (isJsonNumber(_data, start, p)) {
                token.cls = JsonTokenClass::Number;
            } else {
                token.cls = JsonTokenClass::Text;
            }
        } else {
            token.cls = JsonTokenClass::Text;
        }
    }
    // Every branch takes at least one byte, so a loop on next() reaches the end of the line.
    _pos = token.end;
    return true;
}
