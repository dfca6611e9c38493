/*
 * Exercises assertion rows on four levels: evaluated directly against a hand-made response,
 * encoded and read back with a saved request, run by a provider's send, and run by a collection
 * run. The first two need no network; the last two talk to a loopback server and wait with a
 * timeout. Failures are compared by their exact message, so a change of wording in the evaluator
 * has to be matched here. The test class has no members, so the slots share no state.
 */
#include "models/assertion.h"
#include "models/json_read_error.h"
#include "providers/environment_provider.h"
#include "providers/request_provider.h"
#include "runner/collection_run.h"
#include "scripting/assertion_check.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "services/saved_tree_reader.h"
#include "services/workspace_store.h"
#include "support/loopback_server.h"

#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// Builds a finished response without a network. The headers hang on a single hop in the details,
// the size is the byte count of `body`, and the time is fixed at 120, which the time rows below
// rely on.
ResponseModel response(int status, const QByteArray& body, HeaderList headers = {}) {
    auto details = std::make_shared<ResponseDetails>();
    ResponseHop hop;
    hop.statusCode = status;
    for (const auto& [k, v] : headers) hop.headers.append({k, v});
    details->hops.append(hop);
    return ResponseModel{status, body, 120, body.size(), details};
}

}  // namespace

// The "Assertions" table: evaluated natively against a response (no worker), stored with
// the request, and run with a send on the loopback server, variables resolved.
class TestAssertions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void evaluate_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("message");  // empty: passes
        // Decodes its arguments as UTF-8, because some expected messages hold curly quotes written
        // as byte escapes.
        const auto row = [](const char* name, const char* source, const char* property,
                            const char* op, const char* expected, const char* message) {
            QTest::newRow(name) << QString::fromUtf8(source) << QString::fromUtf8(property)
                                << QString::fromUtf8(op) << QString::fromUtf8(expected)
                                << QString::fromUtf8(message);
        };
        row("status equals", "status", "", "equals", "200", "");
        // A failure names the actual value first and the expected one second: 200 came in, 201 was
        // asked for.
        row("status fails", "status", "", "equals", "201", "expected 200 to equal 201");
        row("status not equals", "status", "", "notEquals", "200", "expected 200 to not equal 200");
        row("status below", "status", "", "lessThan", "300", "");
        // The lower-case name must find the header that evaluate() supplies as Content-Type.
        row("header without case", "header", "content-type", "contains", "json", "");
        row("header fails", "header", "Content-Type", "contains", "xml",
            "expected 'application/json; charset=utf-8' to include 'xml'");
        row("header exists", "header", "X-Request-Id", "exists", "", "");
        row("header missing", "header", "X-Missing", "exists", "",
            "expected header X-Missing to exist");
        // A path may start with $ or leave it out, as the next rows do.
        row("json nested", "json", "$.user.id", "equals", "7", "");
        // The body holds 2.5, so this row passes only if 2.50 is not compared with it character by
        // character.
        row("json number as written", "json", "user.score", "equals", "2.50", "");
        row("json array index", "json", "items[1].name", "equals", "b", "");
        row("json quoted key", "json", "$['user']['name']", "equals", "Ann", "");
        row("json missing", "json", "items[5]", "exists", "",
            "expected JSON path items[5] to exist");
        // An array is compared as compact JSON text, with no spaces after the commas.
        row("json object as text", "json", "user.tags", "equals", R"(["x","y"])", "");
        row("json true", "json", "ok", "equals", "true", "");
        row("body matches", "body", "", "matches", "\"id\":\\s*7", "");
        // A pattern that does not compile gives an ordinary failed result with the reason in its
        // message.
        row("bad pattern", "body", "", "matches", "(",
            "\xe2\x80\x9c(\xe2\x80\x9d is not a valid regular expression: missing closing "
            "parenthesis");
        row("time below", "time", "", "lessThan", "500", "");
        row("time above fails", "time", "", "greaterThan", "500", "expected 120 to be above 500");
        // The size is a number here; it is the expected value that cannot be read as one.
        row("size not a number", "size", "", "greaterThan", "big",
            "expected value 'big' is not a number");
        // An operator the evaluator does not know must fail the row rather than let it pass
        // unnoticed.
        row("unknown operator", "status", "", "near", "200",
            "unknown operator \xe2\x80\x9cnear\xe2\x80\x9d");
    }

    // Runs once for each row above, against the same response, so that rows differ only in their
    // assertion.
    void evaluate() {
        QFETCH(QString, source);
        QFETCH(QString, property);
        QFETCH(QString, op);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        const ResponseModel r = response(
            200,
            R"({"user":{"id":7,"score":2.5,"name":"Ann","tags":["x","y"]},"items":[{"name":"a"},{"name":"b"}],"ok":true})",
            {{"Content-Type", "application/json; charset=utf-8"}, {"X-Request-Id", "r1"}});
        const QList<ScriptTestResult> results = assertion_check::evaluate(
            {Assertion{.source = source, .property = property, .op = op, .expected = expected}}, r);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().message, message);
        // An empty message stands for a pass, so the flag and the message must agree.
        QCOMPARE(results.first().passed, message.isEmpty());
    }

    void namesAndSwitchedOffRows() {
        const QList<Assertion> list{
            Assertion{.source = u"json"_s, .property = u"user.id"_s, .op = u"exists"_s},
            Assertion{.enabled = false, .source = u"status"_s, .expected = u"500"_s},
            Assertion{.source = u"header"_s,
                      .property = u"ETag"_s,
                      .op = u"notEquals"_s,
                      .expected = u"x"_s}};
        // The body is not JSON and no headers are given, so both active rows fail, each for its
        // own reason.
        const QList<ScriptTestResult> results =
            assertion_check::evaluate(list, response(404, "not json"));
        QCOMPARE(results.size(), 2);  // the one switched off is not run
        QCOMPARE(results.at(0).name, u"JSON Body user.id exists"_s);
        // Even a plain exists check reports the unreadable body, not a missing path.
        QCOMPARE(results.at(0).message, u"the body is not JSON"_s);
        QCOMPARE(results.at(1).name, u"Header ETag not equals x"_s);
        // A missing header fails notEquals too: being absent does not count as differing from x.
        QCOMPARE(results.at(1).message, u"expected header ETag to exist"_s);
    }

    // Stored as "assertions" on the request form only when there are some; both readers
    // agree; a damaged row names its place.
    void storedForm() {
        QTemporaryDir dir;
        PasswordProtector sealer(dir.path() + u"/data"_s);
        RequestModel request{.url = u"u"_s};
        request.assertions = {
            Assertion{.expected = u"200"_s},
            Assertion{
                .enabled = false, .source = u"json"_s, .property = u"a[0]"_s, .op = u"exists"_s}};
        // One request with assertions and one without, to see the key both written and left out.
        const QList<SidebarItem> tree{
            SidebarItem{.id = u"r"_s, .name = u"R"_s, .request = request},
            SidebarItem{.id = u"p"_s, .name = u"P"_s, .request = RequestModel{.url = u"u"_s}}};
        const QByteArray text = WorkspaceStore::encodeSavedItems(tree, sealer);
        const auto doc = nlohmann::ordered_json::parse(text.constBegin(), text.constEnd());
        QVERIFY(doc[0]["request"].contains("assertions"));
        QVERIFY(!doc[1]["request"].contains("assertions"));
        // The fast reader's result tests false when it cannot read the text, so that is checked
        // before it is dereferenced.
        const auto fast = readSavedTreeFast(text, sealer);
        QVERIFY(fast);
        // Comparing whole trees also covers the switched-off row, which must survive storage
        // although it is never run.
        QCOMPARE(*fast, tree);
        QCOMPARE(RequestModel::fromJson(doc[0]["request"], sealer), request);
        // A number where the operator's text belongs makes this reader throw.
        QVERIFY_THROWS_EXCEPTION(
            JsonReadError,
            RequestModel::fromJson(nlohmann::ordered_json::parse(R"({"assertions":[{"op":1}]})"),
                                   sealer));
        // An object in place of the array makes the fast reader give up on the whole text, and it
        // reports that through its result instead of throwing.
        QVERIFY(
            !readSavedTreeFast(R"([{"id":"a","name":"A","request":{"assertions":{}}}])", sealer));
    }

    // Assertions alone need no worker; their expected values take variables; results show
    // with the tests.
    void sendWithAssertionsOnly() {
        QTemporaryDir dir;
        PasswordProtector sealer(dir.path() + u"/data"_s);
        PreferencesStore prefs(dir.path() + u"/config"_s);
        LoopbackServer server;
        server.route("/users", [](const RecordedRequest&) {
            return Reply::json(200, "{\"users\":[{\"id\":1}]}");
        });
        RequestProvider provider(prefs, sealer);
        // Defines the variable that the second assertion refers to as {{want}}.
        provider.environments().setVariables(std::nullopt,
                                             {Variable{.name = u"want"_s, .value = u"1"_s}});
        provider.updateUrl(server.url("/users"));
        provider.updateAssertions(
            {Assertion{.expected = u"200"_s},
             Assertion{
                 .source = u"json"_s, .property = u"users[0].id"_s, .expected = u"{{want}}"_s},
             Assertion{.source = u"body"_s, .op = u"contains"_s, .expected = u"nobody"_s}});
        provider.sendRequest();
        // The report is filled in while the event loop runs, so the wait asks for three things: a
        // report exists, it is no longer running, and it has results.
        QTRY_VERIFY_WITH_TIMEOUT(provider.activeTab().scriptReport &&
                                     !provider.activeTab().scriptReport->running &&
                                     !provider.activeTab().scriptReport->tests.isEmpty(),
                                 20000);
        const ScriptReport report = *provider.activeTab().scriptReport;
        QCOMPARE(report.tests.size(), 3);
        // The status is 200 and the first id is 1, so two pass; the body does not contain
        // "nobody", so the third fails.
        QCOMPARE(report.passedCount(), 2);
        // The name shows the resolved value 1, not the placeholder.
        QCOMPARE(report.tests.at(1).name, u"JSON Body users[0].id equals 1"_s);
        QCOMPARE(report.tests.at(2).message,
                 u"expected '{\"users\":[{\"id\":1}]}' to include 'nobody'"_s);
        QVERIFY(!provider.scriptRunner());  // no worker was started for them
    }

    // A collection run evaluates them too, with the run's variables.
    void runsEvaluateThem() {
        LoopbackServer server;
        server.route("/users", [](const RecordedRequest&) { return Reply::json(200, "{}"); });
        RequestModel request{.url = server.url("/users")};
        // With no source or operator given, a row checks that the status code equals the expected
        // value, as the name compared below shows.
        request.assertions = {
            Assertion{.expected = u"{{code}}"_s},
            Assertion{.source = u"size"_s, .op = u"greaterThan"_s, .expected = u"10"_s}};
        RunOptions options;
        options.environment = {Variable{.name = u"code"_s, .value = u"200"_s}};
        CollectionRun run(
            RunPlan{.name = u"R"_s,
                    .items = {RunItem{.id = u"a"_s, .name = u"A"_s, .request = request}}},
            options);
        bool finished = false;
        // Connected before start(), so the signal cannot be missed.
        connect(&run, &CollectionRun::finished, this, [&] { finished = true; });
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        QCOMPARE(run.result().exchanges.size(), 1);
        const QList<ScriptTestResult>& tests = run.result().exchanges.first().tests;
        QCOMPARE(tests.size(), 2);
        QCOMPARE(tests.at(0).name, u"Status Code equals 200"_s);
        QVERIFY(tests.at(0).passed);
        // The reply body {} is 2 bytes long, which is not above 10.
        QCOMPARE(tests.at(1).message, u"expected 2 to be above 10"_s);
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestAssertions)
#include "test_assertions.moc"
