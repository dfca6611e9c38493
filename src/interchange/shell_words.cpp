/*
 * Turns a pasted command line into a list of byte-string words, with one scanner for each dialect.
 * split() converts the text to UTF-8 and hands it to a scanner, asking guessDialect() first when
 * the caller named no dialect. Each scanner fills a Builder of its own: add() grows the current
 * word, end() files it at a separating blank and once more after the loop, so calls share no
 * state. There is no error result: an unclosed quote simply runs to the end of the input, and text
 * left out after the command is quoted in the notes.
 */
#include "interchange/shell_words.h"

#include <QString>

using namespace Qt::StringLiterals;

namespace shell_words {

namespace {

// Line breaks are left out on purpose: they end the command or continue it, so the scanners test
// for them separately with lineBreakAt().
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Length of the line break at `i` (1 or 2), 0 when there is none.
int lineBreakAt(const QByteArray& s, qsizetype i) {
    // Callers pass `i + 1` without checking it, so an index at the end of the input must give 0. A
    // lone carriage return also gives 0.
    if (i >= s.size()) return 0;
    if (s[i] == '\n') return 1;
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') return 2;
    return 0;
}

// The -1 for anything else doubles as the "is this a hex digit" test in readAnsiC().
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Surrogates and values above U+10FFFF have no UTF-8 form, so they become U+FFFD. It writes to the
// bytes directly, so a caller that passes a Builder's word must have set `inWord` itself.
void appendCodePoint(QByteArray& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    out.append(QString::fromUcs4(&cp, 1).toUtf8());
}

// Shared by the three dialects: the words so far and the one being built.
struct Builder {
    Words result;
    QByteArray word;
    // Kept apart from the word's length so that an empty quoted argument counts: after "" the word
    // has no bytes, yet end() must still append it.
    bool inWord = false;

