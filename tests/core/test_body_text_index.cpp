#include "support/body_samples.h"
#include "text/body_index_job.h"
#include "text/body_scanner.h"
#include "text/body_text_index.h"
#include "text/json_lexer.h"

#include <QThread>
#include <QtTest>

#include <limits>
#include <memory>

using namespace body_samples;

namespace {

constexpr qint64 kAll = std::numeric_limits<qint64>::max();

BodyTextIndex indexOf(const QByteArray& body, qint64 budget) {
    BodyTextIndex index;
    BodyScanner scanner(body);
    while (!scanner.atEnd()) {
        scanner.scan(budget, true);
        index.append(scanner.takeBatch());
    }
    return index;
}

void compareLines(const BodyTextIndex& actual, const BodyTextIndex& expected) {
    QCOMPARE(actual.lineCount(), expected.lineCount());
    for (qint64 i = 0; i < expected.lineCount(); ++i) {
        const BodyTextIndex::Line a = actual.lineAt(i);
        const BodyTextIndex::Line b = expected.lineAt(i);
        QCOMPARE(a.start, b.start);
        QCOMPARE(a.length, b.length);
        QCOMPARE(a.columns, b.columns);
        QCOMPARE(a.longLine != nullptr, b.longLine != nullptr);
    }
}

// Counts the calls queued to an object as they reach it.
class QueuedCalls final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++count;
        return false;
    }
};

}  // namespace

// How a response body is cut into lines and columns, scanned at once, in slices, or on a
// thread of its own, with no view involved.
class TestBodyTextIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linesAreCutAndCounted_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one line") << QByteArray("{}");
        QTest::newRow("trailing break gives an empty last line") << QByteArray("a\n");
        QTest::newRow("only breaks") << QByteArray("\n\n");
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone cr is text") << QByteArray("a\rb");
        QTest::newRow("tabs and wide characters")
            << QByteArray("\t\xE6\x97\xA5\n\xF0\x9F\x98\x80x");
        QTest::newRow("every kind") << mixedBody();
    }
    void linesAreCutAndCounted() {
        QFETCH(QByteArray, body);
        const QList<NaiveLine> expected = naiveLines(body);
        const BodyTextIndex index = indexOf(body, kAll);
        QVERIFY(index.isComplete());
        QCOMPARE(index.lineCount(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const BodyTextIndex::Line line = index.lineAt(i);
            QCOMPARE(line.start, expected[i].start);
            QCOMPARE(line.length, expected[i].length);
            QCOMPARE(line.columns, expected[i].columns);
        }
    }

    void invalidUtf8TakesOneColumnPerByte() {
        const BodyTextIndex index = indexOf("a\xFF\xC3(\xE2\x82", kAll);
        QCOMPARE(index.lineAt(0).columns, 6);
    }

    // A large body is indexed in slices on a thread; slicing must not change the result,
    // and each checkpoint of a long line must hold the column and the token of its place.
    void slicedScanMatchesWholeScanAndCheckpointsAreRight() {
        const QByteArray body = mixedBody();
        const BodyTextIndex whole = indexOf(body, kAll);
        for (const qint64 budget : {1, 7, 300, 5000}) compareLines(indexOf(body, budget), whole);
        int longLines = 0;
        for (qint64 i = 0; i < whole.lineCount(); ++i) {
            const BodyTextIndex::Line line = whole.lineAt(i);
            if (!line.longLine) continue;
            ++longLines;
            const QByteArray text = body.mid(line.start, line.length);
            const QList<JsonToken> tokens = tokensOf(text);
            QVERIFY(line.longLine->checkpoints.size() >=
                    size_t(line.length / BodyTextIndex::kCheckpointSpacing));
            for (const BodyTextIndex::Checkpoint& cp : line.longLine->checkpoints) {
                const qint64 at = cp.byte - line.start;
                QCOMPARE(cp.column, naiveColumns(text.left(at)));
                QCOMPARE(cp.cls, tokens[at].cls);
                QCOMPARE(cp.tokenEnd - line.start, tokens[at].end);
            }
        }
        QCOMPARE(longLines, 3);
    }

    // As the view uses it: a first slice at once, the rest on the job's thread, handed
    // back on the owner's thread batch after batch until the last; the index then reads
    // as if the body had been scanned whole.
    void jobFinishesTheIndexOnTheOwnersThread_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("pretty") << prettyBody(6 << 20);
        QTest::newRow("minified") << minifiedBody(6 << 20);
    }
    void jobFinishesTheIndexOnTheOwnersThread() {
        QFETCH(QByteArray, body);
        auto scanner = std::make_unique<BodyScanner>(body);
        scanner->scan(64 << 10, false);
        BodyTextIndex index;
        index.append(scanner->takeBatch());
        QVERIFY(!index.isComplete());

        QObject owner;
        int deliveries = 0;
        bool offThread = false;
        const BodyIndexJob job(std::move(scanner), &owner, [&](BodyTextIndex::Batch&& batch) {
            offThread |= QThread::currentThread() != owner.thread();
            ++deliveries;
            index.append(std::move(batch));
        });
        QTRY_VERIFY_WITH_TIMEOUT(index.isComplete(), 120'000);
        QVERIFY(!offThread);
        QVERIFY(deliveries >= 1);
        compareLines(index, indexOf(body, kAll));
    }

    // A view given another body drops its job at once; nothing of the old scan may reach
    // it afterwards, not even a batch already queued for it.
    void nothingIsDeliveredOnceTheJobIsGone() {
        const QByteArray body = prettyBody(2 << 20);
        QObject owner;
        QueuedCalls queued;
        owner.installEventFilter(&queued);
        int deliveries = 0;
        {
            auto scanner = std::make_unique<BodyScanner>(body);
            const BodyIndexJob job(std::move(scanner), &owner,
                                   [&](BodyTextIndex::Batch&&) { ++deliveries; });
            // The whole body is one slice: its batch is queued long before this ends.
            QThread::msleep(500);
        }
        QTest::qWait(100);
        QVERIFY(queued.count >= 1);
        QCOMPARE(deliveries, 0);
    }
};

QTEST_GUILESS_MAIN(TestBodyTextIndex)
#include "test_body_text_index.moc"
