// The run engine on the loopback server with the real script worker: order, iterations
// with data, variables carried between requests, setNextRequest/skipRequest, bail, stop,
// failed sends; the plan from the saved tree; data files; the reports against the JUnit
// schema.
#include "runner/collection_run.h"
#include "runner/iteration_data.h"
#include "runner/run_plan.h"
#include "runner/run_reports.h"
#include "scripting/script_runner.h"
#include "support/loopback_server.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a plan item whose id and name are the same text, which lets the tests recognise exchanges
// by name. An empty script adds no entry at all, so the item's script list stays empty.
RunItem item(const QString& name, const QString& url, const QString& after = {},
             const QString& before = {}) {
    RunItem i{.id = name, .name = name, .folderPath = {}, .request = {}};
    i.request.url = url;
    i.request.name = name;
    if (!before.isEmpty()) i.beforeScripts = {ScriptSource{u"Before Request"_s, before}};
    if (!after.isEmpty()) i.afterScripts = {ScriptSource{u"After Response"_s, after}};
    return i;
}

// Runs the plan to its end and returns a copy of the result. The spy is attached before start()
// because a signal sent during start() would otherwise be missed and the wait would last the whole
// timeout. After a timeout the result is returned as it stands.
RunResult runToEnd(CollectionRun& run, int timeoutMs = 30000) {
    QSignalSpy finished(&run, &CollectionRun::finished);
    run.start();
    if (finished.isEmpty()) finished.wait(timeoutMs);
    return run.result();
}

// Flattens the exchanges into "iteration:name" in the order they were recorded, with iterations
// counted from zero: the second item of the first pass may read "0:me". One comparison then checks
// order, repetition and omissions.
QStringList names(const RunResult& r) {
    QStringList out;
    for (const RunExchange& ex : r.exchanges) {
        out.append(QStringLiteral("%1:%2").arg(ex.iteration).arg(ex.name));
    }
    return out;
}

// xmllint's verdict on `xml` against the JUnit schema kept as a fixture.
QString schemaErrors(const QByteArray& xml) {
    // The folder is deleted when the function returns, so xmllint has to be done with the file by
    // then.
    QTemporaryDir dir;
    QFile file(dir.filePath(u"report.xml"_s));
    // Failures of the helper itself also come back as non-empty text, so a caller comparing with
    // an empty string cannot mistake them for a valid report.
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size()) return u"write"_s;
    // Closing flushes the buffered bytes; xmllint is another process and would otherwise read an
    // incomplete file.
    file.close();
    QProcess lint;
    lint.start(u"xmllint"_s, {u"--noout"_s, u"--schema"_s,
                              support::testData(u"runner/junit-10.xsd"_s), file.fileName()});
    if (!lint.waitForFinished(60000)) return u"xmllint did not finish"_s;
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

}  // namespace

// All tests share one loopback server and its routes. Its record of requests is cleared before
// each test, while every test builds its own plan and run.
class TestCollectionRun : public QObject {
    Q_OBJECT

private:
    LoopbackServer server;

private Q_SLOTS:
    void initTestCase() {
        // Must be set before the first run, since the scripts are executed by this separate worker
        // program.
        ScriptRunner::setDefaultWorkerPath(QStringLiteral(BRINDLEWICK_SCRIPT_WORKER));
        // Answers with the request target, so a script can check from the response which variables
        // were filled in.
        server.route("/echo", [](const RecordedRequest& r) {
            return Reply::json(200, "{\"path\":\"" + r.target + "\"}");
        });
        server.route("/missing", [](const RecordedRequest&) { return Reply::text(404, "no"); });
        // The delay of 5 seconds is longer than the 4 seconds the stop test allows, so a run that
        // waited for this answer would be noticed.
        server.route("/slow", [](const RecordedRequest&) {
            Reply r = Reply::text(200, "late");
            r.delayMs = 5000;
            return r;
        });
    }
    // Qt Test calls this before every test function and every data row. The tests rely on it when
    // they index or count the recorded requests from zero.
    void init() { server.clearRequests(); }

