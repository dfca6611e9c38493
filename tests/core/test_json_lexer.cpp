/*
 * Runs the lexer over short byte lines and compares the tokens it yields with expected ones. Most
 * cases go through two helpers that call the lexer until it reports no more: one copies out each
 * token's text for readable tables, the other keeps the raw tokens so that positions count too.
 * Data-driven slots check classes and the number grammar. The remaining slots build their lines to
 * check resuming in mid-line and the sizes around the classify window.
 */
#include "text/json_lexer.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

using C = JsonTokenClass;

// As a scan limit this lies beyond any line, so no token is cut short.
constexpr qint64 kWholeLine = std::numeric_limits<qint64>::max();

// A token with its bytes copied out, so expected rows can be written as literals instead of
// offsets. The defaulted comparison is what lets whole lists be compared.
struct Piece {
    QByteArray text;
    C cls;
    bool operator==(const Piece& other) const = default;
};

// Token offsets are used directly on the full line, so they must count from its start and not from
// `from`. With a small scan limit only the first piece is meaningful to the callers here.
QList<Piece> lex(const QByteArray& line, qint64 from = 0, qint64 scanLimit = kWholeLine) {
    QList<Piece> out;
    JsonLexer lexer(line.constData(), from, line.size());
    JsonToken token;
    while (lexer.next(token, scanLimit))
        out.append({line.mid(token.begin, token.end - token.begin), token.cls});
    return out;
}

// Keeps the tokens as the lexer gave them, for tests that look at positions as well as classes.
QList<JsonToken> tokens(const QByteArray& line, qint64 from = 0) {
    QList<JsonToken> out;
    JsonLexer lexer(line.constData(), from, line.size());
    JsonToken token;
    while (lexer.next(token, kWholeLine)) out.append(token);
    return out;
}

// The switch has no default, so a compiler can warn when a new token class is not handled here.
const char* name(C cls) {
    switch (cls) {
        case C::Whitespace:
            return "ws";
        case C::Text:
            return "text";
        case C::Key:
            return "key";
        case C::String:
            return "string";
        case C::Number:
            return "number";
        case C::Literal:
            return "literal";
        case C::Punctuation:
            return "punct";
    }
    return "?";
}

// Builds the failure message: the line `"a" :1` comes out as `"a"/key  /ws :/punct 1/number`.
QString describe(const QList<Piece>& pieces) {
    QStringList parts;
    for (const Piece& p : pieces)
        parts << QString::fromUtf8(p.text) + u'/' + QLatin1String(name(p.cls));
    return parts.join(u' ');
}

}  // namespace

// Test columns hold their values by meta-type, which this declares for the list. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(QList<Piece>)

