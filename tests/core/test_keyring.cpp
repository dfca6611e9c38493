// The sealing key in a real desktop keyring: a gnome-keyring daemon, unlocked with a test
// password, on a private session bus this test starts for itself (never the user's own).
#include "services/keyring.h"
#include "services/password_protector.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestKeyring final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;
    QProcess _bus;
    QProcess _keyring;

    [[nodiscard]] QString _folder(const QString& name) const { return _home.filePath(name); }

    // The keyring is asked in the background: the first seal or open starts it, and what
    // comes after the answer uses the key it gave.
    [[nodiscard]] static bool _settle(const PasswordProtector& sealer) {
        if (!QTest::qWaitFor([&] { return !sealer.keyPending(); }, 10000)) return false;
        return true;
    }

    [[nodiscard]] static bool _serviceRunning() {
        QProcess ask;
        ask.start(u"dbus-send"_s,
                  {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.DBus"_s,
                   u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.NameHasOwner"_s,
                   u"string:org.freedesktop.secrets"_s});
        return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("true");
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_home.isValid());
        // The daemons and libsecret find their places through these; none is the user's.
        for (const auto& [name, sub] :
             {std::pair{"HOME", ""}, std::pair{"XDG_DATA_HOME", "/data"},
              std::pair{"XDG_CONFIG_HOME", "/config"}, std::pair{"XDG_RUNTIME_DIR", "/run"}}) {
            const QString path = _home.path() + QString::fromLatin1(sub);
            QVERIFY(QDir().mkpath(path));
            QFile::setPermissions(
                path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv(name, path.toUtf8());
        }
        _bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY2(_bus.waitForStarted(5000), "dbus-daemon is missing");
        QTRY_VERIFY_WITH_TIMEOUT(_bus.canReadLine(), 5000);
        const QByteArray address = _bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        // --unlock makes the login keyring with this password (the default collection).
        _keyring.start(u"gnome-keyring-daemon"_s,
                       {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        QVERIFY2(_keyring.waitForStarted(5000), "gnome-keyring-daemon is missing");
        _keyring.write("test password");
        _keyring.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(_serviceRunning(), 10000);
    }

    void cleanupTestCase() {
        _keyring.kill();
        _keyring.waitForFinished(5000);
        _bus.kill();
        _bus.waitForFinished(5000);
    }

    void storeLookupClear() {
        const QString folder = _folder(u"plain"_s);
        QCOMPARE(Keyring::lookup(folder).outcome, Keyring::Outcome::absent);
        QString error;
        QVERIFY2(Keyring::store(folder, "c2VjcmV0", &error), qPrintable(error));
        const Keyring::Lookup found = Keyring::lookup(folder);
        QCOMPARE(found.outcome, Keyring::Outcome::found);
        QCOMPARE(found.secret, QByteArray("c2VjcmV0"));
        // Another folder has its own item.
        QCOMPARE(Keyring::lookup(_folder(u"other"_s)).outcome, Keyring::Outcome::absent);
        QVERIFY(Keyring::clear(folder));
        QCOMPARE(Keyring::lookup(folder).outcome, Keyring::Outcome::absent);
    }

    // A new key goes into the keyring, never into a file; a later run finds it there.
    void newKeyLivesInTheKeyring() {
        const QString folder = _folder(u"fresh"_s);
        QString sealed;
        {
            PasswordProtector sealer(folder, PasswordProtector::KeyPlace::keyringOrFile);
            // Until the keyring answers, the value is left out of what is stored.
            QCOMPARE(sealer.seal(u"hunter2"_s), u"bwk-secret:v1:"_s);
            QVERIFY(_settle(sealer));
            sealed = sealer.seal(u"hunter2"_s);
            QVERIFY(PasswordProtector::isProtected(sealed) && !sealed.endsWith(u':'));
            QCOMPARE(sealer.keySource(), u"keyring"_s);
            QVERIFY(!QFile::exists(sealer.keyFilePath()));
        }
        QCOMPARE(Keyring::lookup(QDir(folder).absolutePath()).outcome, Keyring::Outcome::found);
        PasswordProtector later(folder, PasswordProtector::KeyPlace::keyringOrFile);
        QCOMPARE(later.open(sealed), std::nullopt);  // locked until the answer
        QVERIFY(_settle(later));
        QCOMPARE(later.open(sealed), u"hunter2"_s);
        // A run that may only use files cannot open it: the key is nowhere on disk.
        QCOMPARE(PasswordProtector(folder).open(sealed), std::nullopt);
    }

    // A key that lived in a file moves into the keyring once; the file is then removed,
    // and every password sealed under it still opens.
    void keyFileMovesIntoTheKeyring() {
        const QString folder = _folder(u"moving"_s);
        QString sealed;
        QByteArray keyBytes;
        {
            PasswordProtector old(folder);
            sealed = old.seal(u"from the file"_s);
            QFile file(old.keyFilePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            keyBytes = file.readAll();
        }
        PasswordProtector moved(folder, PasswordProtector::KeyPlace::keyringOrFile);
        static_cast<void>(moved.open(sealed));
        QVERIFY(_settle(moved));
        QCOMPARE(moved.open(sealed), u"from the file"_s);
        QCOMPARE(moved.keySource(), u"keyring"_s);
        QVERIFY(!QFile::exists(moved.keyFilePath()));
        QCOMPARE(Keyring::lookup(QDir(folder).absolutePath()).secret, keyBytes.toBase64());
        PasswordProtector later(folder, PasswordProtector::KeyPlace::keyringOrFile);
        static_cast<void>(later.open(sealed));
        QVERIFY(_settle(later));
        QCOMPARE(later.open(sealed), u"from the file"_s);
        QCOMPARE(later.open(later.seal(u"new"_s)), u"new"_s);
    }

    // Text in the keyring that is not a key is left there, and the file serves.
    void unusableKeyringItemFallsBackToTheFile() {
        const QString folder = _folder(u"spoilt"_s);
        QVERIFY(Keyring::store(QDir(folder).absolutePath(), "not a key"));
        PasswordProtector sealer(folder, PasswordProtector::KeyPlace::keyringOrFile);
        static_cast<void>(sealer.seal(u"pw"_s));
        QVERIFY(_settle(sealer));
        const QString sealed = sealer.seal(u"pw"_s);
        QCOMPARE(sealer.keySource(), u"file"_s);
        QVERIFY(QFile::exists(sealer.keyFilePath()));
        QCOMPARE(PasswordProtector(folder).open(sealed), u"pw"_s);
        QCOMPARE(Keyring::lookup(QDir(folder).absolutePath()).secret, QByteArray("not a key"));
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "test_keyring.moc"