    void iterationsWithDataAndVariablesCarried() {
        RunPlan plan{.name = u"Users"_s, .items = {}, .collectionVariables = {{u"c"_s, u"col"_s}}};
        // `{{user}}` comes from the data row and `{{c}}` from the collection. The script then
        // stores a token built from the user, which the next item sends.
        plan.items.append(item(u"login"_s, server.url("/echo?user={{user}}&c={{c}}"),
                               u"pm.environment.set('token', 'T' + pm.iterationData.get('user'));"
                               "pm.test('status', () => pm.response.to.have.status(200));"_s));
        // The second test fails on purpose, so that the totals and the failure message can be
        // checked. Without bail the run carries on after it.
        plan.items.append(item(u"me"_s, server.url("/echo?t={{token}}"),
                               u"pm.test('token sent', () => pm.expect(pm.response.json().path)"
                               ".to.include('T' + pm.iterationData.get('user')));"
                               "pm.test('fails', () => pm.expect(1).to.equal(2));"_s));
        RunOptions options;
        // Two data rows and no explicit iteration count give two iterations; with two items that
        // makes the 4 expected exchanges.
        options.data = iteration_data::parse("user\nann\nbob\n").rows;
        // The starting value differs from anything the script sets, so a request with t=none would
        // show that the script's change was not carried over.
        options.environment = {Variable{.name = u"token"_s, .value = u"none"_s}};
        CollectionRun run(plan, options);
        QCOMPARE(run.expectedCount(), 4);
        QSignalSpy each(&run, &CollectionRun::exchangeFinished);
        const RunResult r = runToEnd(run);
        QVERIFY(r.finished);
        QCOMPARE(each.count(), 4);
        QCOMPARE(names(r), (QStringList{u"0:login"_s, u"0:me"_s, u"1:login"_s, u"1:me"_s}));
        QCOMPARE(server.requests().at(0).target, "/echo?user=ann&c=col");
        // Index 3 is "me" in the second iteration: the row for bob made login set the token to
        // Tbob, replacing the Tann of the first pass.
        QCOMPARE(server.requests().at(3).target, "/echo?t=Tbob");
        const RunTotals t = r.totals();
        QCOMPARE(t.iterations, 2);
        // Each iteration has one test in login and two in me, so 3 × 2 = 6 tests, of which one per
        // iteration fails.
        QCOMPARE(t.tests, 6);
        QCOMPARE(t.failedTests, 2);
        QCOMPARE(r.exchanges.at(1).tests.at(1).message, u"expected 1 to equal 2"_s);
        // The result carries the environment as the scripts left it, here with the value from the
        // last iteration.
        QCOMPARE(r.environment.first().value, u"Tbob"_s);
        // One kept-alive connection for the whole run.
        QCOMPARE(server.connectionCount(), 1);
        // What is recorded as sent is the URL after substitution, not the template with its
        // placeholders.
        QCOMPARE(r.exchanges.at(0).sent.url, server.url("/echo?user=ann&c=col"));
    }

    // The plan is always a, b, c. `firstAfter` runs after a and `secondBefore` runs before b;
    // `expected` lists the exchanges that must be recorded.
    void jumpsSkipsAndFailures_data() {
        QTest::addColumn<QString>("firstAfter");
        QTest::addColumn<QString>("secondBefore");
        QTest::addColumn<bool>("bail");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("setNextRequest jumps ahead")
            << u"pm.execution.setNextRequest('c')"_s << QString() << false
            << QStringList{u"0:a"_s, u"0:c"_s};
        QTest::newRow("setNextRequest(null) ends the iteration")
            << u"postman.setNextRequest(null)"_s << QString() << false << QStringList{u"0:a"_s};
        // The skipped request keeps its place in the list; only its outcome tells it from one that
        // was sent.
        QTest::newRow("skipRequest records a skip and goes on")
            << QString() << u"pm.execution.skipRequest()"_s << false
            << QStringList{u"0:a"_s, u"0:b"_s, u"0:c"_s};
        // An exception thrown inside pm.test counts as a failure of that test, and bail then ends
        // the run before b.
        QTest::newRow("bail stops at the first failed test")
            << u"pm.test('x', () => { throw new Error('boom') })"_s << QString() << true
            << QStringList{u"0:a"_s};
        // Here the error occurs outside any test, so no test fails, yet bail must end the run all
        // the same.
        QTest::newRow("bail stops at a script error")
            << u"undefinedFunction()"_s << QString() << true << QStringList{u"0:a"_s};
    }
    void jumpsSkipsAndFailures() {
        QFETCH(QString, firstAfter);
        QFETCH(QString, secondBefore);
        QFETCH(bool, bail);
        QFETCH(QStringList, expected);
        RunPlan plan{.name = u"P"_s, .items = {}, .collectionVariables = {}};
        plan.items.append(item(u"a"_s, server.url("/echo?a"), firstAfter));
        plan.items.append(item(u"b"_s, server.url("/echo?b"), {}, secondBefore));
        plan.items.append(item(u"c"_s, server.url("/echo?c")));
        RunOptions options;
        options.bail = bail;
        CollectionRun run(plan, options);
        const RunResult r = runToEnd(run);
        QCOMPARE(names(r), expected);
        // Each row that turns bail on also fails in its first item, so the flag in the result must
        // equal the option.
        QCOMPARE(r.bailed, bail);
        if (!secondBefore.isEmpty()) {
            QCOMPARE(r.exchanges.at(1).outcome, RunExchange::Outcome::skipped);
            // Three exchanges are recorded but only a and c reached the server, which proves that
            // b was not sent.
            QCOMPARE(server.requests().size(), 2);
        }
    }