// The JSON lexer used to colour response bodies: token classes, non-JSON input, and the two
// properties that let the viewer lex only what is on screen: resuming at any token
// boundary, and classes that do not depend on how far the caller asked it to look.
class TestJsonLexer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classes_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<Piece>>("expected");
        QTest::newRow("key and string") << QByteArray("  \"name\": \"Leanne\"")
                                        << QList<Piece>{{"  ", C::Whitespace},
                                                        {"\"name\"", C::Key},
                                                        {":", C::Punctuation},
                                                        {" ", C::Whitespace},
                                                        {"\"Leanne\"", C::String}};
        // The colon decides that a string is a key, so the lexer must look past the space to find
        // it, yet still return that space as its own token.
        QTest::newRow("key with space before colon") << QByteArray("\"a\" :1")
                                                     << QList<Piece>{{"\"a\"", C::Key},
                                                                     {" ", C::Whitespace},
                                                                     {":", C::Punctuation},
                                                                     {"1", C::Number}};
        // Sign, fraction and exponent belong to one number token. The last string is followed by a
        // bracket, not a colon, so it is a value.
        QTest::newRow("array of values")
            << QByteArray("[1,-2.5e+3,true,false,null,\"x\"]")
            << QList<Piece>{{"[", C::Punctuation},  {"1", C::Number},      {",", C::Punctuation},
                            {"-2.5e+3", C::Number}, {",", C::Punctuation}, {"true", C::Literal},
                            {",", C::Punctuation},  {"false", C::Literal}, {",", C::Punctuation},
                            {"null", C::Literal},   {",", C::Punctuation}, {"\"x\"", C::String},
                            {"]", C::Punctuation}};
        // In the key, the backslash escapes the quote after it. In the value, the two backslashes
        // pair up, so the next quote does close the string.
        QTest::newRow("escaped quotes stay inside the string")
            << QByteArray("{\"a\\\"b\":\"c\\\\\"}")
            << QList<Piece>{{"{", C::Punctuation},
                            {"\"a\\\"b\"", C::Key},
                            {":", C::Punctuation},
                            {"\"c\\\\\"", C::String},
                            {"}", C::Punctuation}};
        // The colon is inside the open string, so it neither makes a key nor becomes punctuation.
        QTest::newRow("unterminated string runs to the line end")
            << QByteArray("\"abc: 1") << QList<Piece>{{"\"abc: 1", C::String}};
        // A quote ends a word, as after `class=`, and a new word starts right behind the closing
        // quote. `01` and `1.` become text as a whole; they are not split into a valid number and
        // a rest.
        QTest::newRow("words that are not JSON")
            << QByteArray("<p class=\"x\">Truely 01 1. -</p>")
            << QList<Piece>{{"<p", C::Text},      {" ", C::Whitespace}, {"class=", C::Text},
                            {"\"x\"", C::String}, {">Truely", C::Text}, {" ", C::Whitespace},
                            {"01", C::Text},      {" ", C::Whitespace}, {"1.", C::Text},
                            {" ", C::Whitespace}, {"-</p>", C::Text}};
        // Offsets count bytes: `é` takes two and `日本` six, and no token may end inside a
        // character.
        QTest::newRow("UTF-8 inside strings and words")
            << QByteArray("\"é\":日本")
            << QList<Piece>{{"\"é\"", C::Key}, {":", C::Punctuation}, {"日本", C::Text}};
        QTest::newRow("tabs and carriage returns are whitespace")
            << QByteArray("\t1\r")
            << QList<Piece>{{"\t", C::Whitespace}, {"1", C::Number}, {"\r", C::Whitespace}};
    }
    void classes() {
        QFETCH(QByteArray, line);
        QFETCH(QList<Piece>, expected);
        const QList<Piece> got = lex(line);
        QVERIFY2(got == expected, qPrintable(describe(got)));
    }

    void numbers_data() {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<bool>("number");
        for (const char* yes : {"0", "-0", "7", "123", "1.5", "-0.25", "1e9", "1E-9", "2.5e+10"})
            QTest::newRow(yes) << QByteArray(yes) << true;
        // Near misses: a digit missing on one side of the point or after the exponent, a leading
        // zero or plus, and words that merely begin like a number, such as `1.2.3`.
        for (const char* no :
             {"-", "01", "1.", ".5", "1e", "1e+", "+1", "0x1F", "1.2.3", "NaN", "--1"})
            QTest::newRow(no) << QByteArray(no) << false;
    }
    void numbers() {
        QFETCH(QByteArray, word);
        QFETCH(bool, number);
        QCOMPARE(JsonLexer::isJsonNumber(word.constData(), 0, word.size()), number);
    }

    // The viewer starts lexing at checkpoints inside long lines: from any token boundary the
    // rest must come out exactly as it does from the line's start.
    void resumesAtAnyTokenBoundary() {
        const QByteArray line =
            "{\"id\":1,\"tags\":[\"a b\",\"c\\\"d\"],\"ok\":true,\"n\":null,\"x\":-3.5e2, \"s\" : "
            "\"v\",<b>x</b>}";
        const QList<JsonToken> all = tokens(line);
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QList<JsonToken> resumed = tokens(line, all[i].begin);
            // The offsets are compared without any shift, so a resumed lexer must report positions
            // in the whole line.
            QCOMPARE(resumed, all.mid(i));
        }
    }

    // A key is a string of at most the classify window; beyond it strings are values and
    // words are text, whatever scan limit the caller gives.
    void classDoesNotDependOnScanLimit() {
        const qint64 w = JsonLexer::kClassifyWindow;
        // With its two quotes this key is exactly `w` bytes, the longest that still counts. The
        // next one is `w + 2` bytes.
        const QByteArray shortKey = '"' + QByteArray(w - 2, 'k') + "\": 1";
        const QByteArray longKey = '"' + QByteArray(w, 'k') + "\": 1";
        const QByteArray longNumber = QByteArray(w + 1, '7') + ",";
        QCOMPARE(lex(shortKey).first().cls, C::Key);
        // A limit of 1 ends inside the key, but the colon behind it must still be found.
        QCOMPARE(lex(shortKey, 0, 1).first().cls, C::Key);
        QCOMPARE(lex(longKey).first().cls, C::String);
        QCOMPARE(lex(longKey, 0, 1).first().cls, C::String);
        QCOMPARE(lex(longNumber).first().cls, C::Text);
        QCOMPARE(lex(longNumber, 0, 1).first().cls, C::Text);
        // Exactly `w` digits still make a number; the `w + 1` digits above are one too many.
        QCOMPARE(lex(QByteArray(w, '7')).first().cls, C::Number);
    }

    // With a small scan limit a long token is cut, and the caller stops there; with the
    // line's end as the limit every token is whole.
    void longTokenIsCutOnlyPastTheScanLimit() {
        const qint64 w = JsonLexer::kClassifyWindow;
        const QByteArray line = '"' + QByteArray(3 * w, 's') + "\",1";
        JsonLexer cut(line.constData(), 0, line.size());
        JsonToken token;
        QVERIFY(cut.next(token, 10));
        // The limit of 10 lies within the window, so the cut does not fall there: the token keeps
        // the opening quote and `w` bytes of the body.
        QCOMPARE(token.end, w + 1);
        QCOMPARE(token.cls, C::String);
        const QList<JsonToken> whole = tokens(line);
        QCOMPARE(whole.size(), 3);
        // The body of `3 * w` bytes plus both quotes; the comma and the 1 are the other two
        // tokens.
        QCOMPARE(whole.first().end, 3 * w + 2);
    }
};

QTEST_GUILESS_MAIN(TestJsonLexer)
#include "test_json_lexer.moc"
