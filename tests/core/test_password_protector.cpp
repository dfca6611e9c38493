#include "models/history_item.h"
#include "models/json_read_error.h"
#include "models/request_model.h"
#include "models/sidebar_item.h"
#include "services/password_protector.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

constexpr qsizetype kSchemeLength = 14;  // "bwk-secret:v1:"

// Ways of spoiling a sealed value other than flipping a bit (those use byte indices).
enum class Cut { shorter = 1000, prefixOnly, notBase64, otherScheme };

// The sealed value with one bit of byte `index` (from the end when negative) flipped.
QString alter(const QString& sealed, int index) {
    QByteArray bytes = QByteArray::fromBase64(sealed.mid(kSchemeLength).toLatin1());
    const qsizetype at = index < 0 ? bytes.size() + index : index;
    bytes[at] = static_cast<char>(bytes.at(at) ^ 0x01);
    return sealed.left(kSchemeLength) + QString::fromLatin1(bytes.toBase64());
}

}  // namespace

// Every test gets its own key directory, so no test sees a key another one made.
class TestPasswordProtector final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;
    QString _keyDir;
    std::unique_ptr<PasswordProtector> _sealer;

private Q_SLOTS:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _keyDir = _dir->filePath(u"keys"_s);  // not there yet: made on first need
        _sealer = std::make_unique<PasswordProtector>(_keyDir);
    }

    void cleanup() {
        _sealer.reset();
        _dir.reset();
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << u""_s;
        QTest::newRow("plain") << u"hunter2"_s;
        QTest::newRow("non-ASCII") << u"pässwörd 🔑 密码"_s;
        QTest::newRow("quotes and line breaks") << u"a\"b\\c\nd"_s;
        QTest::newRow("looks sealed already") << u"bwk-secret:v1:AAAA"_s;
        QTest::newRow("long") << QString(5000, u'x');
    }

    void roundTrip() {
        QFETCH(QString, password);
        const QString sealed = _sealer->protect(password);
        QVERIFY(PasswordProtector::isProtected(sealed));
        QVERIFY(sealed.startsWith(u"bwk-secret:v1:"_s));
        if (!password.isEmpty()) QVERIFY(!sealed.contains(password));
        QCOMPARE(_sealer->unprotect(sealed), password);
        // A later run has no cached key and reads it back from the key file.
        _sealer = std::make_unique<PasswordProtector>(_keyDir);
        QCOMPARE(_sealer->unprotect(sealed), password);
    }

    void freshNoncePerValue() {
        // Two runs seal the same password under the same key with different nonces.
        const QString first = _sealer->protect(u"same"_s);
        const QString second = PasswordProtector(_keyDir).protect(u"same"_s);
        QVERIFY(first != second);
        const QByteArray nonceA =
            QByteArray::fromBase64(first.mid(kSchemeLength).toLatin1()).left(24);
        const QByteArray nonceB =
            QByteArray::fromBase64(second.mid(kSchemeLength).toLatin1()).left(24);
        QVERIFY(nonceA != nonceB);
        QCOMPARE(_sealer->unprotect(first), u"same"_s);
        QCOMPARE(_sealer->unprotect(second), u"same"_s);
    }

    void unchangedValueKeepsItsSealedText() {
        // Within one run a value is sealed once: every store writes the same text.
        const QString first = _sealer->protect(u"pw"_s);
        QCOMPARE(_sealer->protect(u"pw"_s), first);
        QVERIFY(_sealer->protect(u"other"_s) != first);
        // A value read from disk is written back as it was read.
        const QString stored = PasswordProtector(_keyDir).protect(u"from disk"_s);
        PasswordProtector later(_keyDir);
        QCOMPARE(later.unprotect(stored), u"from disk"_s);
        QCOMPARE(later.protect(u"from disk"_s), stored);
    }

    // Asked to use the keyring where none runs, the key lives in the file as before.
    void noKeyringMeansTheFile() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        PasswordProtector sealer(_keyDir, PasswordProtector::KeyPlace::keyringOrFile);
        // The keyring is asked in the background; the value waits for its answer.
        static_cast<void>(sealer.seal(u"pw"_s));
        QTRY_VERIFY(!sealer.keyPending());
        const QString sealed = sealer.seal(u"pw"_s);
        QCOMPARE(sealer.keySource(), u"file"_s);
        QVERIFY(QFile::exists(sealer.keyFilePath()));
        QCOMPARE(PasswordProtector(_keyDir).open(sealed), u"pw"_s);
    }

    void plainTextIsThePasswordItself() {
        for (const QString& plain : {u"hunter2"_s, u""_s, u"bwk-secret"_s, u"v1:abc"_s})
            QCOMPARE(_sealer->unprotect(plain), plain);
        // Reading never makes a key.
        QVERIFY(!QFile::exists(_sealer->keyFilePath()));
    }

    void keyFileMadeOnFirstNeedForOwnerOnly() {
        const QString path = _sealer->keyFilePath();
        QCOMPARE(path, _keyDir + u"/secret.key"_s);
        QCOMPARE(_sealer->unprotect(u"bwk-secret:v1:AAAA"_s), std::nullopt);
        QVERIFY(!QFile::exists(path));

        const QString sealed = _sealer->protect(u"pw"_s);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        const QByteArray key = readAll(path);
        QCOMPARE(key.size(), 32);
        // Nothing left over beside it.
        QCOMPARE(QDir(_keyDir).entryList(QDir::Files | QDir::Hidden), QStringList{u"secret.key"_s});

        // Later seals reuse the key; a fresh start of the protector does not replace it.
        _sealer = std::make_unique<PasswordProtector>(_keyDir);
        (void)_sealer->protect(u"other"_s);
        QCOMPARE(readAll(path), key);
        QCOMPARE(_sealer->unprotect(sealed), u"pw"_s);
    }

    void otherKeyCannotOpen() {
        const QString sealed = _sealer->protect(u"pw"_s);
        // Another user or machine: another key directory, another key.
        QTemporaryDir elsewhere;
        _sealer = std::make_unique<PasswordProtector>(elsewhere.path());
        QCOMPARE(_sealer->unprotect(sealed), std::nullopt);
        (void)_sealer->protect(u"x"_s);
        QCOMPARE(_sealer->unprotect(sealed), std::nullopt);
        _sealer = std::make_unique<PasswordProtector>(_keyDir);
        QCOMPARE(_sealer->unprotect(sealed), u"pw"_s);
    }

    void damagedKeyFileIsKeptAndNothingLeaks() {
        QVERIFY(QDir().mkpath(_keyDir));
        QFile damaged(_sealer->keyFilePath());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("short");
        damaged.close();

        const QString stored = _sealer->protect(u"hunter2"_s);
        QVERIFY(PasswordProtector::isProtected(stored));
        QVERIFY(!stored.contains(u"hunter2"_s));
        QCOMPARE(_sealer->unprotect(stored), std::nullopt);
        QCOMPARE(readAll(_sealer->keyFilePath()), QByteArray("short"));
    }

    void tamperedValuesOpenToNothing_data() {
        // Byte layout: 24 bytes of nonce, 16 of authentication tag, then the ciphertext.
        QTest::addColumn<int>("change");
        QTest::newRow("nonce changed") << 2;
        QTest::newRow("tag changed") << 30;
        QTest::newRow("ciphertext changed") << 45;
        QTest::newRow("last byte changed") << -1;
        QTest::newRow("cut short") << int(Cut::shorter);
        QTest::newRow("prefix only") << int(Cut::prefixOnly);
        QTest::newRow("not base64") << int(Cut::notBase64);
        QTest::newRow("other scheme") << int(Cut::otherScheme);
    }

    void tamperedValuesOpenToNothing() {
        QFETCH(int, change);
        const QString sealed = _sealer->protect(u"a long enough password"_s);
        QString stored;
        switch (Cut(change)) {
            case Cut::shorter:
                stored = sealed.left(sealed.size() - 20);
                break;
            case Cut::prefixOnly:
                stored = u"bwk-secret:v1:"_s;
                break;
            case Cut::notBase64:
                stored = u"bwk-secret:v1:@@@@"_s;
                break;
            case Cut::otherScheme:
                stored = u"bwk-secret:dpapi1:"_s + sealed.mid(kSchemeLength);
                break;
            default:
                stored = alter(sealed, change);
        }
        QVERIFY(stored != sealed);
        QCOMPARE(_sealer->unprotect(stored), std::nullopt);
    }

    void storedRequestPassword() {
        // Written in clear by an older version: loads, and is sealed when written again.
        const Json clearForm = {{"url", "u"},
                                {"authType", "Basic Auth"},
                                {"authUsername", "me"},
                                {"authPassword", "hunter2"}};
        const RequestModel loaded = RequestModel::fromJson(clearForm, *_sealer);
        QCOMPARE(loaded.authPassword, u"hunter2"_s);
        const Json written = loaded.toJson(*_sealer);
        const QString storedPassword =
            QString::fromStdString(written["authPassword"].get<std::string>());
        QVERIFY(PasswordProtector::isProtected(storedPassword));
        QVERIFY(!QString::fromStdString(written.dump()).contains(u"hunter2"_s));
        QCOMPARE(RequestModel::fromJson(written, *_sealer), loaded);

        // One that cannot be opened costs the password, not the request.
        Json damaged = written;
        damaged["authPassword"] = alter(storedPassword, 30).toStdString();
        const RequestModel partial = RequestModel::fromJson(damaged, *_sealer);
        QCOMPARE(partial.authPassword, std::nullopt);
        QCOMPARE(partial.authUsername, u"me"_s);
        QCOMPARE(partial.authType, u"Basic Auth"_s);
        // ... and the sealed text is written back as it was read, until a new password
        // replaces it.
        QVERIFY(partial.toJson(*_sealer)["authPassword"] == damaged["authPassword"]);
        const RequestModel retyped = partial.copyWith({.authPassword = u"new"_s});
        QCOMPARE(retyped.lockedPassword, std::nullopt);
        QCOMPARE(RequestModel::fromJson(retyped.toJson(*_sealer), *_sealer).authPassword, u"new"_s);
    }

    void clearPasswordNeverInStoredText() {
        const QString secret = u"S3cr3t-Zebra!"_s;
        const RequestModel request{.name = u"Login"_s,
                                   .url = u"api.local/login"_s,
                                   .authType = u"Basic Auth"_s,
                                   .authUsername = u"me"_s,
                                   .authPassword = secret};
        const SidebarItem tree{
            .id = u"f"_s,
            .name = u"F"_s,
            .type = SidebarItemType::folder,
            .children = QList<SidebarItem>{{.id = u"r"_s, .name = u"Login"_s, .request = request}}};
        const HistoryItem entry{
            .id = u"1"_s, .request = request, .timestamp = Timestamp::now(), .responseStatus = 401};
        for (const Json& stored : {tree.toJson(*_sealer), entry.toJson(*_sealer)}) {
            const QString text = QString::fromStdString(stored.dump());
            QVERIFY2(!text.contains(secret), qPrintable(text));
            QVERIFY(text.contains(u"bwk-secret:v1:"_s));
        }
        QCOMPARE(SidebarItem::fromJson(tree.toJson(*_sealer), *_sealer), tree);

        // A stored request that fails to read does not quote its password either.
        Json bad = request.toJson(*_sealer);
        bad["authPassword"] = secret.toStdString();
        bad["headers"] = {{"Accept", 1}};
        try {
            (void)RequestModel::fromJson(bad, *_sealer, u"[0].request"_s);
            QFAIL("the read should fail");
        } catch (const JsonReadError& e) {
            QCOMPARE(e.message(), u"[0].request.headers.Accept: expected a string"_s);
        }
    }
};

QTEST_GUILESS_MAIN(TestPasswordProtector)
#include "test_password_protector.moc"