    void failedSendIsReportedAndTestsStillRun() {
        // Listening lets the system pick a free port, and closing leaves nobody on it, so the
        // connection to that port is expected to fail.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        RunPlan plan{.name = u"P"_s, .items = {}, .collectionVariables = {}};
        // The script still runs although there is no response; its status test fails, which gives
        // the one failed test counted below.
        plan.items.append(item(u"down"_s, u"http://127.0.0.1:%1/"_s.arg(port),
                               u"pm.test('ok', () => pm.response.to.have.status(200))"_s));
        plan.items.append(item(u"up"_s, server.url("/missing")));
        CollectionRun run(plan, {});
        const RunResult r = runToEnd(run);
        QCOMPARE(r.exchanges.size(), 2);
        QCOMPARE(r.exchanges.at(0).outcome, RunExchange::Outcome::failed);
        QVERIFY2(!r.exchanges.at(0).error.isEmpty(), qPrintable(r.exchanges.at(0).error));
        QCOMPARE(r.exchanges.at(0).failedCount(), 1);
        QCOMPARE(r.exchanges.at(1).outcome, RunExchange::Outcome::answered);
        // An error status is still an answer: 404 counts as answered, so the failed requests total
        // 1 and not 2.
        QCOMPARE(r.exchanges.at(1).response.statusCode, 404);
        QCOMPARE(r.totals().failedRequests, 1);
    }

    void stopEndsTheExchangeAtWork_data() {
        QTest::addColumn<QString>("before");
        QTest::newRow("while sending") << QString();
        // The endless loop sits in the script before the request, so the request itself is not
        // sent and stopping has to interrupt the script.
        QTest::newRow("while a script runs") << u"while (true) {}"_s;
    }
    void stopEndsTheExchangeAtWork() {
        QFETCH(QString, before);
        RunPlan plan{.name = u"P"_s, .items = {}, .collectionVariables = {}};
        plan.items.append(item(u"first"_s, server.url("/echo")));
        plan.items.append(item(u"slow"_s, server.url("/slow"), {}, before));
        plan.items.append(item(u"never"_s, server.url("/echo")));
        CollectionRun run(plan, {});
        QSignalSpy finished(&run, &CollectionRun::finished);
        // Index 1 is the item called slow. The 300 ms give it time to get into its send or its
        // script before stop() is called.
        connect(&run, &CollectionRun::exchangeStarted, &run, [&](int, int index) {
            if (index == 1) QTimer::singleShot(300, &run, &CollectionRun::stop);
        });
        QElapsedTimer clock;
        clock.start();
        run.start();
        QVERIFY(finished.wait(10000));
        // The server holds back its answer for 5 seconds, so ending in under 4 shows that the run
        // did not wait for it.
        QVERIFY(clock.elapsed() < 4000);
        const RunResult& r = run.result();
        QVERIFY(r.stopped);
        // The exchange that was interrupted is recorded, and the item after it is not started.
        QCOMPARE(names(r), (QStringList{u"0:first"_s, u"0:slow"_s}));
        QCOMPARE(r.exchanges.at(1).outcome, RunExchange::Outcome::stopped);
    }

