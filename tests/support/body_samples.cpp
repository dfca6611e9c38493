/*
 * Builds sample bodies and reads bodies the slow, direct way. naiveLines finds line bounds and
 * uses naiveColumns for widths, while tokensOf runs JsonLexer over a whole line. The builders use
 * no randomness, so a given size yields the same bytes on each call.
 */
#include "support/body_samples.h"

#include "text/text_columns.h"

#include <QString>

#include <limits>

namespace body_samples {

qint64 naiveColumns(const QByteArray& text) {
    qint64 columns = 0;
    // Decoding to UCS-4 makes a character outside the BMP one step here, not two surrogates.
    for (const char32_t cp : QString::fromUtf8(text).toUcs4())
        columns += cp == U'\t' ? text_columns::kTabColumns : text_columns::width(cp);
    return columns;
}

QList<NaiveLine> naiveLines(const QByteArray& body) {
    QList<NaiveLine> lines;
    qint64 start = 0;
    for (;;) {
        const qint64 nl = body.indexOf('\n', start);
        qint64 end = nl < 0 ? body.size() : nl;
        // For "a\r\n" nl is 2 and end drops to 1, so the length is 1. A "\r" on a last line
        // without "\n" stays in the line.
        if (nl >= 0 && end > start && body[end - 1] == '\r') --end;
        lines.append({start, end - start, naiveColumns(body.mid(start, end - start))});
        // A body ending in "\n" thus gets a final empty line, and an empty body gives one empty
        // line.
        if (nl < 0) return lines;
        start = nl + 1;
    }
}

QList<JsonToken> tokensOf(const QByteArray& line) {
    QList<JsonToken> tokens(line.size());
    JsonLexer lexer(line.constData(), 0, line.size());
    JsonToken token;
    // Bytes that no token covers keep a default JsonToken.
    while (lexer.next(token, std::numeric_limits<qint64>::max()))
        for (qint64 i = token.begin; i < token.end; ++i) tokens[i] = token;
    return tokens;
}

QByteArray mixedBody() {
    QByteArray body;
    // The letters c and d are written as \x63 and \x64 because a plain one would be read as part
    // of the hex escape before it.
    body +=
        "{\"id\":1,\"name\":\"\xC3\x9Cn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9 "
        "\xE6\x97\xA5\xE6\x9C\xAC\"}\r\n";
    body += "\t\"tab\":\t[1,2]\n\n";
    QByteArray minified = "[";
    for (int i = 0; i < 700; ++i)
        minified += "{\"k" + QByteArray::number(i) + "\":\"v\xE2\x82\xAC\t" +
                    QByteArray::number(i) + "\",\"n\":-1.5e3,\"b\":true},";
    minified += "null]";
    body += minified + "\r\n";
    body += '"' + QByteArray(10000, 's') + "\"\n";
    body += QByteArray(5000, ' ') + "\xF0\x9F\x98\x80" + "\n";
    body += "last line without a break";
    return body;
}

QByteArray prettyBody(qint64 atLeast) {
    QByteArray body = "[\n";
    for (int i = 0; body.size() < atLeast; ++i) {
        body += "  {\n    \"id\": " + QByteArray::number(i) + ",\n    \"name\": \"item " +
                QByteArray::number(i) + "\",\n    \"active\": true,\n    \"score\": 12.5\n  },\n";
    }
    body += "  null\n]";
    return body;
}

QByteArray minifiedBody(qint64 atLeast) {
    QByteArray body = "[";
    for (int i = 0; body.size() < atLeast; ++i)
        body += "{\"id\":" + QByteArray::number(i) + ",\"name\":\"item " + QByteArray::number(i) +
                "\",\"ok\":false},";
    body += "null]";
    return body;
}

}  // namespace body_samples
