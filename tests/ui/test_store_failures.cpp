// Full and read-only disks, made for real: small tmpfs file systems in a mount namespace of
// this test's own. Every writer keeps the old file whole when the disk is full, and a
// store that fails is shown in the window until a later one succeeds.
#include "providers/request_provider.h"
#include "screens/home_screen.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"
#include "services/body_file.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/private_mounts.h"
#include "widgets/interchange/interchange_actions.h"
#include "widgets/shell/store_warning.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString g_mountsRefused;  // why no mount namespace could be had, when so

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Every name in `directory` but the filler: a writer that failed leaves nothing behind.
QStringList namesIn(const QString& directory) {
    QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(u"filler"_s);
    return names;
}

RequestModel withBody(qsizetype size) {
    RequestModel r;
    r.name = u"Big"_s;
    r.url = u"http://127.0.0.1:1/big"_s;
    r.body = QString(size, u'b');
    return r;
}

}  // namespace

class TestStoreFailures final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;
    QStringList _mounted;

    // A fresh tmpfs of `bytes` at <temp>/<name>; skips the test when the kernel refuses.
    QString mount(const QString& name, qint64 bytes) {
        const QString path = _dir->filePath(name);
        QDir().mkpath(path);
        const QString refused = private_mounts::mountTmpfs(path, bytes);
        if (!refused.isEmpty()) return {};
        _mounted.append(path);
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!g_mountsRefused.isEmpty())
            QSKIP(qPrintable(u"no file systems of the test's own: "_s + g_mountsRefused));
    }
    void init() { _dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        for (const QString& path : std::as_const(_mounted)) private_mounts::unmount(path);
        _mounted.clear();
        _dir.reset();
    }

    // Each writer, with a small file (what Qt's own check let through, up to its 16 KB
    // buffer) and a large one: the write fails with the system's reason and the old file
    // is left exactly as it was, with no temporary beside it.
    void fullDiskKeepsTheOldFile_data() {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("size");
        for (const char* writer :
             {"preferences store", "response body", "collection export", "history export"}) {
            QTest::addRow("%s, 1 KB", writer) << QString::fromLatin1(writer) << 1000;
            QTest::addRow("%s, 20 KB", writer) << QString::fromLatin1(writer) << 20000;
        }
    }
    void fullDiskKeepsTheOldFile() {
        QFETCH(QString, writer);
        QFETCH(int, size);
        const QString disk = mount(u"disk"_s, 256 * 1024);
        if (disk.isEmpty()) QSKIP("the kernel refused a tmpfs");
        // The workspace that the exports read lives elsewhere, with room.
        PasswordProtector sealer(_dir->filePath(u"keys"_s));
        PreferencesStore prefs(_dir->filePath(u"config"_s));
        RequestProvider provider(prefs, sealer);
        provider.loadSample(withBody(size));
        provider.saveRequest(u"Big"_s);
        provider.addToHistory(withBody(size), 200);

        const QString target = disk + u"/target.json"_s;
        const QByteArray old = "the old content, which must survive";
        writeAll(target, old);
        QCOMPARE(private_mounts::fill(disk), QString());

        QString error;
        if (writer == u"preferences store") {
            PreferencesStore store(disk);
            store.writeText(u"target"_s, [size] { return QByteArray(size, 'n'); });
            store.waitForWrites();
            QCOMPARE(store.failedWrites(), 1);
            QVERIFY(store.problem());
            QCOMPARE(store.problem()->path, target);
            error = store.problem()->reason;
        } else if (writer == u"response body") {
            QVERIFY(!body_file::write(target, QByteArray(size, 'n'), &error));
        } else if (writer == u"collection export") {
            error =
                interchange_actions::exportCollectionFile(provider, std::nullopt, target, false);
        } else {
            error = interchange_actions::exportHistoryFile(provider, target, false);
        }
        QVERIFY2(error.contains(u"No space left on device"_s), qPrintable(error));
        QCOMPARE(readAll(target), old);
        QCOMPARE(namesIn(disk), QStringList{u"target.json"_s});

        // With room again, the same writer goes through.
        QVERIFY(QFile::remove(disk + u"/filler"_s));
        if (writer == u"response body") {
            QVERIFY(body_file::write(target, QByteArray(size, 'n'), &error));
            QCOMPARE(readAll(target), QByteArray(size, 'n'));
        } else if (writer == u"collection export") {
            QCOMPARE(
                interchange_actions::exportCollectionFile(provider, std::nullopt, target, false),
                QString());
            QVERIFY(readAll(target).size() > size);
        }
    }

    // The window says so while changes cannot be written, keeps them, and writes them all
    // once the folder takes them again: on Retry, or with the next change.
    void readOnlyFolderIsShownAndRetried() {
        const QString config = mount(u"config"_s, 4 * 1024 * 1024);
        if (config.isEmpty()) QSKIP("the kernel refused a tmpfs");
        MyApp app(config, _dir->filePath(u"keys"_s));
        app.window().show();
        qobject_cast<SplashScreen*>(app.window().top())->handOver();
        auto* home = qobject_cast<HomeScreen*>(app.window().top());
        QVERIFY(home);
        RequestProvider& p = app.requestProvider();
        p.waitForStores();
        auto* warning = home->findChild<StoreWarning*>(u"storeWarning"_s);
        QVERIFY(warning);
        QString shownFolder;
        warning->setFolderOpener([&](const QString& folder) { shownFolder = folder; });
        QVERIFY(!warning->isVisible());
        const QString savedPath = config + u"/saved_requests.json"_s;
        const QString historyPath = config + u"/request_history.json"_s;

        QCOMPARE(private_mounts::remount(config, true), QString());
        p.saveRequest(u"Kept while read-only"_s);
        p.waitForStores();
        QTRY_VERIFY(warning->isVisible());
        auto* text = warning->findChild<QLabel*>(u"storeWarningText"_s);
        QCOMPARE(text->text(),
                 u"Changes cannot be saved: "_s + config + u": Read-only file system"_s);
        QVERIFY(!readAll(savedPath).contains("Kept while read-only"));
        // The entry stays in the tree meanwhile.
        QCOMPARE(p.savedItems().last().name, u"Kept while read-only"_s);

        QTest::mouseClick(warning->findChild<QPushButton*>(u"storeWarningShowFolder"_s),
                          Qt::LeftButton);
        QCOMPARE(shownFolder, config);
        // Retry while nothing changed: still refused, still shown.
        QTest::mouseClick(warning->findChild<QPushButton*>(u"storeWarningRetry"_s), Qt::LeftButton);
        p.waitForStores();
        QCoreApplication::processEvents();
        QVERIFY(warning->isVisible());

        QCOMPARE(private_mounts::remount(config, false), QString());
        QTest::mouseClick(warning->findChild<QPushButton*>(u"storeWarningRetry"_s), Qt::LeftButton);
        p.waitForStores();
        QTRY_VERIFY(!warning->isVisible());
        QVERIFY(readAll(savedPath).contains("Kept while read-only"));

        // The next change writes what failed before as well (here the history).
        QCOMPARE(private_mounts::remount(config, true), QString());
        p.addToHistory(withBody(10), 204);
        p.waitForStores();
        QTRY_VERIFY(warning->isVisible());
        QCOMPARE(private_mounts::remount(config, false), QString());
        p.addFolder(u"Next change"_s);
        p.waitForStores();
        QTRY_VERIFY(!warning->isVisible());
        QVERIFY(readAll(savedPath).contains("Next change"));
        QVERIFY(readAll(historyPath).contains("\"responseStatus\":204"));
    }

    // A temporary left by a write that was killed halfway is removed at the next start;
    // one that another running instance may still be writing (a fresh one) is not.
    void strayTemporariesGoAtStart() {
        const QString config = _dir->filePath(u"config"_s);
        QDir().mkpath(config);
        const QString stale = config + u"/saved_requests.json.aB3xYz"_s;
        const QString fresh = config + u"/request_history.json.Qw12Er"_s;
        writeAll(stale, "[{\"half");
        writeAll(fresh, "[{\"half");
        QFile old(stale);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                QFileDevice::FileModificationTime));
        old.close();
        PasswordProtector sealer(_dir->filePath(u"keys"_s));
        PreferencesStore prefs(config);
        RequestProvider provider(prefs, sealer);
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(fresh));
    }
};

int main(int argc, char* argv[]) {
    // Before the first thread: a mount namespace belongs to the threads made after it.
    g_mountsRefused = private_mounts::enter();
    QApplication application(argc, argv);
    TestStoreFailures test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_store_failures.moc"
