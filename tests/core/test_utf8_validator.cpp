// Utf8Validator: the same verdict however the bytes are cut into chunks, the same as
// text_decoding's whole-buffer reading, and decoding from its verdict gives what decoding
// the buffer again gives.
#include "text/text_decoding.h"
#include "text/utf8_validator.h"

#include <QTest>

#include <vector>

using text_decoding::Charset;

namespace {

// Both offsets are counted from the start of the whole buffer, not of a chunk; -1 means there is
// no such byte.
struct Verdict {
    qsizetype firstInvalid = -1;
    qsizetype firstNonAscii = -1;
};

// Each cut is the end of one chunk, so the cuts must ascend and stay between 0 and the size. For
// five bytes, the cuts 2 and 4 feed 0-2, 2-4 and 4-5. No cuts at all feed the buffer in one go.
Verdict feedInPieces(const QByteArray& bytes, const std::vector<qsizetype>& cuts) {
    Utf8Validator v;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        v.feed(QByteArrayView(bytes).sliced(from, cut - from));
        from = cut;
    }
    v.feed(QByteArrayView(bytes).sliced(from));
    // Only now is it known that no byte follows, which is what turns a character still open at the
    // end into an error.
    v.finish();
    return {v.firstInvalid(), v.firstNonAscii()};
}

}  // namespace

class TestUtf8Validator final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameVerdictForEveryCut_data();
    void sameVerdictForEveryCut();
    // Uses the same rows; this test fetches only the bytes and ignores the two expected offsets.
    void decodingFromTheVerdict_data() { sameVerdictForEveryCut_data(); }
    void decodingFromTheVerdict();
};

void TestUtf8Validator::sameVerdictForEveryCut_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("firstInvalid");
    QTest::addColumn<qsizetype>("firstNonAscii");

    const QByteArray run(40, 'a');  // longer than one 32-byte step of the ASCII scan
    QTest::newRow("empty") << QByteArray() << qsizetype(-1) << qsizetype(-1);
    QTest::newRow("ASCII") << QByteArray("{\"k\":1}") << qsizetype(-1) << qsizetype(-1);
    QTest::newRow("two-byte") << QByteArray("caf\xc3\xa9!") << qsizetype(-1) << qsizetype(3);
    QTest::newRow("three-byte") << QByteArray("a\xe2\x82\xac b") << qsizetype(-1) << qsizetype(1);
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x98\x80!") << qsizetype(-1) << qsizetype(0);
    QTest::newRow("four-byte between long ASCII runs")
        << QByteArray(run + "\xf0\x9f\x98\x80" + run) << qsizetype(-1) << qsizetype(40);
    // Each sequence is the first or the last one its lead byte allows, so a bound that is off by
    // one makes a valid character invalid.
    QTest::newRow("edges of the ranges")
        << QByteArray("\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf")
        << qsizetype(-1) << qsizetype(0);
    // The literal is split because c and d are hex digits: written in one piece they would be read
    // as part of the \x escape.
    QTest::newRow("stray continuation byte") << QByteArray(
                                                    "ab\x80"
                                                    "cd")
                                             << qsizetype(2) << qsizetype(2);
    QTest::newRow("invalid byte after long ASCII run")
        << QByteArray(run + "\xff") << qsizetype(40) << qsizetype(40);
    QTest::newRow("overlong two-byte") << QByteArray("\xc0\xaf") << qsizetype(0) << qsizetype(0);
    QTest::newRow("overlong three-byte")
        << QByteArray("x\xe0\x9f\xbf") << qsizetype(1) << qsizetype(1);
    QTest::newRow("surrogate") << QByteArray("x\xed\xa0\x80") << qsizetype(1) << qsizetype(1);
    QTest::newRow("above U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80") << qsizetype(0) << qsizetype(0);
    QTest::newRow("F5 lead") << QByteArray("\xf5\x80\x80\x80") << qsizetype(0) << qsizetype(0);
    // The '(' at offset 5 breaks the sequence, but the verdict names offset 3, where the character
    // began.
    QTest::newRow("bad second continuation")
        << QByteArray("ok \xe2\x82(") << qsizetype(3) << qsizetype(3);
    QTest::newRow("lead followed by ASCII") << QByteArray(
                                                   "\xc3"
                                                   "A")
                                            << qsizetype(0) << qsizetype(0);
    // The valid character fills offsets 0 and 1, so the two answers differ: non-ASCII from 0,
    // invalid from 2.
    QTest::newRow("invalid after a valid character")
        << QByteArray("\xc3\xa9\xff") << qsizetype(2) << qsizetype(0);
    QTest::newRow("truncated at the end")
        << QByteArray("0123456789\xe2\x82") << qsizetype(10) << qsizetype(10);
    QTest::newRow("four-byte truncated at the end")
        << QByteArray("\xf0\x9f\x98") << qsizetype(0) << qsizetype(0);
    // The bad byte at 3 decides; the one at 5 must not replace it.
    QTest::newRow("only the first error counts")
        << QByteArray("\xc3\xa9 \x80 \xff") << qsizetype(3) << qsizetype(0);
}