    void add(char c) {
        word.append(c);
        inWord = true;
    }
    // An empty array starts a word too, which is how '' yields an empty argument.
    void add(const QByteArray& bytes) {
        word.append(bytes);
        inWord = true;
    }
    // Does nothing to the result when no word is open, so runs of blanks and repeated calls add no
    // empty words.
    void end() {
        if (inWord) result.words.append(word);
        word.clear();
        inWord = false;
    }
    void noteRest(const QByteArray& s, qsizetype from, const QString& why) {
        // Trimming first means that a trailing newline or blanks after the command give no note.
        // At most 80 characters are quoted.
        const QString rest = QString::fromUtf8(s.mid(from)).trimmed();
        if (!rest.isEmpty()) result.notes.append(why + u": "_s + rest.left(80));
    }
};

// Reads $'…' from just after the opening quote; returns the index after the closing one.
qsizetype readAnsiC(const QByteArray& s, qsizetype i, Builder& b) {
    // Set before reading anything, so that $'' gives an empty word and appendCodePoint() below can
    // write to `word` directly.
    b.inWord = true;
    while (i < s.size() && s[i] != '\'') {
        // A backslash that is the last byte has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 >= s.size()) {
            b.add(s[i++]);
            continue;
        }
        const char e = s[i + 1];
        i += 2;
        switch (e) {
            case 'n':
                b.add('\n');
                break;
            case 't':
                b.add('\t');
                break;
            case 'r':
                b.add('\r');
                break;
            case 'a':
                b.add('\a');
                break;
            case 'b':
                b.add('\b');
                break;
            case 'e':
            case 'E':
                b.add('\x1b');
                break;
            case 'f':
                b.add('\f');
                break;
            case 'v':
                b.add('\v');
                break;
            case '\\':
                b.add('\\');
                break;
            case '\'':
                b.add('\'');
                break;
            case '"':
                b.add('"');
                break;
            case '?':
                b.add('?');
                break;
            case 'c':
                // Control characters keep the low five bits: \cA is 0x41 & 0x1f = 1.
                if (i < s.size()) b.add(char(s[i++] & 0x1f));
                break;
            case 'x': {
                int value = 0, digits = 0;
                // At most two digits are taken, so the value fits one byte: \x414 gives "A"
                // followed by "4".
                while (digits < 2 && i < s.size() && hexValue(s[i]) >= 0) {
                    value = value * 16 + hexValue(s[i++]);
                    ++digits;
                }
                if (digits == 0) {
                    b.add("\\x");
                } else {
                    b.add(char(value));
                }
                break;
            }
            case 'u':
            case 'U': {
                const int maxDigits = e == 'u' ? 4 : 8;
                char32_t value = 0;
                int digits = 0;
                // Eight hex digits just fill the 32 bits of `value`, so it cannot overflow.
                while (digits < maxDigits && i < s.size() && hexValue(s[i]) >= 0) {
                    value = value * 16 + char32_t(hexValue(s[i++]));
                    ++digits;
                }
                if (digits == 0) {
                    b.add(QByteArray("\\") + e);
                } else {
                    appendCodePoint(b.word, value);
                }
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0', digits = 1;
                    // Up to three octal digits, counting the one already read: \101 is 65, "A".
                    // Three digits can reach 511, so the mask below keeps the low byte and \777
                    // gives 255.
                    while (digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
                        value = value * 8 + (s[i++] - '0');
                        ++digits;
                    }
                    b.add(char(value & 0xff));
                } else {
                    b.add('\\');
                    b.add(e);
                }
        }
    }
    // Steps over the closing quote, or stays at the end of the input when there is none.
    return i < s.size() ? i + 1 : i;
}

// The order of the branches matters: a line break is tested before the lone carriage return so
// that CRLF ends the command, and $' before the plain "$" further down.
Words splitPosix(const QByteArray& s) {
    Builder b;
    bool expansionNoted = false;
    // Only the first expansion is noted, cut at the first space within 24 bytes: "$HOME/a b" is
    // reported as "$HOME/a".
    auto noteExpansion = [&](qsizetype at) {
        if (expansionNoted) return;
        expansionNoted = true;
        b.result.notes.append(u"Shell expansion left as typed (not run): "_s +
                              QString::fromUtf8(s.mid(at, 24)).section(u' ', 0, 0));
    };
    qsizetype i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            if (const int lb = lineBreakAt(s, i + 1)) {
                // The word is not ended here, so "ab", backslash, newline, "cd" reads as the one
                // word "abcd".
                i += 1 + lb;  // continuation
            } else if (i + 1 < s.size()) {
                b.add(s[i + 1]);
                i += 2;
            } else {
                ++i;
            }
        } else if (isBlank(c)) {
            b.end();
            ++i;
        } else if (const int lb = lineBreakAt(s, i)) {
            b.end();
            b.noteRest(s, i + lb, u"Lines after the command were not read"_s);
            break;
        } else if (c == '\r') {
            ++i;  // a stray carriage return (old Mac line ends) counts as a blank
            b.end();
        } else if (c == '\'') {
            const qsizetype close = s.indexOf('\'', i + 1);
            if (close < 0) {
                b.result.notes.append(u"A quote was not closed; read to the end"_s);
                b.add(s.mid(i + 1));
                i = s.size();
            } else {
                b.add(s.mid(i + 1, close - i - 1));
                i = close + 1;
            }
            b.inWord = true;
        } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '\'') {
            i = readAnsiC(s, i + 2, b);
        } else if (c == '"') {
            b.inWord = true;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                const char d = s[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                // Inside double quotes a backslash escapes only $, `, ", itself and a line break.
                // Before anything else it stays, and the next character goes through the loop as
                // usual, so "\n" keeps both characters.
                if (d == '\\' && i + 1 < s.size()) {
                    const char e = s[i + 1];
                    if (const int lb = lineBreakAt(s, i + 1)) {
                        i += 1 + lb;
                    } else if (e == '$' || e == '`' || e == '"' || e == '\\') {
                        b.add(e);
                        i += 2;
                    } else {
                        b.add('\\');
                        ++i;
                    }
                    continue;
                }
                // A "$" before a digit or punctuation gives no note here, so a body such as "costs
                // $5" stays quiet.
                if (d == '`' || (d == '$' && i + 1 < s.size() &&
                                 (s[i + 1] == '(' || s[i + 1] == '{' || s[i + 1] == '_' ||
                                  QChar::isLetter(char32_t(uchar(s[i + 1])))))) {
                    noteExpansion(i);
                }
                b.add(d);
                ++i;
            }
            if (!closed) b.result.notes.append(u"A quote was not closed; read to the end"_s);
        } else if (c == '#' && !b.inWord) {
            // "#" starts a comment only where a word could start, so "a#b" is kept whole. The
            // index stops on the newline, not after it, so that the line break branch ends the
            // command.
            const qsizetype nl = s.indexOf('\n', i);
            i = nl < 0 ? s.size() : nl;
        } else if (c == '|' || c == ';' || c == '&' || c == '<' || c == '>') {
            b.end();
            // Starts after the "|", whereas the note below starts at the operator itself.
            if (c == '|') b.result.pipedInto = s.mid(i + 1);
            b.noteRest(s, i,
                       u"Not part of the command (after an unquoted \""_s + QChar::fromLatin1(c) +
                           u"\")"_s);
            break;
        } else {
            if (c == '`' || (c == '$' && i + 1 < s.size() && !isBlank(s[i + 1]))) noteExpansion(i);
            b.add(c);
            ++i;
        }
    }
    b.end();
    // A member is not moved by a plain return, so without std::move the result would be copied.
    return std::move(b.result);
}