    // Two kinds of secret are covered: an environment variable marked secret, which ends up in the
    // URL, and a bearer token, which ends up in a header.
    void secretsAreHiddenInWhatWasSent() {
        RunPlan plan{.name = u"P"_s, .items = {}, .collectionVariables = {}};
        RunItem i = item(u"s"_s, server.url("/echo?key={{key}}"));
        i.request.authType = u"Bearer Token"_s;
        i.request.authToken = u"tok-123"_s;
        plan.items.append(i);
        RunOptions options;
        options.environment = {Variable{.name = u"key"_s, .value = u"s3cret"_s, .secret = true}};
        CollectionRun run(plan, options);
        const RunResult r = runToEnd(run);
        QCOMPARE(server.lastRequest().target, "/echo?key=s3cret");  // sent as it is
        const SentRequest& sent = r.exchanges.first().sent;
        QVERIFY(!sent.url.contains(u"s3cret"_s));
        // A failure prints only the header's name, which is enough to find the leaking header.
        for (const auto& [k, v] : sent.headers) QVERIFY2(!v.contains(u"tok-123"_s), qPrintable(k));
        // The echoing server's answer holds it: only the request part is the report's own.
        const auto doc = nlohmann::json::parse(run_reports::json(r).toStdString());
        QVERIFY(doc["exchanges"][0]["request"].dump().find("s3cret") == std::string::npos);
    }

    void planFromTheSavedTree() {
        const auto request = [](const QString& id, const QString& name) {
            return SidebarItem{.id = id,
                               .name = name,
                               .type = SidebarItemType::request,
                               .children = {},
                               .request = RequestModel{.url = u"http://127.0.0.1/"_s + id}};
        };
        const auto folder = [](const QString& id, const QString& name, QList<SidebarItem> kids) {
            return SidebarItem{.id = id,
                               .name = name,
                               .type = SidebarItemType::folder,
                               .children = std::move(kids)};
        };
        // These settings belong to the outer folder, Billing API, while the plan below starts at
        // the inner one; the checks show that they are inherited.
        FolderSettings billing;
        billing.headers.set(u"X-Team"_s, u"billing"_s);
        billing.preRequestScript = u"pm.variables.set('a', 1)"_s;
        billing.variables = {Variable{.name = u"region"_s, .value = u"eu"_s}};
        const QList<SidebarItem> tree{
            folder(u"f1"_s, u"Billing API"_s,
                   {request(u"r1"_s, u"Health"_s),
                    folder(u"f2"_s, u"Invoices"_s,
                           {request(u"r2"_s, u"List"_s), request(u"r3"_s, u"Create"_s)})}),
            request(u"r4"_s, u"Loose"_s)};
        // The settings go into a copy, because the later checks need the plain tree without them.
        QList<SidebarItem> withSettings = tree;
        withSettings[0] = tree[0].copyWith({.settings = billing});
        FolderSettings root;
        root.testScript = u"pm.test('root', () => {})"_s;
        // The folder chain as the window applies it: headers, scripts outside in, variables.
        const RunPlan chained = *run_plan::forFolder(withSettings, u"f2"_s, {}, root);
        // The first item is List (r2), two folders deep.
        const RunItem& list = chained.items.first();
        QCOMPARE(list.request.headers.value(u"X-Team"_s), std::optional<QString>(u"billing"_s));
        // The script before the request comes from Billing API and the one after it from the root
        // settings, so one of each shows that both levels were collected.
        QCOMPARE(list.beforeScripts.size(), 1);
        QCOMPARE(list.afterScripts.size(), 1);
        QCOMPARE(list.collectionVariables.value(u"region"_s), u"eu"_s);
        // The last item is Loose, which lies outside Billing API and must not receive that
        // folder's script.
        QVERIFY(
            run_plan::forFolder(withSettings, {}, {}, {})->items.last().beforeScripts.isEmpty());
        // An empty folder id selects the whole tree, and the plan then takes the name given here.
        const std::optional<RunPlan> all = run_plan::forFolder(tree, {}, u"Workspace"_s);
        QVERIFY(all);
        QStringList ids;
        for (const RunItem& i : all->items) ids.append(i.id);
        // Items follow the tree depth first, in the order shown: a folder's contents come before
        // its next sibling.
        QCOMPARE(ids, (QStringList{u"r1"_s, u"r2"_s, u"r3"_s, u"r4"_s}));
        QCOMPARE(all->items.at(1).folderPath, (QStringList{u"Billing API"_s, u"Invoices"_s}));

        // A path is made of folder names joined by slashes, whereas forFolder takes an id.
        const SidebarItem* invoices = run_plan::findPath(tree, u"Billing API/Invoices"_s);
        QVERIFY(invoices && invoices->id == u"f2"_s);
        QVERIFY(!run_plan::findPath(tree, u"Billing API/Nope"_s));
        QVERIFY(!run_plan::findPath(tree, u"Loose"_s));  // a request is no folder
        const std::optional<RunPlan> sub = run_plan::forFolder(tree, u"f2"_s);
        QCOMPARE(sub->name, u"Invoices"_s);
        QCOMPARE(sub->items.size(), 2);
        // Folder paths are relative to the folder being run. List has the path Billing API,
        // Invoices in the full plan, but an empty one when Invoices itself is the start.
        QVERIFY(sub->items.first().folderPath.isEmpty());
        QVERIFY(!run_plan::forFolder(tree, u"zz"_s));

        QStringList missing;
        // Folders are chosen by name. A name that matches nothing is reported through `missing`
        // and does not spoil the selection of the others.
        const RunPlan picked = run_plan::onlyFolders(*all, {u"Invoices"_s, u"Nothing"_s}, &missing);
        QCOMPARE(picked.items.size(), 2);
        QCOMPARE(missing, QStringList{u"Nothing"_s});
        QCOMPARE(run_plan::only(*all, {u"r4"_s}).items.size(), 1);
    }

