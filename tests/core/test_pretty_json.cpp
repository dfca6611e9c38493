/*
 * Checks that compact JSON is laid out with two blanks per level while strings pass through byte
 * for byte. One test compares whole results; the other lets IndexJob walk a large body and
 * collects its checkpoints, then resumes nextLine from some of them and compares with the full
 * output.
 */
#include "support/body_samples.h"
#include "text/pretty_json.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// JSON indented on the fly from the received bytes, and the line index built on a thread.
class TestPrettyJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void format_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("pretty");
        QTest::newRow("nested") << QByteArray("{\"a\":[1,{\"b\":null}],\"c\":{}}")
                                << QByteArray(
                                       "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n"
                                       "    }\n  ],\n  \"c\": {}\n}");
        // The quotes, comma, braces and colon after the backslash are text. The second value is
        // one escaped backslash, so the quote after it does end the string.
        QTest::newRow("escapes stay inside strings")
            << QByteArray("{\"s\":\"a\\\"b,{c}:\\\\\",\"t\":\"\\\\\"}")
            << QByteArray("{\n  \"s\": \"a\\\"b,{c}:\\\\\",\n  \"t\": \"\\\\\"\n}");
        QTest::newRow("unicode as received")
            << QByteArray("[\"\xE6\x97\xA5\xE6\x9C\xAC\",\"\\u00e9\xF0\x9F\x98\x80\"]")
            << QByteArray("[\n  \"\xE6\x97\xA5\xE6\x9C\xAC\",\n  \"\\u00e9\xF0\x9F\x98\x80\"\n]");
        QTest::newRow("blanks dropped, empty containers kept")
            << QByteArray(" [ [ ] , { } ,\r\n\t true ] ")
            << QByteArray("[\n  [],\n  {},\n  true\n]");
        QTest::newRow("closers in a row")
            << QByteArray("[[[1]]]") << QByteArray("[\n  [\n    [\n      1\n    ]\n  ]\n]");
        QTest::newRow("not JSON still comes out")
            << QByteArray("<b>hi</b>") << QByteArray("<b>hi</b>");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void format() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, pretty);
        QCOMPARE(pretty_json::format(body), pretty);
    }

    // Formatting from any checkpoint gives the same lines as formatting from the start.
    void checkpointsResumeTheSameLines() {
        const QByteArray body = body_samples::minifiedBody(2 << 20);
        QObject context;
        std::vector<pretty_json::Cursor> checkpoints;
        qint64 lines = 0;
        bool finished = false;
        // Checkpoints arrive in pieces and are appended, while the line count is a running total
        // and is overwritten.
        pretty_json::IndexJob job(body, &context, [&](pretty_json::IndexJob::Batch&& b) {
            checkpoints.insert(checkpoints.end(), b.checkpoints.begin(), b.checkpoints.end());
            lines = b.lines;
            finished = b.finished;
        });
        // Waiting this way keeps the event loop running, so the job's batches can be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 60'000);
        const QList<QByteArray> all = pretty_json::format(body).split('\n');
        QCOMPARE(lines, all.size());
        // Division rounded up: with 100 lines per checkpoint, 250 lines would need (250 + 99) /
        // 100 = 3.
        QCOMPARE(qint64(checkpoints.size()),
                 (lines + pretty_json::kLinesPerCheckpoint - 1) / pretty_json::kLinesPerCheckpoint);
        // Skips checkpoint 0, which is the plain start, and takes the second, the middle and the
        // last. The body must be long enough for at least two.
        for (const size_t k : {size_t(1), checkpoints.size() / 2, checkpoints.size() - 1}) {
            // A copy, because nextLine moves the cursor forward.
            pretty_json::Cursor cursor = checkpoints[k];
            QByteArray line;
            const auto first = qsizetype(k * pretty_json::kLinesPerCheckpoint);
            // Compares up to 100 lines, fewer when the last checkpoint is close to the end.
            for (qsizetype i = first; i < std::min(first + 100, all.size()); ++i) {
                QVERIFY(pretty_json::nextLine(body, cursor, &line));
                QCOMPARE(line, all.at(i));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPrettyJson)
#include "test_pretty_json.moc"