// cmd.exe first: "^" takes the next character literally, "^" at a line end joins the
// lines (and a following empty line stands for a line break inside the word), a plain
// quote toggles cmd's own quoting in which "^" is literal. Then the C runtime's rules
// split what cmd passed on: blanks separate, quotes group, backslashes escape quotes.
Words splitCmd(const QByteArray& s) {
    // First pass: `line` collects what cmd would hand to the program, with carets removed.
    // `literal` gets one entry for every byte appended to it and must stay the same length, since
    // the second pass indexes it by position.
    QByteArray line;
    // Positions in `line` of line breaks that came from "^" + empty line: part of a word.
    QList<bool> literal;
    bool cmdQuoted = false;
    Builder b;
    qsizetype i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '^' && !cmdQuoted) {
            if (const int lb = lineBreakAt(s, i + 1)) {
                // Leaves the index on the last byte of the break; the loop's own ++i then moves
                // past it.
                i += lb;
                if (const int lb2 = lineBreakAt(s, i + 1)) {
                    line.append('\n');
                    literal.append(true);
                    i += lb2;
                }
                continue;
            }
            // The escaped character skips the tests below, so ^& does not end the command and ^"
            // does not toggle `cmdQuoted`. Thus ^"a^&b^" becomes "a&b" with its quotes in `line`,
            // which the second pass reads as the word a&b.
            if (i + 1 < s.size()) {
                line.append(s[++i]);
                literal.append(true);
            }
            continue;
        }
        if (lineBreakAt(s, i) && !cmdQuoted) break;
        if (c == '"') cmdQuoted = !cmdQuoted;
        if (!cmdQuoted && (c == '|' || c == '&' || c == '<' || c == '>')) break;
        line.append(c);
        literal.append(false);
    }
    // The index is short of the end only when the loop broke off at a line break or an operator.
    if (i < s.size()) b.noteRest(s, i, u"Not part of the command"_s);

    // Second pass, with a quote state of its own: a quote written as ^" did not count for cmd but
    // does group here.
    bool quoted = false;
    for (qsizetype j = 0; j < line.size(); ++j) {
        const char c = line[j];
        if (c == '\\') {
            qsizetype n = 0;
            while (j < line.size() && line[j] == '\\') {
                ++n;
                ++j;
            }
            // Backslashes are special only in front of a quote. Each pair gives one backslash, and
            // an odd one left over makes the quote literal: three and a quote give \", two and a
            // quote give one backslash and toggle quoting.
            if (j < line.size() && line[j] == '"') {
                b.add(QByteArray(n / 2, '\\'));
                if (n % 2 == 1) {
                    b.add('"');
                } else {
                    quoted = !quoted;
                    b.inWord = true;
                }
            } else {
                b.add(QByteArray(n, '\\'));
                // The run ended on an ordinary character or the end; stepping back lets the loop's
                // ++j land on it instead of skipping it.
                --j;
            }
            continue;
        }
        if (c == '"') {
            // A doubled quote inside quotes is one literal quote and quoting goes on: "a""b" gives
            // a"b.
            if (quoted && j + 1 < line.size() && line[j + 1] == '"') {
                b.add('"');
                ++j;
            } else {
                quoted = !quoted;
                b.inWord = true;
            }
            continue;
        }
        // `literal` matters only for newlines: one made by a caret and an empty line stays in the
        // word, while a blank after a caret still separates.
        if (!quoted && (isBlank(c) || c == '\r' || (c == '\n' && !literal.at(j)))) {
            b.end();
            continue;
        }
        b.add(c);
    }
    b.end();
    b.result.dialect = Dialect::cmd;
    return std::move(b.result);
}