void TestUtf8Validator::sameVerdictForEveryCut() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, firstInvalid);
    QFETCH(qsizetype, firstNonAscii);
    // Holds the whole-buffer function to the table too, so both readings are measured against the
    // same expected offset.
    QCOMPARE(text_decoding::firstInvalidUtf8(bytes), firstInvalid);

    // QFAIL returns from the lambda alone, so the loop that calls it has to ask whether the test
    // has failed and stop itself.
    auto check = [&](const std::vector<qsizetype>& cuts, const char* how) {
        const Verdict v = feedInPieces(bytes, cuts);
        if (v.firstInvalid != firstInvalid || v.firstNonAscii != firstNonAscii) {
            QFAIL(qPrintable(QStringLiteral("%1: got %2/%3")
                                 .arg(QLatin1StringView(how))
                                 .arg(v.firstInvalid)
                                 .arg(v.firstNonAscii)));
        }
    };
    check({}, "whole");
    // Both ends are included, which feeds an empty chunk first or last; that must not change the
    // verdict.
    for (qsizetype at = 0; at <= bytes.size(); ++at) {
        check({at}, qPrintable(QStringLiteral("cut at %1").arg(at)));
        if (QTest::currentTestFailed()) return;
    }
    // Cuts at 1 up to size - 1 give chunks of a single byte, so every character longer than one
    // byte is spread over several feeds.
    std::vector<qsizetype> everyByte;
    for (qsizetype at = 1; at < bytes.size(); ++at) everyByte.push_back(at);
    check(everyByte, "byte by byte");
}

void TestUtf8Validator::decodingFromTheVerdict() {
    QFETCH(QByteArray, bytes);
    for (const Charset charset : {Charset::Utf8, Charset::Latin1, Charset::Ascii}) {
        Utf8Validator seen;
        // Chunks of three always split a four-byte character. The last chunk may be shorter: seven
        // bytes are fed as 3, 3 and 1.
        for (qsizetype i = 0; i < bytes.size(); i += 3)
            seen.feed(QByteArrayView(bytes).sliced(i, std::min<qsizetype>(3, bytes.size() - i)));
        seen.finish();
        QByteArray expected, got;
        QString expectedError, gotError;
        // The first call has only the bytes to go on, the second is also given the validator's
        // verdict. Result, output and error text must agree, in failing rows as well.
        const bool expectedOk = text_decoding::toUtf8(bytes, charset, &expected, &expectedError);
        const bool gotOk = text_decoding::toUtf8(bytes, charset, seen, &got, &gotError);
        QCOMPARE(gotOk, expectedOk);
        QCOMPARE(got, expected);
        QCOMPARE(gotError, expectedError);
        // A body that needs no conversion is handed on, not copied.
        if (gotOk && got == bytes) QCOMPARE(got.constData(), bytes.constData());
    }
}

QTEST_GUILESS_MAIN(TestUtf8Validator)
#include "test_utf8_validator.moc"
