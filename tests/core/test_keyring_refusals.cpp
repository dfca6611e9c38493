// A keyring that does not give the key at once never holds up a store. Each case runs the
// workspace in a child process of this test (a process keeps the first session bus it
// reached), against a real gnome-keyring on a private bus, or with no bus at all:
//
//   locked     the login keyring is locked and its unlock prompt stands for three seconds
//              (the prompter's activation never completes), then fails: the prompt the
//              user dismissed, or that could not be shown
//   no bus     no session bus: the keyring is not tried at all
//   no service a session bus without a Secret Service: the key file serves, silently
#include "models/sidebar_item.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kChildVariable = "BWK_KEYRING_CHILD";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stored password of the one user entry, as it is on disk.
QString storedPassword(const QString& config) {
    const auto tree = nlohmann::ordered_json::parse(
        readAll(config + u"/saved_requests.json"_s).toStdString(), nullptr, false);
    if (!tree.is_array()) return u"<unreadable>"_s;
    for (const auto& item : tree)
        if (item.value("id", "") == "mine" && item.contains("request"))
            return QString::fromStdString(item["request"].value("authPassword", "<none>"));
    return u"<no entry>"_s;
}

// The child: a workspace whose stored tree holds a password in clear, written elsewhere.
// Loading it finds no sample folder, so the first store comes at once and must seal.
// Prints one JSON object of what it saw.
int runChild(const QString& directory) {
    const QString config = directory + u"/config"_s;
    QDir().mkpath(config);
    {
        QFile preset(config + u"/saved_requests.json"_s);
        if (!preset.open(QIODevice::WriteOnly)) return 2;
        preset.write(R"([{"id":"mine","name":"Mine","type":"request","request":{"name":"Mine",)"
                     R"("url":"http://127.0.0.1:1/","method":"GET","headers":{},"params":{},)"
                     R"("body":null,"bodyContentType":"application/json","authType":"Basic Auth",)"
                     R"("authUsername":"u","authPassword":"in clear"},"children":null,)"
                     R"("isExpanded":false}])");
    }
    PasswordProtector sealer(directory + u"/keys"_s, PasswordProtector::KeyPlace::keyringOrFile);
    PreferencesStore prefs(config);
    RequestProvider provider(prefs, sealer);
    QJsonObject seen;
    int notices = 0;
    QObject::connect(&provider, &RequestProvider::secretsNotice, [&](const QString& text) {
        ++notices;
        seen[u"notice"_s] = text;
    });
    QElapsedTimer clock;
    clock.start();
    // The stores are on disk while the keyring still has not answered.
    provider.addFolder(u"Made at once"_s);
    provider.waitForStores();
    seen[u"storeMs"_s] = qint64(clock.elapsed());
    seen[u"pendingAtFirstStore"_s] = sealer.keyPending();
    const QByteArray firstTree = readAll(config + u"/saved_requests.json"_s);
    seen[u"firstTreeHasFolder"_s] = firstTree.contains("Made at once");
    seen[u"firstTreeInClear"_s] = firstTree.contains("in clear");
    seen[u"firstPassword"_s] = storedPassword(config);

    seen[u"answered"_s] = QTest::qWaitFor([&] { return !sealer.keyPending(); }, 20000);
    QCoreApplication::processEvents();
    provider.waitForStores();
    seen[u"answerMs"_s] = qint64(clock.elapsed());
    seen[u"keySource"_s] = sealer.keySource();
    seen[u"laterPassword"_s] = storedPassword(config);
    seen[u"opens"_s] = sealer.open(storedPassword(config)).value_or(u"<locked>"_s);

    // A new secret is sealed at once with the key now in hand: the keyring is not asked
    // a second time.
    const QString again = sealer.seal(u"second"_s);
    seen[u"pendingAfterSecondSeal"_s] = sealer.keyPending();
    seen[u"secondSealed"_s] = !again.endsWith(u':');
    seen[u"notices"_s] = notices;
    // Whether this process ever loaded libsecret (which starts a bus daemon when it finds
    // no bus).
    seen[u"libsecretLoaded"_s] = readAll(u"/proc/self/maps"_s).contains("libsecret");
    std::printf("%s\n", QJsonDocument(seen).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

}  // namespace

class TestKeyringRefusals final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;
    QList<QProcess*> _daemons;

    [[nodiscard]] QProcessEnvironment _environment(const QString& runtime) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, _home.path());
        env.insert(u"XDG_DATA_HOME"_s, _home.filePath(u"data"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, _home.filePath(u"config"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        // A prompter that found a display would wait for a person.
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        return env;
    }

    QProcess* _start(const QString& program, const QStringList& arguments,
                     const QProcessEnvironment& env) {
        auto* process = new QProcess(this);
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        _daemons.append(process);
        return process;
    }

    void _stopDaemons() {
        for (QProcess* process : std::as_const(_daemons)) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
        _daemons.clear();
    }

    // A private session bus whose only activatable services are prompters that never
    // come up: a prompt stands until the bus gives up on them after `promptMs`.
    QString _startBus(QProcessEnvironment& env, int promptMs) {
        const QString services = _home.filePath(u"services"_s);
        QDir().mkpath(services);
        for (const char* name :
             {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"}) {
            QFile file(services + u'/' + QString::fromLatin1(name) + u".service"_s);
            if (!file.open(QIODevice::WriteOnly)) return u"no service file"_s;
            file.write("[D-BUS Service]\nName=" + QByteArray(name) + "\nExec=/bin/sleep 10\n");
        }
        const QString config = _home.filePath(u"bus.conf"_s);
        QFile conf(config);
        if (!conf.open(QIODevice::WriteOnly)) return u"no bus configuration"_s;
        conf.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                       "<busconfig><type>session</type><listen>unix:tmpdir=%1</listen>"
                       "<servicedir>%2</servicedir>"
                       "<policy context=\"default\"><allow send_destination=\"*\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                       "<limit name=\"service_start_timeout\">%3</limit></busconfig>")
                       .arg(_home.path(), services, QString::number(promptMs))
                       .toUtf8());
        conf.close();
        QProcess* bus =
            _start(u"dbus-daemon"_s,
                   {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s}, env);
        if (!bus->waitForStarted(5000)) return u"dbus-daemon is missing"_s;
        if (!QTest::qWaitFor([&] { return bus->canReadLine(); }, 5000))
            return u"dbus-daemon gave no address"_s;
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromUtf8(bus->readLine().trimmed()));
        return {};
    }

    [[nodiscard]] static bool _serviceRunning(const QProcessEnvironment& env) {
        QProcess ask;
        ask.setProcessEnvironment(env);
        ask.start(u"dbus-send"_s,
                  {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.DBus"_s,
                   u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.NameHasOwner"_s,
                   u"string:org.freedesktop.secrets"_s});
        return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("true");
    }

    QString _startKeyring(const QProcessEnvironment& env, bool unlock) {
        QStringList arguments{u"--foreground"_s, u"--components=secrets"_s};
        if (unlock) arguments.prepend(u"--unlock"_s);
        QProcess* keyring = _start(u"gnome-keyring-daemon"_s, arguments, env);
        if (!keyring->waitForStarted(5000)) return u"gnome-keyring-daemon is missing"_s;
        if (unlock) keyring->write("test password");
        keyring->closeWriteChannel();
        if (!QTest::qWaitFor([&] { return _serviceRunning(env); }, 10000))
            return u"the keyring did not come up"_s;
        return {};
    }

    QJsonObject _runChild(const QString& name, QProcessEnvironment env) {
        const QString directory = _home.filePath(name);
        QDir().mkpath(directory);
        env.insert(QString::fromLatin1(kChildVariable), directory);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            return {};
        }
        const QByteArray report = child.readAllStandardOutput().trimmed();
        qInfo("%s: %s", qPrintable(name), report.constData());
        return QJsonDocument::fromJson(report).object();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_home.isValid());
        for (const char* sub : {"data", "config", "run", "norun"}) {
            const QString path = _home.filePath(QString::fromLatin1(sub));
            QVERIFY(QDir().mkpath(path));
            QFile::setPermissions(
                path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
    void cleanup() { _stopDaemons(); }

    void lockedKeyringWithAStandingPromptHoldsUpNothing() {
        QProcessEnvironment env = _environment(_home.filePath(u"run"_s));
        const QString bus = _startBus(env, 3000);
        if (!bus.isEmpty()) QSKIP(qPrintable(bus));
        // The login keyring is made with a password, then the daemon starts again with it
        // locked.
        QString keyring = _startKeyring(env, true);
        if (!keyring.isEmpty()) QSKIP(qPrintable(keyring));
        QProcess* first = _daemons.takeLast();
        first->kill();
        first->waitForFinished(5000);
        delete first;
        QVERIFY(QTest::qWaitFor([&] { return !_serviceRunning(env); }, 5000));
        keyring = _startKeyring(env, false);
        if (!keyring.isEmpty()) QSKIP(qPrintable(keyring));

        const QJsonObject seen = _runChild(u"locked"_s, env);
        QVERIFY2(!seen.isEmpty(), "the child gave no report");
        // Written while the prompt stood, well before it went: the new folder is there,
        // the password left out rather than written in clear.
        QVERIFY(seen[u"pendingAtFirstStore"_s].toBool());
        QVERIFY(seen[u"storeMs"_s].toInt() < seen[u"answerMs"_s].toInt());
        QVERIFY(seen[u"firstTreeHasFolder"_s].toBool());
        QVERIFY(!seen[u"firstTreeInClear"_s].toBool());
        QCOMPARE(seen[u"firstPassword"_s].toString(), u"bwk-secret:v1:"_s);
        // Once the prompt failed: the key file took over, the password is written sealed
        // and opens, one notice said so, and the keyring was not asked again.
        QCOMPARE(seen[u"keySource"_s].toString(), u"file"_s);
        QVERIFY(seen[u"laterPassword"_s].toString().size() > 20);
        QCOMPARE(seen[u"opens"_s].toString(), u"in clear"_s);
        QCOMPARE(seen[u"notices"_s].toInt(), 1);
        QVERIFY2(seen[u"notice"_s].toString().startsWith(u"The keyring could not be used ("_s),
                 qPrintable(seen[u"notice"_s].toString()));
        QVERIFY(!seen[u"pendingAfterSecondSeal"_s].toBool());
        QVERIFY(seen[u"secondSealed"_s].toBool());
    }

    void noSessionBusMeansNoKeyring() {
        // No address, and a runtime folder without a bus socket.
        const QJsonObject seen = _runChild(u"nobus"_s, _environment(_home.filePath(u"norun"_s)));
        QVERIFY2(!seen.isEmpty(), "the child gave no report");
        QVERIFY(!seen[u"pendingAtFirstStore"_s].toBool());
        QCOMPARE(seen[u"keySource"_s].toString(), u"file"_s);
        QVERIFY(seen[u"firstPassword"_s].toString().size() > 20);
        QCOMPARE(seen[u"opens"_s].toString(), u"in clear"_s);
        QCOMPARE(seen[u"notices"_s].toInt(), 0);
        QVERIFY(!seen[u"libsecretLoaded"_s].toBool());
    }

    void busWithoutKeyringUsesTheFileQuietly() {
        QProcessEnvironment env = _environment(_home.filePath(u"run"_s));
        const QString bus = _startBus(env, 3000);
        if (!bus.isEmpty()) QSKIP(qPrintable(bus));
        const QJsonObject seen = _runChild(u"noservice"_s, env);
        QVERIFY2(!seen.isEmpty(), "the child gave no report");
        QCOMPARE(seen[u"keySource"_s].toString(), u"file"_s);
        QCOMPARE(seen[u"laterPassword"_s].toString().startsWith(u"bwk-secret:v1:"_s), true);
        QCOMPARE(seen[u"opens"_s].toString(), u"in clear"_s);
        QCOMPARE(seen[u"notices"_s].toInt(), 0);
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QString child = qEnvironmentVariable(kChildVariable.constData());
    if (!child.isEmpty()) return runChild(child);
    TestKeyringRefusals test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_keyring_refusals.moc"
