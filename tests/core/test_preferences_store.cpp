/*
 * Checks PreferencesStore against real files in a temporary directory. Each test starts from a
 * path that init names but does not create. A typical test writes through a store, waits for the
 * writer thread by calling waitForWrites or by destroying the store, then compares the raw bytes
 * on disk and what the store reads back. Encoders given to writeText run later on that thread, so
 * what they capture must stay valid until then. Gate blocks one such encode so that a queue forms
 * behind it at a known moment.
 */
#include "services/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Gives a marker instead of an empty array when the file cannot be opened, so a missing file is
// not mistaken for an empty one in the "empty text" row.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The parent directory has to exist, since QFile does not create it. A failing QVERIFY returns
// only from this helper: the test is marked failed, but the caller's next lines still run.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Holds the writer thread inside an encode until opened, so later writes pile up
// behind it. Opens by itself after a few seconds so a broken store cannot hang the run.
class Gate final {
public:
    // The callable keeps its own copy of the shared future and so never refers back to the Gate.
    // The result of wait_for is ignored, so an opened gate and an expired limit both yield the
    // same bytes.
    std::function<QByteArray()> blockingEncode(QByteArray result) {
        return [opened = _opened, result] {
            opened.wait_for(10s);
            return result;
        };
    }
    // Once per gate: a second set_value on the same promise throws std::future_error.
    void open() { _promise.set_value(); }
    // Opens from another thread a little later, while the caller is already waiting.
    std::thread openSoon() {
        // The thread reaches the gate through this, so the caller must join it before the gate
        // goes out of scope. Destroying it unjoined would call std::terminate.
        return std::thread([this] {
            std::this_thread::sleep_for(50ms);
            open();
        });
    }

private:
    std::promise<void> _promise;
    // Must stay declared after _promise, because members are initialised in declaration order and
    // this one takes its future from it.
    std::shared_future<void> _opened = _promise.get_future().share();
};

}  // namespace

