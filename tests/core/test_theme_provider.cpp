/*
 * Exercises how a ThemeProvider takes its mode from the preferences store when it is built and
 * puts it back when the mode is set. Two helpers go round the provider, straight to the file the
 * store names for the theme key, so a test can plant any text and see the exact bytes that remain.
 * Each test row gets a new directory with a new store on it. Stored values reach the disk through
 * a queue, so a test waits for the writes before it looks at the file.
 */
#include "providers/theme_provider.h"
#include "services/preferences_store.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kKey = QStringView(ThemeProvider::kThemeKey).toString();

// The file is closed on return, so a provider built afterwards sees the text. A failed QVERIFY
// leaves only this helper: the row is marked failed, but the caller runs on.
void writeRaw(const PreferencesStore& prefs, const QByteArray& text) {
    QFile f(prefs.intPath(kKey));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// No file gives nullopt, while an empty file gives an empty array; the rows "nothing stored" and
// "empty" differ in just that.
std::optional<QByteArray> readRaw(const PreferencesStore& prefs) {
    QFile f(prefs.intPath(kKey));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

}  // namespace

Q_DECLARE_METATYPE(ThemeMode)

class TestThemeProvider final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QVERIFY(_dir.emplace().isValid());
        _prefs.emplace(_dir->path());
    }
    void cleanup() {
        // The store goes first, so that writes still queued find their folder.
        _prefs.reset();
        _dir.reset();
    }

    void startsWithTheStoredMode_data() {
        QTest::addColumn<std::optional<QByteArray>>("stored");
        QTest::addColumn<ThemeMode>("expected");
        QTest::newRow("nothing stored") << std::optional<QByteArray>() << ThemeMode::system;
        QTest::newRow("0") << std::optional<QByteArray>("0") << ThemeMode::system;
        QTest::newRow("1") << std::optional<QByteArray>("1") << ThemeMode::light;
        QTest::newRow("2") << std::optional<QByteArray>("2") << ThemeMode::dark;
        // Anything else is ignored: the mode stays system.
        QTest::newRow("3") << std::optional<QByteArray>("3") << ThemeMode::system;
        QTest::newRow("-1") << std::optional<QByteArray>("-1") << ThemeMode::system;
        QTest::newRow("not a number") << std::optional<QByteArray>("dark") << ThemeMode::system;
        QTest::newRow("not an integer") << std::optional<QByteArray>("1.5") << ThemeMode::system;
        QTest::newRow("empty") << std::optional<QByteArray>("") << ThemeMode::system;
    }
    void startsWithTheStoredMode() {
        QFETCH(std::optional<QByteArray>, stored);
        QFETCH(ThemeMode, expected);
        if (stored) writeRaw(*_prefs, *stored);
        ThemeProvider provider(*_prefs);
        QCOMPARE(provider.themeMode(), expected);
        // Loading never writes: an unreadable value stays as it was on disk.
        _prefs->waitForWrites();
        QCOMPARE(readRaw(*_prefs), stored);
    }

    void setThemeAppliesNotifiesAndStores_data() {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("light") << ThemeMode::light << QByteArray("1");
        QTest::newRow("dark") << ThemeMode::dark << QByteArray("2");
        QTest::newRow("system") << ThemeMode::system << QByteArray("0");
    }
    void setThemeAppliesNotifiesAndStores() {
        QFETCH(ThemeMode, mode);
        QFETCH(QByteArray, stored);
        // Starting from dark makes the "system" row a real change, and shows in the "dark" row
        // that setting the mode already in force still notifies.
        writeRaw(*_prefs, "2");
        ThemeProvider provider(*_prefs);
        ThemeMode seenInNotification{};
        // The slot runs inside the emission, on the same thread, so it records what a listener
        // sees. If the signal came before the new mode was set, the "light" row would record dark.
        connect(&provider, &ThemeProvider::changed, this,
                [&] { seenInNotification = provider.themeMode(); });
        QSignalSpy changed(&provider, &ThemeProvider::changed);

        provider.setTheme(mode);
        QCOMPARE(provider.themeMode(), mode);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(seenInNotification, mode);
        _prefs->waitForWrites();
        QCOMPARE(readRaw(*_prefs), std::optional<QByteArray>(stored));
    }

    void choosingTheSameModeAgainNotifiesAndStoresAgain() {
        ThemeProvider provider(*_prefs);
        QSignalSpy changed(&provider, &ThemeProvider::changed);
        provider.setTheme(ThemeMode::dark);
        _prefs->waitForWrites();
        // Without the removal, the "2" from the first call would satisfy the last check even if
        // the second call stored nothing.
        QVERIFY(QFile::remove(_prefs->intPath(kKey)));

        provider.setTheme(ThemeMode::dark);
        QCOMPARE(changed.count(), 2);
        _prefs->waitForWrites();
        QCOMPARE(readRaw(*_prefs), std::optional<QByteArray>("2"));
    }

    void theChoiceSurvivesARestart() {
        {
            ThemeProvider first(*_prefs);
            QCOMPARE(first.themeMode(), ThemeMode::system);
            first.setTheme(ThemeMode::light);
            // Two choices in quick succession: the later one must be what the file ends up with.
            first.setTheme(ThemeMode::dark);
        }
        _prefs.reset();  // finishes every queued write, as the end of the process does
        _prefs.emplace(_dir->path());
        ThemeProvider second(*_prefs);
        QCOMPARE(second.themeMode(), ThemeMode::dark);
    }

private:
    std::optional<QTemporaryDir> _dir;
    std::optional<PreferencesStore> _prefs;
};

QTEST_GUILESS_MAIN(TestThemeProvider)
#include "test_theme_provider.moc"
