#include "interchange/postman_import.h"
#include "runner/collection_run.h"
#include "runner/run_plan.h"
#include "runner/variable_file.h"
#include "scripting/script_runner.h"
#include "support/loopback_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

// Public Postman collections with tests (newman's own examples and integration
// collections among them) run on a loopback echo server, once by this program's run
// engine and once by newman, on the same server: every test must pass or fail alike.
//
// Neither the collections nor newman are part of this repository: the test reads them
// from BRINDLEWICK_POSTMAN_COLLECTIONS (a folder of *.postman_collection.json files, each
// with an optional <name>.postman_environment.json beside it) and BRINDLEWICK_NEWMAN (the
// newman executable, e.g. the one `make bench` installs in build/bench/peers), and skips
// without them. Their URLs for postman-echo.com are pointed at the loopback server.
class TestRealCollections : public QObject {
    Q_OBJECT

    // What /get, /post, /headers and /basic-auth of the echo service answer.
    static void echoRoutes(LoopbackServer& server) {
        const auto echo = [](const RecordedRequest& r, bool withBody) {
            QJsonObject args;
            const QUrlQuery query(QString::fromUtf8(r.query()));
            for (const auto& [k, v] : query.queryItems(QUrl::FullyDecoded)) args.insert(k, v);
            QJsonObject headers;
            for (const auto& [k, v] : r.headers)
                headers.insert(QString::fromUtf8(k).toLower(), QString::fromUtf8(v));
            QJsonObject out{{u"args"_s, args}, {u"headers"_s, headers}};
            if (withBody) {
                out.insert(u"data"_s, QString::fromUtf8(r.body));
                const QJsonDocument doc = QJsonDocument::fromJson(r.body);
                out.insert(u"json"_s, doc.isObject() ? QJsonValue(doc.object()) : QJsonValue());
            }
            return Reply::json(200, QJsonDocument(out).toJson(QJsonDocument::Compact));
        };
        server.route("/get", [echo](const RecordedRequest& r) { return echo(r, false); });
        server.route("/post", [echo](const RecordedRequest& r) { return echo(r, true); });
        server.route("/headers", [echo](const RecordedRequest& r) { return echo(r, false); });
        server.route("/basic-auth", [](const RecordedRequest& r) {
            if (r.header("authorization") ==
                std::optional<QByteArray>("Basic cG9zdG1hbjpwYXNzd29yZA=="))
                return Reply::json(200, "{\"authenticated\":true}");
            return Reply::text(401, "Unauthorized");
        });
    }

    // "request / test: pass|fail", in run order.
    static QStringList ours(const QByteArray& collection, const QByteArray& environment) {
        const PostmanImport imported = postman_import::parse(collection);
        if (!imported.folder) return {u"import failed: "_s + imported.error};
        const QList<SidebarItem> tree{*imported.folder};
        std::optional<RunPlan> plan = run_plan::forFolder(tree, imported.folder->id);
        if (!plan) return {u"no plan"_s};
        RunOptions options;
        if (!environment.isEmpty())
            options.environment = variable_file::parse(environment).variables;
        CollectionRun run(*plan, options);
        bool finished = false;
        QObject::connect(&run, &CollectionRun::finished, [&] { finished = true; });
        run.start();
        if (!QTest::qWaitFor([&] { return finished; }, 60000)) return {u"run did not finish"_s};
        QStringList out;
        for (const RunExchange& e : run.result().exchanges)
            for (const ScriptTestResult& t : e.tests)
                out.append(e.name + u" / "_s + t.name + (t.passed ? u": pass"_s : u": fail"_s));
        return out;
    }

    static QStringList theirs(const QString& newman, const QString& collection,
                              const QString& environment) {
        QTemporaryDir dir;
        const QString report = dir.filePath(u"report.json"_s);
        QStringList args{
            u"run"_s, collection, u"--reporters"_s, u"json"_s, u"--reporter-json-export"_s, report};
        if (!environment.isEmpty()) args << u"-e"_s << environment;
        QProcess p;
        p.start(newman, args);
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 120000))
            return {u"newman did not finish"_s};
        QFile f(report);
        if (!f.open(QIODevice::ReadOnly)) return {u"newman wrote no report"_s};
        const QJsonArray executions =
            QJsonDocument::fromJson(f.readAll())[u"run"_s][u"executions"_s].toArray();
        QStringList out;
        for (const QJsonValue& e : executions) {
            const QString name = e[u"item"_s][u"name"_s].toString();
            for (const QJsonValue& a : e[u"assertions"_s].toArray())
                out.append(name + u" / "_s + a[u"assertion"_s].toString() +
                           (a.toObject().contains(u"error"_s) ? u": fail"_s : u": pass"_s));
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        ScriptRunner::setDefaultWorkerPath(QStringLiteral(BRINDLEWICK_SCRIPT_WORKER));
    }

    void sameResultsAsNewman_data() {
        QTest::addColumn<QString>("collection");
        const QString folder = qEnvironmentVariable("BRINDLEWICK_POSTMAN_COLLECTIONS");
        if (folder.isEmpty()) return;
        for (const QFileInfo& f : QDir(folder).entryInfoList({u"*.postman_collection.json"_s}))
            QTest::newRow(qPrintable(f.fileName())) << f.filePath();
    }

    void sameResultsAsNewman() {
        const QString newman = qEnvironmentVariable("BRINDLEWICK_NEWMAN");
        if (newman.isEmpty() || qEnvironmentVariable("BRINDLEWICK_POSTMAN_COLLECTIONS").isEmpty())
            QSKIP("BRINDLEWICK_POSTMAN_COLLECTIONS and BRINDLEWICK_NEWMAN are not set");
        QFETCH(QString, collection);
        LoopbackServer server;
        echoRoutes(server);
        const QByteArray base = server.url("").toUtf8();
        const auto local = [&](const QString& path) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) return QByteArray();
            return f.readAll()
                .replace("https://postman-echo.com", base)
                .replace("echo.getpostman.com", base);
        };
        QTemporaryDir dir;
        const QString collectionCopy = dir.filePath(u"c.json"_s);
        const QByteArray text = local(collection);
        {
            QFile out(collectionCopy);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text);
        }
        QString environment = collection;
        environment.replace(u".postman_collection.json"_s, u".postman_environment.json"_s);
        const QByteArray env = QFile::exists(environment) ? local(environment) : QByteArray();
        const QString environmentCopy = env.isEmpty() ? QString() : dir.filePath(u"e.json"_s);
        if (!env.isEmpty()) {
            QFile out(environmentCopy);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(env);
        }
        const QStringList mine = ours(text, env);
        const QStringList peer = theirs(newman, collectionCopy, environmentCopy);
        QVERIFY2(!peer.isEmpty(), "newman ran no tests");
        if (mine != peer)
            qInfo().noquote() << "ours:\n" << mine.join(u'\n') << "\nnewman:\n" << peer.join(u'\n');
        QCOMPARE(mine, peer);
    }
};

QTEST_GUILESS_MAIN(TestRealCollections)
#include "test_real_collections.moc"