class TestPreferencesStore final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _tmp;
    QString _dir;

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no row sees the files of
    // another.
    void init() {
        _tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(_tmp->isValid());
        _dir = _tmp->filePath(u"prefs"_s);  // made by the first write
    }

    void cleanup() { _tmp.reset(); }

    void absentKeys() {
        PreferencesStore store(_dir);
        QCOMPARE(store.readText(u"saved_requests"_s), std::nullopt);
        QCOMPARE(store.readInt(u"theme_mode"_s), std::nullopt);
        // Neither constructing a store nor reading absent keys may create the directory.
        QVERIFY(!QFileInfo::exists(_dir));
        // A text key and an int key of the same name are separate entries.
        store.writeInt(u"theme_mode"_s, 1);
        store.waitForWrites();
        QCOMPARE(store.readText(u"theme_mode"_s), std::nullopt);
    }

    void textRoundTrip_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("compact JSON with non-ASCII")
            << QByteArray(R"([{"id":"sample_collection","name":"🌟 Public Sample APIs"}])");
        // Empty text is a stored value, not an absent one: readText has to return an optional that
        // holds an empty array, not nullopt.
        QTest::newRow("empty text") << QByteArray();
        QTest::newRow("line breaks kept") << QByteArray("{\n  \"a\": 1\n}");
    }

    void textRoundTrip() {
        QFETCH(QByteArray, text);
        PreferencesStore store(_dir);
        store.writeText(u"saved_requests"_s, [text] { return text; });
        store.waitForWrites();
        QCOMPARE(store.textPath(u"saved_requests"_s), _dir + u"/saved_requests.json"_s);
        QCOMPARE(readAll(_dir + u"/saved_requests.json"_s), text);
        QCOMPARE(store.readText(u"saved_requests"_s), text);
        QCOMPARE(store.failedWrites(), 0);
        // What one run wrote, the next one reads.
        QCOMPARE(PreferencesStore(_dir).readText(u"saved_requests"_s), text);
    }

    void intRoundTrip_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("zero") << qint64(0) << QByteArray("0");
        QTest::newRow("dark") << qint64(2) << QByteArray("2");
        QTest::newRow("negative") << qint64(-7) << QByteArray("-7");
        // 2^63 - 1 cannot be held exactly by a double, so this row fails if the number passes
        // through floating point on its way to or from the file.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max()
                                 << QByteArray("9223372036854775807");
    }

    void intRoundTrip() {
        QFETCH(qint64, value);
        QFETCH(QByteArray, file);
        PreferencesStore store(_dir);
        store.writeInt(u"theme_mode"_s, value);
        store.waitForWrites();
        QCOMPARE(readAll(_dir + u"/theme_mode.txt"_s), file);
        QCOMPARE(store.readInt(u"theme_mode"_s), value);
    }

    void intFileOfOtherText_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("word") << QByteArray("dark") << std::optional<qint64>();
        QTest::newRow("fraction") << QByteArray("1.5") << std::optional<qint64>();
        QTest::newRow("empty") << QByteArray() << std::optional<qint64>();
        QTest::newRow("trailing garbage") << QByteArray("2x") << std::optional<qint64>();
        // Twenty digits, beyond the qint64 maximum of 9223372036854775807. The result is no value,
        // not a clamped or wrapped one.
        QTest::newRow("too large") << QByteArray("99999999999999999999") << std::optional<qint64>();
        QTest::newRow("line break after number") << QByteArray("1\n") << std::optional<qint64>(1);
    }

    void intFileOfOtherText() {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<qint64>, expected);
        // init only names the directory, so it has to be made here before a file can be placed in
        // it without the store.
        QVERIFY(QDir().mkpath(_dir));
        writeRaw(_dir + u"/theme_mode.txt"_s, content);
        QCOMPARE(PreferencesStore(_dir).readInt(u"theme_mode"_s), expected);
    }

    // While the gate holds the first encode, 50 writes of a, 16 of b (3, 6, up to 48) and one
    // integer queue up. The checks fix the final values and the order of the encodes that ran, but
    // not how many ran, so superseded texts may be skipped.
    void writesRunInOrderAndTheLastWins() {
        PreferencesStore store(_dir);
        std::mutex logMutex;
        std::vector<int> encodedA;
        std::vector<int> encodedB;
        // The logs are captured by reference and filled on the writer thread, so waitForWrites has
        // to return before the vectors go away. n is copied, which gives each encoder its own
        // number.
        const auto encoder = [&](std::vector<int>& log, int n) {
            return [&log, &logMutex, n] {
                std::lock_guard lock(logMutex);
                log.push_back(n);
                return QByteArray::number(n);
            };
        };
        Gate gate;
        store.writeText(u"blocker"_s, gate.blockingEncode("held"));
        for (int n = 1; n <= 50; ++n) {
            store.writeText(u"a"_s, encoder(encodedA, n));
            if (n % 3 == 0) store.writeText(u"b"_s, encoder(encodedB, n));
            if (n == 25) store.writeInt(u"mode"_s, n);
        }
        gate.open();
        store.waitForWrites();

        QCOMPARE(store.readText(u"a"_s), QByteArray("50"));
        QCOMPARE(store.readText(u"b"_s), QByteArray("48"));
        QCOMPARE(store.readInt(u"mode"_s), 25);
        std::lock_guard lock(logMutex);
        for (const std::vector<int>* log : {&encodedA, &encodedB}) {
            QVERIFY(!log->empty());
            // Sorted still allows equal neighbours, which the next check rules out. Together they
            // demand a strictly rising log: 1, 50 passes, while 1, 1, 50 and 2, 1, 50 fail.
            QVERIFY(std::is_sorted(log->begin(), log->end()));
            QVERIFY(std::adjacent_find(log->begin(), log->end()) == log->end());
        }
        QCOMPARE(encodedA.back(), 50);
        QCOMPARE(encodedB.back(), 48);
    }

    void waitForWritesWaitsForTheDisk() {
        PreferencesStore store(_dir);
        store.waitForWrites();  // nothing started: returns at once

        Gate gate;
        store.writeText(u"history"_s, gate.blockingEncode("[1]"));
        // The gate is opened from a second thread because this one is about to block in
        // waitForWrites.
        std::thread opener = gate.openSoon();
        store.waitForWrites();
        opener.join();
        QCOMPARE(readAll(_dir + u"/history.json"_s), QByteArray("[1]"));
    }

    // No waitForWrites here: the store's destructor alone has to finish the held write and the two
    // queued behind it. The gate and the opener live outside the block because both are still in
    // use while that destructor runs.
    void closingFinishesQueuedWrites() {
        Gate gate;
        std::thread opener;
        {
            PreferencesStore store(_dir);
            store.writeText(u"a"_s, gate.blockingEncode("first"));
            store.writeText(u"b"_s, [] { return QByteArray("second"); });
            store.writeInt(u"c"_s, 3);
            opener = gate.openSoon();
        }
        // Joined before the comparisons, since a failing QCOMPARE returns at once and would
        // destroy a joinable thread.
        opener.join();
        QCOMPARE(readAll(_dir + u"/a.json"_s), QByteArray("first"));
        QCOMPARE(readAll(_dir + u"/b.json"_s), QByteArray("second"));
        QCOMPARE(readAll(_dir + u"/c.txt"_s), QByteArray("3"));
    }

    void failedWriteIsCountedNotFatal() {
        // A plain file now occupies the directory's path, so the store can neither create the
        // directory nor write into it.
        writeRaw(_dir, "a file where the directory should be");
        PreferencesStore store(_dir);
        store.writeText(u"saved_requests"_s, [] { return QByteArray("[]"); });
        store.waitForWrites();
        QCOMPARE(store.failedWrites(), 1);
        // The next change tries the kept failure again with it; waiting in between makes
        // the count exact, whichever moment the writer thread fails the first write.
        store.writeInt(u"theme_mode"_s, 1);
        store.waitForWrites();
        // One failure from before, plus two now: the retried saved_requests and the new
        // theme_mode, 1 + 2 = 3.
        QCOMPARE(store.failedWrites(), 3);
        QCOMPARE(store.readText(u"saved_requests"_s), std::nullopt);
    }

    void keepAsideCopiesTheCurrentText() {
        PreferencesStore store(_dir);
        // With no stored text there is nothing to copy, and an empty path says so.
        QCOMPARE(store.keepAside(u"saved_requests"_s), QString());

        // The closing bracket of the array is missing. keepAside has to copy such bytes as they
        // are, without needing them to parse.
        const QByteArray unreadable = "[{\"id\":1}";
        store.writeText(u"saved_requests"_s, [unreadable] { return unreadable; });
        store.waitForWrites();
        const QString copy = store.keepAside(u"saved_requests"_s);
        QVERIFY(!copy.isEmpty());
        QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(_dir).absoluteFilePath());
        QVERIFY2(QFileInfo(copy).fileName().startsWith(u"saved_requests."_s), qPrintable(copy));
        QVERIFY(copy != store.textPath(u"saved_requests"_s));
        QCOMPARE(readAll(copy), unreadable);

        // The next store replaces the key's text; the copy stays as it was.
        store.writeText(u"saved_requests"_s, [] { return QByteArray("[]"); });
        store.waitForWrites();
        QCOMPARE(store.readText(u"saved_requests"_s), QByteArray("[]"));
        QCOMPARE(readAll(copy), unreadable);
    }
};

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "test_preferences_store.moc"