// One pass like splitPosix(), but the backtick is the escape character, and a backslash is an
// ordinary byte.
Words splitPowerShell(const QByteArray& s) {
    Builder b;
    bool variableNoted = false;
    qsizetype i = 0;
    // Used only inside double quotes. A character without a special meaning stands for itself, so
    // `" gives a quote and `$ a dollar sign that raises no note.
    auto escaped = [](char e) -> char {
        switch (e) {
            case 'n':
                return '\n';
            case 't':
                return '\t';
            case 'r':
                return '\r';
            case '0':
                return '\0';
            case 'a':
                return '\a';
            case 'b':
                return '\b';
            case 'f':
                return '\f';
            case 'v':
                return '\v';
            case 'e':
                return '\x1b';
            default:
                return e;
        }
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '`') {
            if (const int lb = lineBreakAt(s, i + 1)) {
                i += 1 + lb;
            } else if (i + 1 < s.size()) {
                b.add(s[i + 1]);
                i += 2;
            } else {
                ++i;
            }
        } else if (isBlank(c)) {
            b.end();
            ++i;
        } else if (const int lb = lineBreakAt(s, i)) {
            b.end();
            b.noteRest(s, i + lb, u"Lines after the command were not read"_s);
            break;
        } else if (c == '\'') {
            b.inWord = true;
            ++i;
            while (i < s.size()) {
                if (s[i] == '\'') {
                    // A doubled quote is the one escape in single quotes: 'it''s' gives it's.
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        b.add('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                b.add(s[i++]);
            }
        } else if (c == '"') {
            b.inWord = true;
            ++i;
            while (i < s.size()) {
                const char d = s[i];
                if (d == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        b.add('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (d == '`' && i + 1 < s.size()) {
                    if (const int lb = lineBreakAt(s, i + 1)) {
                        i += 1 + lb;
                    } else {
                        b.add(escaped(s[i + 1]));
                        i += 2;
                    }
                    continue;
                }
                // Only the first variable is noted. A "$" before a blank or the closing quote is
                // plain text.
                if (d == '$' && !variableNoted && i + 1 < s.size() && !isBlank(s[i + 1]) &&
                    s[i + 1] != '"') {
                    variableNoted = true;
                    b.result.notes.append(u"PowerShell variable left as typed (not expanded): "_s +
                                          QString::fromUtf8(s.mid(i, 24)).section(u' ', 0, 0));
                }
                b.add(d);
                ++i;
            }
        } else if (c == '|' || c == ';' || c == '>') {
            b.end();
            b.noteRest(s, i, u"Not part of the command"_s);
            break;
        } else {
            b.add(c);
            ++i;
        }
    }
    b.end();
    b.result.dialect = Dialect::powershell;
    return std::move(b.result);
}

}  // namespace

// Line continuations say most: a value may well hold "^" or a backtick, but a line
// break only continues with the marker of its own shell. A one-line command is cmd's
// when it quotes with ^" after a blank, as browsers write it.
Dialect guessDialect(QStringView text) {
    bool posix = false, cmd = false, powershell = false;
    for (QStringView line : text.split(u'\n')) {
        // Trailing blanks and the "\r" of CRLF text are cut first, so that a marker is found even
        // when blanks follow it.
        while (!line.isEmpty() &&
               (line.back() == u'\r' || line.back() == u' ' || line.back() == u'\t'))
            line.chop(1);
        if (line.endsWith(u'\\')) posix = true;
        // The caret and the backtick must follow a blank or stand alone on the line, so a line
        // ending in "a^" does not count.
        if (line.endsWith(u" ^") || line == u"^") cmd = true;
        if (line.endsWith(u" `") || line == u"`") powershell = true;
    }
    // A single line ending in a backslash outweighs the markers of the other two shells.
    if (posix) return Dialect::posix;
    if (cmd) return Dialect::cmd;
    if (powershell) return Dialect::powershell;
    if (text.contains(u" ^\"")) return Dialect::cmd;
    // Windows PowerShell has `curl` as an alias of its own web command, so naming curl.exe points
    // to that shell.
    if (text.trimmed().startsWith(u"curl.exe")) return Dialect::powershell;
    return Dialect::posix;
}

Words split(QStringView text) {
    return split(text, guessDialect(text));
}

Words split(QStringView text, Dialect dialect) {
    // Scanning bytes works because the characters looked for are ASCII, and in UTF-8 no byte of a
    // longer sequence is below 0x80.
    const QByteArray s = text.toUtf8();
    switch (dialect) {
        case Dialect::cmd:
            return splitCmd(s);
        case Dialect::powershell:
            return splitPowerShell(s);
        case Dialect::posix:
            break;
    }
    return splitPosix(s);
}

}  // namespace shell_words
