// brindlewick-run as a process, as a CI job runs it: no display, no session bus, output to
// a pipe. Its options, each exit code, the reports against the JUnit schema, data files,
// setNextRequest and skipRequest, --bail, Ctrl+C mid-run, and the program's own store with
// sealed secrets.
#include "models/environment_set.h"
#include "models/sidebar_item.h"
#include "services/environment_store.h"
#include "services/password_protector.h"
#include "services/workspace_store.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// An exitCode of -1 means the program did not start, crashed or was killed, so it matches none of
// the codes the tests expect.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

QString fixture(const QString& name) {
    return support::testData(u"runner/"_s + name);
}

}  // namespace

// The tests start the real program as a child, mostly against a server in this process, and judge
// it by exit code, output, reports and the requests that arrived. The server and the home folder
// are shared: init empties the request list, but files under home stay until the end. The option
// tests rely on home having no store yet; savedTreeWithSealedSecrets, which runs later, writes one
// there.
class TestBrindlewickRun : public QObject {
    Q_OBJECT

private:
    LoopbackServer server;
    QTemporaryDir home;
    QStringList targets() const {
        QStringList out;
        for (const RecordedRequest& r : server.requests()) out.append(QString::fromUtf8(r.target));
        return out;
    }
    // Starts from the caller's environment and takes out what would tie the result to the machine:
    // the display, the session bus and the colour setting. The XDG folders point into home, so the
    // child finds its store there and not in the user's own folders.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                 "DBUS_SESSION_BUS_ADDRESS", "NO_COLOR"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        return env;
    }
    QString base() const { return server.url(""); }
    // Runs the program while this thread's event loop serves its requests.
    Outcome run(const QStringList& args, const QProcessEnvironment& env,
                const std::function<void(QProcess&)>& during = {},
                const QString& program = QStringLiteral(BRINDLEWICK_RUN)) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(program, args);
        if (!p.waitForStarted(10000)) return {};
        if (during) during(p);
        // qWaitFor keeps this thread's events going. A blocking wait on the process would leave
        // the server unable to answer, and the child would hang on its first request. A child
        // still alive after 60 seconds is killed, which then counts as an abnormal exit.
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        return Outcome{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                       QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
    }
    Outcome run(const QStringList& args) { return run(args, environment()); }
    // Gives an empty string for a valid report and xmllint's complaints otherwise. A report that
    // was never written fails here too, and so does a missing xmllint, since waitForFinished
    // returns false when the process never started.
    static QString schemaErrors(const QString& path) {
        QProcess lint;
        lint.start(u"xmllint"_s, {u"--noout"_s, u"--schema"_s, fixture(u"junit-10.xsd"_s), path});
        if (!lint.waitForFinished(60000)) return u"xmllint did not finish"_s;
        return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(home.isValid());
        server.route("/echo", [](const RecordedRequest& r) {
            return Reply::json(200, "{\"target\":\"" + r.target + "\"}");
        });
        server.route("/missing", [](const RecordedRequest&) { return Reply::text(404, "no"); });
        // The 3000 ms delay lies between the request timeouts of 1000 and 5000 that exitCodes
        // uses, so /slow fails under the one and answers under the other. It also holds the run
        // still long enough for the interrupt test.
        server.route("/slow", [](const RecordedRequest&) {
            Reply r = Reply::text(200, "late");
            r.delayMs = 3000;
            return r;
        });
    }
    // QTest calls this before each data row as well, so counts and targets belong to the current
    // row alone.
    void init() { server.clearRequests(); }

    void optionsAndInputErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");  // in stdout or stderr
        const QString flow = fixture(u"flow.postman_collection.json"_s);
        QTest::newRow("help") << QStringList{u"--help"_s} << 0 << u"Exit codes: 0"_s;
        QTest::newRow("version") << QStringList{u"--version"_s} << 0 << u"1."_s;
        QTest::newRow("nothing to run") << QStringList{} << 2 << u"Name a collection"_s;
        QTest::newRow("unknown option")
            << QStringList{flow, u"--bogus"_s} << 2 << u"Unknown option --bogus"_s;
        QTest::newRow("two sources") << QStringList{flow, flow} << 2 << u"Only one collection"_s;
        QTest::newRow("zero iterations") << QStringList{flow, u"-n"_s, u"0"_s} << 2
                                         << u"-n takes a whole number of at least 1"_s;
        QTest::newRow("value missing")
            << QStringList{flow, u"--delay-request"_s} << 2 << u"--delay-request needs a value"_s;
        QTest::newRow("bad reporter")
            << QStringList{flow, u"-r"_s, u"cli,html"_s} << 2 << u"Unknown reporter \"html\""_s;
        QTest::newRow("env-var without =")
            << QStringList{flow, u"--env-var"_s, u"x"_s} << 2 << u"NAME=VALUE"_s;
        QTest::newRow("no such file or folder")
            << QStringList{u"Nope/Nothing"_s} << 2 << u"Nope/Nothing"_s;
        QTest::newRow("not a collection")
            << QStringList{fixture(u"users.csv"_s)} << 2 << u"is not a Postman collection"_s;
        QTest::newRow("bad environment")
            << QStringList{flow, u"-e"_s, fixture(u"users.csv"_s)} << 2 << u"not a JSON object"_s;
        // Prod is no file, so the name is looked up in the stored environments, and home has none
        // at this point.
        QTest::newRow("unknown stored environment")
            << QStringList{flow, u"-e"_s, u"Prod"_s} << 2 << u"no stored environment"_s;
        // The collection is valid JSON, but its top level is an object and not the array a data
        // file needs.
        QTest::newRow("bad data file")
            << QStringList{flow, u"-d"_s, fixture(u"flow.postman_collection.json"_s)} << 2
            << u"must hold an array of objects"_s;
        QTest::newRow("no such folder") << QStringList{flow, u"--folder"_s, u"Nope"_s} << 2
                                        << u"No folder or request is called \"Nope\""_s;
    }
    void optionsAndInputErrors() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Outcome o = run(args);
        const QString all = o.out + o.err;
        QVERIFY2(all.contains(message), qPrintable(all));
        QCOMPARE(o.exitCode, code);
        QCOMPARE(server.requests().size(), 0);
    }

    void dataRowsJumpsSkipsAndReports_data() {
        QTest::addColumn<QString>("data");
        QTest::newRow("csv") << u"users.csv"_s;
        QTest::newRow("json") << u"users.json"_s;
    }
    void dataRowsJumpsSkipsAndReports() {
        QFETCH(QString, data);
        // The reports folder is not made here, so the first row also shows that the program
        // creates it.
        const QString junit = home.filePath(u"reports/junit.xml"_s);
        const QString json = home.filePath(u"reports/run.json"_s);
        const Outcome o =
            run({fixture(u"flow.postman_collection.json"_s), u"-d"_s, fixture(data), u"--env-var"_s,
                 u"base="_s + base(), u"-g"_s, fixture(u"team.postman_globals.json"_s), u"-r"_s,
                 u"cli,junit,json"_s, u"--reporter-junit-export"_s, junit,
                 u"--reporter-json-export"_s, json});
        QVERIFY2(o.exitCode == 0, qPrintable(o.out + o.err));
        // The first iteration sends four requests and the second three: the one with the token is
        // missing there, and the skipped exchange stands in its place. Jump and final end both
        // iterations.
        QCOMPARE(targets(),
                 (QStringList{u"/echo?user=ann&c=C"_s, u"/echo?token=T-ann"_s, u"/echo?jump"_s,
                              u"/echo?final&g=G1"_s, u"/echo?user=bob&c=C"_s, u"/echo?jump"_s,
                              u"/echo?final&g=G1"_s}));
        // Not a terminal: plain lines, no colour, no cursor movement.
        QVERIFY(!o.out.contains(u'\x1b') && !o.out.contains(u'\r'));
        QVERIFY(o.out.contains(u"SKIP GET Items / list"_s));
        QVERIFY(o.out.contains(u"|                assertions |          4 |          0 |"_s));
        QCOMPARE(schemaErrors(junit), QString());
        QFile file(json);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto doc = nlohmann::json::parse(file.readAll().toStdString());
        QCOMPARE(doc["exchanges"].size(), std::size_t(8));  // the skip is reported too
        // The first iteration's exchanges take 0 to 3 and the second one's opening request takes
        // 4, so the skipped one is number 5. The last two are 6 and 7, which makes the 8 above.
        QCOMPARE(doc["exchanges"][5]["outcome"].get<std::string>(), std::string("skipped"));
        QCOMPARE(doc["totals"]["iterations"].get<int>(), 2);
    }

    void variablesFromFilesAndTheCommandLine() {
        const Outcome o = run({fixture(u"plain.postman_collection.json"_s), u"-e"_s,
                               fixture(u"staging.postman_environment.json"_s), u"-g"_s,
                               fixture(u"team.postman_globals.json"_s), u"--env-var"_s,
                               u"base="_s + base(), u"--global-var"_s, u"g=over"_s, u"-n"_s, u"2"_s,
                               u"--folder"_s, u"one"_s, u"--delay-request"_s, u"300"_s});
        QVERIFY2(o.exitCode == 0, qPrintable(o.out + o.err));
        // u comes from the environment file. g would be G1 from the globals file, as the flow test
        // shows, but --global-var wins over it. The folder sends one request, and -n 2 runs it
        // twice.
        QCOMPARE(targets(),
                 (QStringList{u"/echo?u=from-env&g=over"_s, u"/echo?u=from-env&g=over"_s}));
        QVERIFY(o.out.contains(u"Iteration 2/2"_s));
    }

    void delayBetweenRequests() {
        QElapsedTimer clock;
        clock.start();
        const Outcome o = run({fixture(u"plain.postman_collection.json"_s), u"--env-var"_s,
                               u"base="_s + base(), u"--delay-request"_s, u"400"_s});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(server.requests().size(), 2);
        // Two requests have one gap between them. Just the lower bound is checked, since starting
        // the program takes time of its own.
        QVERIFY(clock.elapsed() >= 400);
    }

    void exitCodes_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("message");
        // 5000 ms is enough for /slow, so the 404 from /missing is what fails. The run still goes
        // on to its end, which --bail in the next row prevents.
        QTest::newRow("a test failed")
            << QStringList{u"--timeout-request"_s, u"5000"_s} << 1
            << QStringList{u"/echo?ok"_s, u"/missing"_s, u"/slow"_s, u"/echo?after"_s}
            << u"expected response to have status code 200"_s;
        QTest::newRow("bail at the failure")
            << QStringList{u"--bail"_s} << 1 << QStringList{u"/echo?ok"_s, u"/missing"_s}
            << u"--bail"_s;
        // Running the slow folder alone keeps the failing test of /missing out, so the code shows
        // a failed request by itself: 3, not 1.
        QTest::newRow("a request timed out")
            << QStringList{u"--timeout-request"_s, u"1000"_s, u"--folder"_s, u"slow"_s} << 3
            << QStringList{u"/slow"_s} << u"RequestError"_s;
    }
    void exitCodes() {
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QStringList, sent);
        QFETCH(QString, message);
        const Outcome o = run(QStringList{fixture(u"failing.postman_collection.json"_s),
                                          u"--env-var"_s, u"base="_s + base()} +
                              extra);
        QVERIFY2(o.out.contains(message), qPrintable(o.out + o.err));
        QCOMPARE(o.exitCode, code);
        QCOMPARE(targets(), sent);
    }

    void scriptTimeLimitAndVerboseOutput() {
        const QString path = fixture(u"loop.postman_collection.json"_s);
        QElapsedTimer clock;
        clock.start();
        const Outcome o = run({path, u"--env-var"_s, u"base="_s + base(), u"--timeout-script"_s,
                               u"500"_s, u"--verbose"_s});
        // A script cut off at its limit counts as a failed test, exit code 1, not as a failed
        // request.
        QVERIFY2(o.exitCode == 1, qPrintable(o.out + o.err));
        QVERIFY2(o.out.contains(u"time limit"_s), qPrintable(o.out));
        QVERIFY(clock.elapsed() < 4500);  // the default limit is 5 s
        QCOMPARE(targets(), QStringList{u"/echo?after"_s});
        // --verbose: what was sent and received, and the passed tests too.
        QVERIFY2(o.out.contains(u"pass answered"_s), qPrintable(o.out));
        QVERIFY(o.out.contains(u"< Content-Type: application/json"_s, Qt::CaseInsensitive));
    }

    // On a terminal (a pseudo-terminal made by script(1)): the live progress line and the
    // colours, unless NO_COLOR or --no-color asks for none.
    void terminalOutput_data() {
        QTest::addColumn<QString>("noColorEnv");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("colour");
        QTest::newRow("colour") << QString() << QString() << true;
        QTest::newRow("NO_COLOR") << u"1"_s << QString() << false;
        QTest::newRow("--no-color") << QString() << u"--no-color"_s << false;
    }
    void terminalOutput() {
        QFETCH(QString, noColorEnv);
        QFETCH(QString, flag);
        QFETCH(bool, colour);
        if (QStandardPaths::findExecutable(u"script"_s).isEmpty()) QSKIP("script(1) is missing");
        QProcessEnvironment env = environment();
        if (!noColorEnv.isEmpty()) env.insert(u"NO_COLOR"_s, noColorEnv);
        env.insert(u"TERM"_s, u"xterm"_s);
        // script takes the command as one string for the shell, so the arguments are joined here.
        // An empty flag leaves a trailing space that the shell ignores.
        const QString command = QStringLiteral("%1 %2 --env-var base=%3 %4")
                                    .arg(QStringLiteral(BRINDLEWICK_RUN),
                                         fixture(u"plain.postman_collection.json"_s), base(), flag);
        // -e makes script end with the command's own exit code, -q keeps its messages out of the
        // output, and /dev/null takes the recording.
        const Outcome o = run({u"-qec"_s, command, u"/dev/null"_s}, env, {}, u"script"_s);
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(o.out.contains(u"[1/2] GET one"_s), qPrintable(o.out));  // the progress line
        // Return and erase the line: this is how the progress line is redrawn, and it has to be
        // there with colours off too. The bold code checked next is what depends on them.
        QVERIFY(o.out.contains(u"\r\x1b[2K"_s));
        QCOMPARE(o.out.contains(u"\x1b[1m"_s), colour);
        QVERIFY(o.out.contains(u"│                assertions │"_s));  // the table's box
    }

    void refusedConnectionExitsWith3() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port has to be read while the server still listens. Closing it then leaves an
        // address where nobody answers, so the connection is refused.
        const QString url = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
        closed.close();
        const Outcome o =
            run({fixture(u"plain.postman_collection.json"_s), u"--env-var"_s, u"base="_s + url});
        QCOMPARE(o.exitCode, 3);
        QVERIFY2(o.out.contains(u"FAIL GET one"_s), qPrintable(o.out));
    }

    void insecureAcceptsAnUntrustedCertificate() {
        TestCertificates pki;
        const TestCertificates::Issued self = pki.selfSigned(u"loopback"_s);
        LoopbackServer tls(&self.serverConfig);
        tls.route("/echo", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
        const QStringList args{fixture(u"plain.postman_collection.json"_s), u"--env-var"_s,
                               u"base="_s + tls.url("")};
        QCOMPARE(run(args).exitCode, 3);
        const Outcome o = run(args + QStringList{u"-k"_s});
        QVERIFY2(o.exitCode == 0, qPrintable(o.out));
        // Both requests are from the run with -k: the first run failed at the certificate and
        // never got as far as a request.
        QCOMPARE(tls.requests().size(), 2);
    }

    void interruptStopsWithThePartialReport() {
        const QString junit = home.filePath(u"partial.xml"_s);
        const Outcome o = run({fixture(u"failing.postman_collection.json"_s), u"--env-var"_s,
                               u"base="_s + base(), u"--reporter-junit-export"_s, junit},
                              environment(), [&](QProcess& p) {
                                  // Waiting for /slow to arrive puts the signal in the middle of a
                                  // request, as its reply is held for three seconds. QTRY keeps
                                  // the event loop going, so the server can answer the requests
                                  // that come first.
                                  QTRY_VERIFY_WITH_TIMEOUT(targets().contains(u"/slow"_s), 20000);
                                  ::kill(pid_t(p.processId()), SIGINT);
                              });
        // 130 is 128 plus 2, the number of SIGINT. The program has to catch the signal and exit
        // with this code itself; dying from the signal would be an abnormal exit, which run
        // reports as -1.
        QCOMPARE(o.exitCode, 130);
        QVERIFY(!targets().contains(u"/echo?after"_s));
        QVERIFY(o.out.contains(u"stopped before the end"_s));
        QCOMPARE(schemaErrors(junit), QString());
        QFile file(junit);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The suites are for the three requests begun: /echo?ok, /missing and the interrupted
        // /slow. The space after the name keeps an enclosing testsuites element out of the count.
        QCOMPARE(file.readAll().count("<testsuite "), 3);
    }

    void missingWorkerIsAnInternalError() {
        QTemporaryDir dir;
        const QString copy = dir.filePath(u"brindlewick-run"_s);
        // QFile::copy takes the permissions along, so the copy can be started. The new folder
        // holds nothing but the program, and so no script worker.
        QVERIFY(QFile::copy(QStringLiteral(BRINDLEWICK_RUN), copy));
        const Outcome o =
            run({fixture(u"flow.postman_collection.json"_s)}, environment(), {}, copy);
        QVERIFY2(o.err.contains(u"script worker"_s), qPrintable(o.out + o.err));
        QVERIFY2(o.exitCode == 4, qPrintable(o.out + o.err));
    }

    // The program's store under `root` (config/, data/): a folder "Billing API/Invoices" with
    // a request whose token and URL use secrets, sealed by `sealer`.
    void writeStore(const QString& root, const SecretSealer& sealer) {
        const QString config = root + u"/config/brindlewick-api-editor"_s;
        QVERIFY(QDir().mkpath(config));
        // The URL needs two variable scopes: base is a global and apiKey a secret of the Staging
        // environment. The test script ties the exit code to the reply's status.
        RequestModel request{.name = u"List"_s,
                             .url = u"{{base}}/echo?key={{apiKey}}"_s,
                             .authType = u"Bearer Token"_s};
        request.authToken = u"tok-9"_s;
        request.testScript = u"pm.test('ok', () => pm.response.to.have.status(200));"_s;
        FolderSettings billing;
        billing.headers.set(u"X-Region"_s, u"{{region}}"_s);
        billing.variables = {Variable{.name = u"region"_s, .value = u"eu"_s}};
        const QList<SidebarItem> tree{SidebarItem{
            .id = u"f1"_s,
            .name = u"Billing API"_s,
            .type = SidebarItemType::folder,
            .children = QList<SidebarItem>{SidebarItem{
                .id = u"f2"_s,
                .name = u"Invoices"_s,
                .type = SidebarItemType::folder,
                .children = QList<SidebarItem>{SidebarItem{.id = u"r1"_s,
                                                           .name = u"List"_s,
                                                           .type = SidebarItemType::request,
                                                           .children = {},
                                                           .request = request}}}},
            .settings = billing}};
        EnvironmentSet set;
        set.globals = {Variable{.name = u"base"_s, .value = base()}};
        set.environments = {
            Environment{u"e1"_s,
                        u"Staging"_s,
                        {Variable{.name = u"apiKey"_s, .value = u"hunter7"_s, .secret = true}}}};
        // Both files are flushed and closed when the function returns, so the program must not be
        // started before that.
        QFile saved(config + u"/saved_requests.json"_s);
        QVERIFY(saved.open(QIODevice::WriteOnly));
        saved.write(WorkspaceStore::encodeSavedItems(tree, sealer));
        QFile envs(config + u"/environments.json"_s);
        QVERIFY(envs.open(QIODevice::WriteOnly));
        const QByteArray text = EnvironmentStore::encode(set, sealer);
        // The secret must not stand in the file in plain, and a sealed value must be there: the
        // first check alone would also hold if the secret had been dropped.
        QVERIFY2(!text.contains("hunter7") && text.contains("bwk-secret:v1:"), text.constData());
        envs.write(text);
    }

    void savedTreeWithSealedSecrets() {
        // This is inside the data folder that environment() gives the child, so the child finds
        // the key that sealer leaves here.
        const QString keys = home.filePath(u"data/brindlewick-api-editor"_s);
        QVERIFY(QDir().mkpath(keys));
        {
            PasswordProtector sealer(keys);
            writeStore(home.path(), sealer);
        }
        const Outcome o = run({u"Billing API/Invoices"_s, u"-e"_s, u"Staging"_s});
        QVERIFY2(o.exitCode == 0, qPrintable(o.out + o.err));
        QCOMPARE(targets(), QStringList{u"/echo?key=hunter7"_s});
        QCOMPARE(server.lastRequest().header("authorization"), QByteArray("Bearer tok-9"));
        // The folders above the one run add their headers and variables, as in the window.
        QCOMPARE(server.lastRequest().header("x-region"), QByteArray("eu"));

        // Without the key the secrets cannot be opened: said clearly, nothing sent.
        server.clearRequests();
        QVERIFY(QFile::rename(keys + u"/secret.key"_s, keys + u"/moved.key"_s));
        const Outcome locked = run({u"Billing API/Invoices"_s, u"-e"_s, u"Staging"_s});
        QVERIFY2(locked.exitCode == 2, qPrintable(locked.out + locked.err));
        QVERIFY2(locked.err.contains(u"cannot be opened"_s) && locked.err.contains(u"secret.key"_s),
                 qPrintable(locked.err));
        QCOMPARE(server.requests().size(), 0);
        // Puts the key back for later runs on this home. QFile::rename does not overwrite, so this
        // also shows that the locked run made no new secret.key.
        QVERIFY(QFile::rename(keys + u"/moved.key"_s, keys + u"/secret.key"_s));
    }

    // The key in a real keyring (gnome-keyring on a private session bus, never the user's):
    // the command line waits for it as the window does and opens the secrets with it.
    void savedTreeSecretsFromTheKeyring() {
        if (QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
            QSKIP("gnome-keyring-daemon or dbus-daemon is missing");
        QTemporaryDir keyringHome;
        QProcessEnvironment env = environment();
        // These replace the folders environment() set. An empty sub makes HOME the temporary
        // folder itself, and the others lie inside it, open to the owner alone, as a runtime
        // directory has to be.
        for (const auto& [name, sub] :
             {std::pair{"HOME", ""}, std::pair{"XDG_DATA_HOME", "/data"},
              std::pair{"XDG_CONFIG_HOME", "/config"}, std::pair{"XDG_RUNTIME_DIR", "/run"}}) {
            const QString path = keyringHome.path() + QString::fromLatin1(sub);
            QVERIFY(QDir().mkpath(path));
            QFile::setPermissions(
                path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(QString::fromLatin1(name), path);
        }
        QProcess bus;
        bus.setProcessEnvironment(env);
        // --nofork keeps the daemon as a child of this process, so it can be killed at the end.
        // Its address comes on the first line of its output, and the steps after this need that
        // address.
        bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY(bus.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 5000);
        const QString address = QString::fromUtf8(bus.readLine().trimmed());
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
        QProcess keyring;
        keyring.setProcessEnvironment(env);
        keyring.start(u"gnome-keyring-daemon"_s,
                      {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        QVERIFY(keyring.waitForStarted(5000));
        // The daemon reads the unlocking password from its input up to the end, so the channel has
        // to be closed for it to go on.
        keyring.write("test password");
        keyring.closeWriteChannel();
        // Guards run in reverse order when the test is left, also through a failed check: the
        // environment is restored first, then the keyring is stopped, and last the bus it talks
        // over.
        const auto stop = qScopeGuard([&] {
            keyring.kill();
            keyring.waitForFinished(5000);
            bus.kill();
            bus.waitForFinished(5000);
        });
        // This process seals through the same keyring: its environment points there too.
        const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        qputenv("HOME", keyringHome.path().toUtf8());
        const auto restore = qScopeGuard([&] {
            qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
            qputenv("HOME", oldHome);
        });
        const QString keys = keyringHome.filePath(u"data/brindlewick-api-editor"_s);
        {
            PasswordProtector sealer(keys, PasswordProtector::KeyPlace::keyringOrFile);
            // The result does not matter. The call sets the key lookup going, and the wait below
            // runs the event loop until that is settled, so writeStore seals with the final key.
            static_cast<void>(sealer.seal(u"start"_s));
            QVERIFY(QTest::qWaitFor([&] { return !sealer.keyPending(); }, 20000));
            // keyringOrFile may also end with a key file, and the test would then prove nothing
            // about the keyring.
            QCOMPARE(sealer.keySource(), u"keyring"_s);
            writeStore(keyringHome.path(), sealer);
        }
        // With no key file there, the run below has to get the key from the keyring.
        QVERIFY(!QFile::exists(keys + u"/secret.key"_s));
        const Outcome o = run({u"Billing API/Invoices"_s, u"-e"_s, u"Staging"_s}, env);
        QVERIFY2(o.exitCode == 0, qPrintable(o.out + o.err));
        QCOMPARE(targets(), QStringList{u"/echo?key=hunter7"_s});
        QCOMPARE(server.lastRequest().header("authorization"), QByteArray("Bearer tok-9"));
    }
};

QTEST_GUILESS_MAIN(TestBrindlewickRun)
#include "test_brindlewick_run.moc"