    void dataFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("rows");  // "a=1,b=2|a=3,b=4", or "!error text"
        QTest::newRow("csv") << QByteArray("a,b\n1,2\n3,4\n") << u"a=1,b=2|a=3,b=4"_s;
        // The byte order mark is dropped, and a doubled quote inside quotes becomes one, so the
        // first cell reads x,"y". The line break inside quotes stays in the cell, and the row that
        // ends early gets an empty b.
        QTest::newRow("csv crlf, bom, quotes, short row")
            << QByteArray(
                   "\xEF\xBB\xBF"
                   "a,b\r\n\"x,\"\"y\"\"\",2\r\n\"multi\nline\"\r\n")
            << u"a=x,\"y\",b=2|a=multi\nline,b="_s;
        QTest::newRow("csv blank lines between rows") << QByteArray("a\n1\n\n2\n") << u"a=1|a=2"_s;
        // Values become text: the number 2 turns into "2", true into "true" and null into an empty
        // string.
        QTest::newRow("json") << QByteArray(R"([{"a":"1","b":2},{"a":true,"b":null}])")
                              << u"a=1,b=2|a=true,b="_s;
        QTest::newRow("empty") << QByteArray("") << u"!empty"_s;
        QTest::newRow("unclosed quote") << QByteArray("a\n\"x\n") << u"!Line 2"_s;
        // Rows are counted with the header as row 1, so the first data row is row 2. Extra fields
        // are an error, while missing ones are filled in.
        QTest::newRow("too many fields") << QByteArray("a\n1,2\n") << u"!Row 2 has 2 fields"_s;
        QTest::newRow("json not an array") << QByteArray("[1") << u"!not valid JSON"_s;
        QTest::newRow("json item not an object") << QByteArray("[{}, 3]") << u"!Item 2"_s;
    }
    void dataFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, rows);
        const IterationData data = iteration_data::parse(bytes);
        // The exclamation mark only marks an expected error and is cut off before the comparison.
        // A failed parse must also leave no rows behind.
        if (rows.startsWith(u'!')) {
            QVERIFY2(data.error.contains(rows.mid(1)), qPrintable(data.error));
            QVERIFY(data.rows.isEmpty());
            return;
        }
        QVERIFY2(data.error.isEmpty(), qPrintable(data.error));
        QStringList got;
        // Cells are read in the order of `row.columns`, so the comparison checks the column order
        // as well as the values.
        for (const IterationRow& row : data.rows) {
            QStringList cells;
            for (const QString& c : row.columns) cells.append(c + u'=' + row.values.value(c));
            got.append(cells.join(u','));
        }
        QCOMPARE(got.join(u'|'), rows);
    }

    void reportsAreValidAndComplete() {
        // The characters in the name have a meaning in XML, so the report is valid only if they
        // are escaped.
        RunPlan plan{.name = u"Suite <&>"_s, .items = {}, .collectionVariables = {}};
        // The first item yields a passed, a failed and a skipped test. The doubled backslash
        // leaves the escape to JavaScript, which puts a control character into the test name that
        // XML 1.0 does not allow.
        plan.items.append(
            item(u"a"_s, server.url("/echo"),
                 u"pm.test('passes', () => pm.expect(pm.response.json().path).to.equal('/echo'));"
                 "pm.test('fails \\u0001', () => pm.expect('<x>').to.equal('y'));"
                 "pm.test.skip('later', () => {});"_s));
        plan.items.append(item(u"no tests"_s, server.url("/echo")));
        // The unclosed call is a syntax error, giving a script error instead of a failed test.
        plan.items.append(item(u"broken"_s, server.url("/echo"), u"nope("_s));
        RunOptions options;
        options.iterations = 2;
        options.keptBodyLimit = 4;  // scripts still see the whole body
        CollectionRun run(plan, options);
        const RunResult r = runToEnd(run);
        // With a limit of 4 bytes, the body {"path":"/echo"} is kept as {"pa. The script's test of
        // the path can only pass because it ran on the full body.
        QCOMPARE(r.exchanges.first().response.body, QByteArray("{\"pa"));
        QVERIFY(r.exchanges.first().bodyCut);
        const QByteArray xml = run_reports::junitXml(r);
        QCOMPARE(schemaErrors(xml), QString());
        // Iterations are counted from zero inside the result but from one in the report, so index
        // 1 appears as 2.
        QVERIFY(xml.contains("<testsuite name=\"a (iteration 2)\""));
        // An apostrophe may stand escaped or plain inside a double-quoted attribute; both
        // spellings are valid XML and accepted here.
        QVERIFY(xml.contains("<failure type=\"AssertionFailure\" message=\"expected &apos;&lt;x&gt;"
                             "&apos; to equal &apos;y&apos;\"") ||
                xml.contains("message=\"expected '&lt;x&gt;' to equal 'y'\""));
        QVERIFY(xml.contains("<skipped/>"));
        QVERIFY(xml.contains("type=\"ScriptError\""));

        const auto doc = nlohmann::json::parse(run_reports::json(r).toStdString());
        // Three items in two iterations make 6 requests, with one failed test and one script error
        // in each iteration.
        QCOMPARE(doc["totals"]["requests"].get<int>(), 6);
        QCOMPARE(doc["totals"]["failedTests"].get<int>(), 2);
        QCOMPARE(doc["totals"]["scriptErrors"].get<int>(), 2);
        const auto& first = doc["exchanges"][0];
        QCOMPARE(first["response"]["code"].get<int>(), 200);
        QVERIFY(first["response"]["bodyCut"].get<bool>());
        QVERIFY(first["response"]["timingsUs"]["total"].get<qint64>() > 0);
        QCOMPARE(first["tests"][1]["status"].get<std::string>(), std::string("failed"));
        // Index 3 is the first exchange of the second iteration, and the JSON report also counts
        // iterations from one.
        QCOMPARE(doc["exchanges"][3]["iteration"].get<int>(), 2);
    }

    void tenThousandTestsWriteBothReports() {
        // The result is filled in by hand, without server or scripts, so only the report writers
        // are exercised.
        RunResult r{.name = u"Big"_s, .startedAt = u"2026-01-01T00:00:00.000Z"_s};
        for (int i = 0; i < 1000; ++i) {
            // The 1000 exchanges form 10 iterations of 100 items: i = 257 becomes iteration 2,
            // item 57.
            RunExchange ex{.iteration = i / 100, .itemIndex = i % 100, .name = u"req %1"_s.arg(i)};
            ex.response.statusCode = 200;
            for (int t = 0; t < 10; ++t) {
                ex.tests.append(
                    ScriptTestResult{.name = u"test %1"_s.arg(t),
                                     .passed = t != 3,
                                     .message = t == 3 ? u"expected 1 to equal 2"_s : QString()});
            }
            r.exchanges.append(ex);
        }
        r.finished = true;
        const QByteArray xml = run_reports::junitXml(r);
        // The trailing space limits the count to opening tags with attributes, so closing tags are
        // not counted.
        QCOMPARE(xml.count("<testcase "), 10000);
        QCOMPARE(schemaErrors(xml), QString());
        const auto doc = nlohmann::json::parse(run_reports::json(r).toStdString());
        QCOMPARE(doc["totals"]["tests"].get<int>(), 10000);
        QCOMPARE(doc["totals"]["failedTests"].get<int>(), 1000);
    }
};

// Starts a core application without a GUI. It still provides the event handling that the signals,
// timers and sockets of these tests need.
QTEST_GUILESS_MAIN(TestCollectionRun)
#include "test_collection_run.moc"
