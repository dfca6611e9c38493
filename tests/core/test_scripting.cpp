/*
 * Drives a ScriptRunner and a RequestProvider from Qt Test slots and compares what JavaScript
 * snippets report back with expected text. Most slots go through run(), which hands one script to
 * the runner, spins the event loop until the callback delivers a ScriptOutcome, and returns it for
 * checking. The table-driven slots read their rows from the matching _data slot, and those that
 * need a request and response get a fixed one from responseContext(). The runner is shared through
 * a member that is rebuilt around each test, so worker state and time limits do not carry over.
 * The last two slots build their own provider with a loopback server, so that scripts act on a
 * real send.
 */
#include "providers/environment_provider.h"
#include "providers/request_provider.h"
#include "scripting/script_context.h"
#include "scripting/script_runner.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/loopback_server.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Scripts through the real worker process: hostile scripts end with a clear error and
// leave the next script a clean worker; the API answers as Postman documents it; a send
// with scripts changes what goes on the wire and stores what its scripts set.
class TestScripting : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can build a new one and cleanup() can destroy it, rather than
    // trying to reset a used runner.
    std::unique_ptr<ScriptRunner> runner;

    // Turns the asynchronous runner into a blocking call. The script is named after its event,
    // which is why error texts in the tests below start with "After Response" when the event is
    // left at its default.
    ScriptOutcome run(const QString& source, ScriptEvent event = ScriptEvent::afterResponse,
                      const QJsonObject& context = {}) {
        // Stays empty until the callback fires, so an outcome with nothing in it can be told apart
        // from no outcome at all.
        std::optional<ScriptOutcome> out;
        runner->run(ScriptJob{event, {ScriptSource{scriptEventTitle(event), source}}, context},
                    [&](const ScriptOutcome& o) { out = o; });
        // The QTRY macros leave the enclosing function with a bare return, which will not compile
        // in a function that returns a value. The void lambda absorbs that return. After a timeout
        // control therefore carries on below, where the test gets a "no answer" failure instead of
        // a missing value.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 20000); }();
        return out.value_or(ScriptOutcome{.failure = u"no answer"_s});
    }

    // Builds the context an after-response script sees. The request side and the 42 ms duration
    // are fixed and the api rows rely on them; the caller picks only the code, body and response
    // headers.
    static QJsonObject responseContext(int code, const QString& body,
                                       QList<QPair<QString, QString>> headers = {}) {
        RequestModel request{.url = u"http://127.0.0.1/users?page=2"_s, .method = u"POST"_s};
        request.headers.set(u"X-Trace"_s, u"abc"_s);
        request.body = u"{\"a\":1}"_s;
        auto details = std::make_shared<ResponseDetails>();
        ResponseHop hop;
        // The reason phrase is "OK" for 200 and "Not Found" for every other code, so a caller
        // passing, say, 500 would get a status line that does not match it.
        hop.statusLine =
            "HTTP/1.1 " + QByteArray::number(code) + (code == 200 ? " OK" : " Not Found");
        hop.statusCode = code;
        // Pairs are appended to a list, so the order and any repeated names are kept, as repeated
        // Set-Cookie headers would need.
        for (const auto& [k, v] : headers) hop.headers.append({k.toUtf8(), v.toUtf8()});
        details->hops.append(hop);
        ResponseModel response{code, body.toUtf8(), 42, body.toUtf8().size(), details};
        script_context::Variables vars;
        // "shared" is defined in both globals and environment with different values, so a lookup
        // shows which scope wins. The names "g", "e" and "c" each exist in one scope only, which
        // shows that a scope can be reached.
        vars.globals = {{u"g"_s, u"global"_s}, {u"shared"_s, u"from globals"_s}};
        vars.environment = {{u"e"_s, u"env"_s}, {u"shared"_s, u"from environment"_s}};
        vars.collection = {{u"c"_s, u"collection"_s}};
        return script_context::make(
            request, &response, vars,
            script_context::Info{.requestName = u"List users"_s, .requestId = u"r1"_s});
    }

    static QStringList consoleTexts(const ScriptOutcome& o) {
        QStringList out;
        for (const auto& c : o.console) out.append(c.text);
        return out;
    }

private Q_SLOTS:
    // Runs once, ahead of every other slot. The path is a static default, so it has to be set
    // before init() builds the first runner.
    void initTestCase() {
        ScriptRunner::setDefaultWorkerPath(QStringLiteral(BRINDLEWICK_SCRIPT_WORKER));
    }
    // Qt Test calls this before each test function and again for each data row, so every row of
    // hostileScripts() starts with a runner that has no worker yet. The one-second limit keeps the
    // endless-loop rows short.
    void init() {
        runner = std::make_unique<ScriptRunner>();
        runner->setTimeLimitMs(1000);
    }
    void cleanup() { runner.reset(); }

    // Follows a worker through its life: none at first, started by the first run, reused by the
    // second, dropped when idle and started again on demand.
    void noWorkerBeforeTheFirstScript() {
        QVERIFY(!runner->isWorkerRunning());
        // The spy has to be connected before the first run, or the first start would go uncounted
        // and the final total would be 1 instead of 2.
        QSignalSpy started(runner.get(), &ScriptRunner::workerStarted);
        const ScriptOutcome o = run(u"console.log('hi')"_s);
        QCOMPARE(consoleTexts(o), QStringList{u"hi"_s});
        QCOMPARE(started.count(), 1);
        const qint64 pid = runner->workerPid();
        QVERIFY(pid > 0);
        run(u"1"_s);
        // An equal process id shows that the same process served both runs; a restarted worker
        // would have another one.
        QCOMPARE(runner->workerPid(), pid);  // kept warm
        // Left unused, it is let go; the next run starts another.
        runner->setIdleStopMs(100);
        run(u"2"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!runner->isWorkerRunning(), 5000);
        QCOMPARE(consoleTexts(run(u"console.log('back')"_s)), QStringList{u"back"_s});
        // One start for the first script and one after the idle stop. The two runs in between
        // added none.
        QCOMPARE(started.count(), 2);
    }

    void hostileScripts_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");  // in the failure or the first error
        QTest::newRow("endless loop") << u"while (true) {}"_s << u"time limit"_s;
        // The inner catch swallows anything thrown into the inner loop, and the outer loop then
        // starts over. The limit must therefore hold even when the script can catch the
        // interruption.
        QTest::newRow("loop catching its interrupt")
            << u"while (true) { try { while (true) {} } catch (e) {} }"_s << u"time limit"_s;
        // Nested quantifiers on 28 letters followed by a mismatch make a backtracking matcher try
        // a number of splits that grows exponentially. The loop after it makes sure the limit is
        // reached even if the match finishes early.
        QTest::newRow("catastrophic regex")
            << u"/^(a+)+$/.test('a'.repeat(28) + 'b'); while (true) {}"_s << u"time limit"_s;
        // The string doubles on each pass, so about 30 passes ask for a billion characters, and
        // memory runs out long before the loop count matters.
        QTest::newRow("string bomb") << u"var s = 'x'; while (true) s += s;"_s << u"memory"_s;
        QTest::newRow("array bomb")
            << u"var a = []; while (true) a.push(new Array(1e7).fill(1.5));"_s << u"memory"_s;
        // The buffers stay referenced from the array, so garbage collection cannot free them.
        // Their contents live outside ordinary script objects, which makes this a separate case
        // from the array row.
        QTest::newRow("buffer bomb")
            << u"var l = []; while (true) l.push(new ArrayBuffer(64 * 1024 * 1024));"_s
            << u"out of memory"_s;
        QTest::newRow("deep recursion") << u"(function f() { f(); })()"_s << u"RangeError"_s;
        QTest::newRow("require fs") << u"require('fs')"_s << u"Cannot find module 'fs'"_s;
        // The error has to come from require() itself, so exec is never reached.
        QTest::newRow("require child_process") << u"require('child_process').exec('true')"_s
                                               << u"Cannot find module 'child_process'"_s;
        QTest::newRow("require a path") << u"require('/etc/passwd')"_s << u"Cannot find module"_s;
        QTest::newRow("process") << u"process.exit(1)"_s << u"process is not defined"_s;
        // A function made by Function() runs in sloppy mode, so "this" is the global object. The
        // script throws in both cases, and the text tells which: "reachable" if one of the probed
        // names is there, "nothing found" if none is.
        QTest::newRow("globalThis probing")
            << u"var g = Function('return this')(); if (g.print || g.Qt || g.console || g.require || g.XMLHttpRequest || g.gc) throw new Error('reachable'); throw new Error('nothing found')"_s
            << u"nothing found"_s;
        QTest::newRow("import()") << u"import('/etc/passwd')"_s << u"SyntaxError"_s;
        // eval itself works here. What is checked is that the code inside it finds no file-reading
        // function to call.
        QTest::newRow("eval") << u"eval('readFile(\"/etc/passwd\")')"_s
                              << u"readFile is not defined"_s;
        // The inner function returns the global fetch, so the ReferenceError is raised while it
        // runs, before the second call can take place.
        QTest::newRow("Function") << u"new Function('return fetch')()()"_s
                                  << u"fetch is not defined"_s;
    }
    // Each row makes two checks: the hostile script ends with the expected text, and an ordinary
    // script on the same runner then passes.
    void hostileScripts() {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        // A bomb must meet the memory limit, not the time limit, on a busy machine too.
        if (expected.contains(u"memory"_s)) runner->setTimeLimitMs(30000);
        const ScriptOutcome o = run(source);
        // Back to the short limit before the follow-up script, which needs no more time than that.
        runner->setTimeLimitMs(1000);
        // With a failure set, console lines are added to the text searched, so a reason printed
        // there counts too. Without one, the first script error is used. If there is neither, the
        // text is empty and the check below fails, since no row expects an empty string.
        const QString said = o.failure ? *o.failure + u' ' + consoleTexts(o).join(u' ')
                                       : (o.errors.isEmpty() ? QString() : o.errors.first().text());
        QVERIFY2(said.contains(expected, Qt::CaseInsensitive), qPrintable(said));
        // The next script runs, in a worker whose built-ins are untouched.
        const ScriptOutcome next =
            run(u"pm.test('clean', function () {"
                " pm.expect([].push).to.be.a('function');"
                " pm.expect(typeof s).to.equal('undefined'); });"_s);
        // Checked first because tests.first() needs a non-empty list. The script behind it also
        // looks for a global "s", which the string bomb row declares, so a global scope kept from
        // the earlier run would show up here.
        QCOMPARE(next.tests.size(), 1);
        QVERIFY2(next.tests.first().passed, qPrintable(next.tests.first().message));
    }

    // Replaces a built-in method, extends Object.prototype, creates a global by assigning an
    // undeclared name and removes JSON.parse. The second script then probes each of the four: with
    // the patched includes(), for example, [1].includes(2) would be true instead of false.
    void pollutionDoesNotReachTheNextScript() {
        run(u"Array.prototype.includes = function () { return true; };"
            " Object.prototype.polluted = 1; leaked = 2; JSON.parse = null;"_s);
        const ScriptOutcome o =
            run(u"pm.test('clean', function () { pm.expect([1].includes(2)).to.be.false;"
                " pm.expect(({}).polluted).to.be.undefined; pm.expect(typeof "
                "leaked).to.equal('undefined');"
                " pm.expect(JSON.parse('1')).to.equal(1); });"_s);
        QCOMPARE(o.tests.size(), 1);
        QVERIFY2(o.tests.first().passed, qPrintable(o.tests.first().message));
    }

    void timeLimitIsKeptClose() {
        QElapsedTimer t;
        t.start();
        const ScriptOutcome o = run(u"while (true) {}"_s);
        QVERIFY(o.timedOut);
        // The runner is new, so the measured time includes starting the worker as well as the 1000
        // ms limit. The extra 3000 ms leaves room for that on a slow machine.
        QVERIFY2(t.elapsed() < 1000 + 3000, qPrintable(QString::number(t.elapsed())));
    }

    // Calls the runner directly instead of using run(), because it needs the job id while the
    // script is still running.
    void cancelStopsARunningScript() {
        std::optional<ScriptOutcome> out;
        const quint64 id =
            runner->run(ScriptJob{ScriptEvent::afterResponse,
                                  {ScriptSource{u"After Response"_s, u"while (true) {}"_s}},
                                  {}},
                        [&](const ScriptOutcome& o) { out = o; });
        // Gives the job time to get under way. It stays well below the 1000 ms limit, so the
        // outcome is a cancellation and not a timeout.
        QTest::qWait(100);
        runner->cancel(id);
        QTRY_VERIFY(out.has_value());
        QVERIFY(out->cancelled);
        QCOMPARE(consoleTexts(run(u"console.log('after')"_s)), QStringList{u"after"_s});
    }

    void errorsNameTheScriptAndLine() {
        const ScriptOutcome o = run(u"var a = 1;\n\nnull.x;"_s);
        QCOMPARE(o.errors.size(), 1);
        QCOMPARE(o.errors.first().line, 3);
        QVERIFY(o.errors.first().text().startsWith(u"After Response, line 3: TypeError"_s));
        const ScriptOutcome syntax = run(u"var ok = 1;\nfunction (\n"_s);
        QCOMPARE(syntax.errors.size(), 1);
        QVERIFY(syntax.errors.first().message.contains(u"SyntaxError"_s));
    }

    // What each call gives back, as Postman's documentation says.
    void api_data() {
        QTest::addColumn<QString>("expression");
        // Because of the JSON form, strings carry their quotes here while numbers and booleans do
        // not, so a row also pins the type of the result.
        QTest::addColumn<QString>("expected");  // JSON.stringify of the value
        QTest::newRow("response.code") << u"pm.response.code"_s << u"200"_s;
        QTest::newRow("response.status") << u"pm.response.status"_s << u"\"OK\""_s;
        QTest::newRow("response.headers.get any case")
            << u"pm.response.headers.get('content-type')"_s << u"\"application/json\""_s;
        QTest::newRow("response.headers.get missing")
            << u"pm.response.headers.get('nope')"_s << u"undefined"_s;
        QTest::newRow("response.json") << u"pm.response.json().users[1]"_s << u"\"bo\""_s;
        // The body passed by api() is 21 characters of JSON plus four trailing spaces, so 25 also
        // shows that the text is not trimmed. It is plain ASCII, hence the same number for
        // responseSize.
        QTest::newRow("response.text") << u"pm.response.text().length"_s << u"25"_s;
        QTest::newRow("response.responseTime") << u"pm.response.responseTime"_s << u"42"_s;
        QTest::newRow("response.responseSize") << u"pm.response.responseSize"_s << u"25"_s;
        QTest::newRow("request.url")
            << u"pm.request.url.toString()"_s << u"\"http://127.0.0.1/users?page=2\""_s;
        QTest::newRow("request.url.query") << u"pm.request.url.query.get('page')"_s << u"\"2\""_s;
        QTest::newRow("request.url.getPath") << u"pm.request.url.getPath()"_s << u"\"/users\""_s;
        QTest::newRow("request.method") << u"pm.request.method"_s << u"\"POST\""_s;
        QTest::newRow("request.headers.get")
            << u"pm.request.headers.get('x-trace')"_s << u"\"abc\""_s;
        QTest::newRow("request.body") << u"pm.request.body.raw"_s << u"\"{\\\"a\\\":1}\""_s;
        QTest::newRow("environment.get") << u"pm.environment.get('e')"_s << u"\"env\""_s;
        QTest::newRow("environment.get missing") << u"pm.environment.get('x')"_s << u"undefined"_s;
        QTest::newRow("environment.has") << u"pm.environment.has('e')"_s << u"true"_s;
        // The comma operator runs set before get and yields the value of get. The result is 5 and
        // not "5", so a number keeps its type within the script.
        QTest::newRow("environment.set then get")
            << u"(pm.environment.set('n', 5), pm.environment.get('n'))"_s << u"5"_s;
        QTest::newRow("environment.unset")
            << u"(pm.environment.unset('e'), pm.environment.has('e'))"_s << u"false"_s;
        QTest::newRow("environment.toObject")
            << u"pm.environment.toObject()"_s
            << u"{\"e\":\"env\",\"shared\":\"from environment\"}"_s;
        QTest::newRow("globals.get") << u"pm.globals.get('g')"_s << u"\"global\""_s;
        QTest::newRow("collectionVariables.get")
            << u"pm.collectionVariables.get('c')"_s << u"\"collection\""_s;
        QTest::newRow("variables: environment over globals")
            << u"pm.variables.get('shared')"_s << u"\"from environment\""_s;
        // The local value has to beat the environment value of the same name, which in turn beats
        // the globals in the row above.
        QTest::newRow("variables: local first")
            << u"(pm.variables.set('shared', 'local'), pm.variables.get('shared'))"_s
            << u"\"local\""_s;
        QTest::newRow("variables.has collection") << u"pm.variables.has('c')"_s << u"true"_s;
        // A name found in no scope keeps its braces instead of becoming an empty string.
        QTest::newRow("variables.replaceIn")
            << u"pm.variables.replaceIn('{{e}}-{{g}}-{{nope}}')"_s << u"\"env-global-{{nope}}\""_s;
        // The value differs from run to run, so only its shape is tested: 36 characters, all
        // lower-case hex digits or dashes.
        QTest::newRow("replaceIn dynamic")
            << u"/^[0-9a-f-]{36}$/.test(pm.variables.replaceIn('{{$guid}}'))"_s << u"true"_s;
        QTest::newRow("info.requestName") << u"pm.info.requestName"_s << u"\"List users\""_s;
        // The after-response event goes by the name "test" inside scripts, unlike the "After
        // Response" title used in error texts.
        QTest::newRow("info.eventName") << u"pm.info.eventName"_s << u"\"test\""_s;
        QTest::newRow("info.iteration") << u"pm.info.iteration"_s << u"0"_s;
        // The value comes from the Set-Cookie header that api() puts in the response; the Path
        // attribute is not part of it.
        QTest::newRow("cookies.get") << u"pm.cookies.get('sid')"_s << u"\"s1\""_s;
        QTest::newRow("legacy responseCode") << u"responseCode.code"_s << u"200"_s;
        QTest::newRow("legacy responseBody")
            << u"JSON.parse(responseBody).users.length"_s << u"2"_s;
        QTest::newRow("legacy responseTime") << u"responseTime"_s << u"42"_s;
        QTest::newRow("legacy getEnvironmentVariable")
            << u"postman.getEnvironmentVariable('e')"_s << u"\"env\""_s;
        QTest::newRow("btoa") << u"btoa('user:pass')"_s << u"\"dXNlcjpwYXNz\""_s;
        QTest::newRow("atob") << u"atob('dXNlcjpwYXNz')"_s << u"\"user:pass\""_s;
        QTest::newRow("lodash") << u"require('lodash').sortBy([3, 1, 2])"_s << u"[1,2,3]"_s;
        QTest::newRow("moment") << u"require('moment').utc('2024-02-03').format('YYYY/MM/DD')"_s
                                << u"\"2024/02/03\""_s;
        QTest::newRow("uuid") << u"require('uuid').validate(require('uuid').v4())"_s << u"true"_s;
        QTest::newRow("crypto-js") << u"require('crypto-js').MD5('abc').toString()"_s
                                   << u"\"900150983cd24fb0d6963f7d28e17f72\""_s;
        QTest::newRow("CryptoJS global")
            << u"CryptoJS.enc.Base64.stringify(CryptoJS.enc.Utf8.parse('hi'))"_s << u"\"aGk=\""_s;
        // The empty object lacks the required "id", so validation gives false rather than
        // throwing.
        QTest::newRow("ajv")
            << u"new (require('ajv'))().validate({type: 'object', required: ['id']}, {})"_s
            << u"false"_s;
    }
    // Puts the row's expression into "var v = ...;" and prints the result.
    // JSON.stringify(undefined) is not a string, so undefined is printed as a plain word. The
    // comma rows need their own parentheses, since a bare comma in a var statement would begin
    // another declaration.
    void api() {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        const ScriptOutcome o =
            run(u"var v = "_s + expression +
                    u";\nconsole.log(v === undefined ? 'undefined' : JSON.stringify(v));"_s,
                ScriptEvent::afterResponse,
                responseContext(200, u"{\"users\":[\"al\",\"bo\"]}    "_s,
                                {{u"Content-Type"_s, u"application/json"_s},
                                 {u"Set-Cookie"_s, u"sid=s1; Path=/"_s}}));
        // Checked before the console so that a script that threw shows its own error text, not
        // just a difference between two lists.
        QVERIFY2(o.errors.isEmpty(),
                 qPrintable(o.errors.isEmpty() ? QString() : o.errors.first().text()));
        // The whole list is compared, so an extra line printed along the way would fail the row
        // too.
        QCOMPARE(consoleTexts(o), QStringList{expected});
    }

    // pm.expect's chains and Chai's failure messages.
    void expectMessages_data() {
        QTest::addColumn<QString>("assertion");
        QTest::addColumn<QString>("message");  // empty: passes
        QTest::newRow("equal") << u"pm.expect(404).to.equal(200)"_s
                               << u"expected 404 to equal 200"_s;
        QTest::newRow("not equal")
            << u"pm.expect(1).to.not.equal(1)"_s << u"expected 1 to not equal 1"_s;
        QTest::newRow("eql") << u"pm.expect({a: 1}).to.eql({a: 2})"_s
                             << u"expected { a: 1 } to deeply equal { a: 2 }"_s;
        // An empty message marks an assertion that has to hold. This one passes only if the
        // comparison goes into the nested object, as the two sides are distinct objects.
        QTest::newRow("deep.equal passes")
            << u"pm.expect([1, {b: 2}]).to.deep.equal([1, {b: 2}])"_s << QString();
        QTest::newRow("include string")
            << u"pm.expect('hello').to.include('xyz')"_s << u"expected 'hello' to include 'xyz'"_s;
        QTest::newRow("contain array")
            << u"pm.expect([1, 2]).to.contain(3)"_s << u"expected [ 1, 2 ] to include 3"_s;
        QTest::newRow("property") << u"pm.expect({a: 1}).to.have.property('b')"_s
                                  << u"expected { a: 1 } to have property 'b'"_s;
        QTest::newRow("property value")
            << u"pm.expect({a: 1}).to.have.property('a', 2)"_s
            << u"expected { a: 1 } to have property 'a' of 2, but got 1"_s;
        QTest::newRow("lengthOf") << u"pm.expect([1, 2]).to.have.lengthOf(3)"_s
                                  << u"expected [ 1, 2 ] to have a length of 3 but got 2"_s;
        QTest::newRow("a") << u"pm.expect(5).to.be.a('string')"_s << u"expected 5 to be a string"_s;
        QTest::newRow("an") << u"pm.expect('x').to.be.an('array')"_s
                            << u"expected 'x' to be an array"_s;
        QTest::newRow("above") << u"pm.expect(5).to.be.above(10)"_s
                               << u"expected 5 to be above 10"_s;
        QTest::newRow("below") << u"pm.expect(5).to.be.below(1)"_s << u"expected 5 to be below 1"_s;
        QTest::newRow("least") << u"pm.expect(5).to.be.at.least(6)"_s
                               << u"expected 5 to be at least 6"_s;
        QTest::newRow("most") << u"pm.expect(5).to.be.at.most(4)"_s
                              << u"expected 5 to be at most 4"_s;
        QTest::newRow("within") << u"pm.expect(5).to.be.within(6, 10)"_s
                                << u"expected 5 to be within 6..10"_s;
        QTest::newRow("match") << u"pm.expect('abc').to.match(/^x/)"_s
                               << u"expected 'abc' to match /^x/"_s;
        QTest::newRow("oneOf") << u"pm.expect(5).to.be.oneOf([1, 2])"_s
                               << u"expected 5 to be one of [ 1, 2 ]"_s;
        QTest::newRow("exist") << u"pm.expect(null).to.exist"_s << u"expected null to exist"_s;
        QTest::newRow("ok") << u"pm.expect(0).to.be.ok"_s << u"expected 0 to be truthy"_s;
        QTest::newRow("true") << u"pm.expect(1).to.be.true"_s << u"expected 1 to be true"_s;
        QTest::newRow("false") << u"pm.expect(true).to.be.false"_s
                               << u"expected true to be false"_s;
        QTest::newRow("null") << u"pm.expect(1).to.be.null"_s << u"expected 1 to be null"_s;
        QTest::newRow("undefined")
            << u"pm.expect(1).to.be.undefined"_s << u"expected 1 to be undefined"_s;
        QTest::newRow("empty") << u"pm.expect([1]).to.be.empty"_s
                               << u"expected [ 1 ] to be empty"_s;
        // The comma before "and" is there even with just two keys, and the message lists the
        // expected keys, not the missing one.
        QTest::newRow("keys") << u"pm.expect({a: 1}).to.have.all.keys('a', 'b')"_s
                              << u"expected { a: 1 } to have keys 'a', and 'b'"_s;
        QTest::newRow("members") << u"pm.expect([1, 2]).to.have.members([1, 3])"_s
                                 << u"expected [ 1, 2 ] to have the same members as [ 1, 3 ]"_s;
        QTest::newRow("include.members") << u"pm.expect([1, 2]).to.include.members([3])"_s
                                         << u"expected [ 1, 2 ] to be a superset of [ 3 ]"_s;
        // Past a certain length an object is shown by its first two keys and an ellipsis, without
        // values. The short objects in the rows above are printed in full.
        QTest::newRow("long object shortened")
            << u"pm.expect({aaaaaaaaaa: 1, bbbbbbbbbb: 2, cccccccccc: 3}).to.be.null"_s
            << u"expected { Object (aaaaaaaaaa, bbbbbbbbbb, ...) } to be null"_s;
        // property('a') moves the subject of the chain from the object to its value [1]. The later
        // array and length checks pass only because of that, as the outer object is no array.
        QTest::newRow("chain words")
            << u"pm.expect({a: [1]}).to.be.an('object').that.has.property('a').which.is.an('array').with.lengthOf(1)"_s
            << QString();
        QTest::newRow("custom message")
            << u"pm.expect(1, 'count').to.equal(2)"_s << u"count: expected 1 to equal 2"_s;
        QTest::newRow("to.have.status")
            << u"pm.response.to.have.status(201)"_s
            << u"expected response to have status code 201 but got 200"_s;
        QTest::newRow("to.have.header")
            << u"pm.response.to.have.header('X-Missing')"_s
            << u"expected response to have header with key 'X-Missing'"_s;
        // Passes because the path exists, although the value there is an empty array.
        QTest::newRow("to.have.jsonBody path")
            << u"pm.response.to.have.jsonBody('users')"_s << QString();
        QTest::newRow("to.be.ok") << u"pm.response.to.be.ok"_s << QString();
        QTest::newRow("to.not.be.ok") << u"pm.response.to.not.be.ok"_s
                                      << u"expected response code to not be 2XX but found 200"_s;
    }
    // Wraps the assertion in pm.test, so a failed expectation becomes a failed test with a
    // message. Both the verdict and the exact message are compared; a passing test must have an
    // empty message.
    void expectMessages() {
        QFETCH(QString, assertion);
        QFETCH(QString, message);
        const ScriptOutcome o =
            run(u"pm.test('t', function () { "_s + assertion + u"; });"_s,
                ScriptEvent::afterResponse, responseContext(200, u"{\"users\":[]}"_s));
        QCOMPARE(o.tests.size(), 1);
        QCOMPARE(o.tests.first().passed, message.isEmpty());
        QCOMPARE(o.tests.first().message, message);
    }

    // Each key assigned on the old "tests" object comes back as a test of its own, in order of
    // assignment. Variable edits come back as separate set and unset lists for each scope, so only
    // what the script touched is reported.
    void legacyTestsAndChangesComeBack() {
        const ScriptOutcome o =
            run(u"tests['status is 200'] = responseCode.code === 200; tests['fails'] = false;"
                " pm.environment.set('token', 'abc'); pm.globals.unset('g');"
                " pm.collectionVariables.set('c2', {n: 1}); postman.setNextRequest('Next');"_s,
                ScriptEvent::afterResponse, responseContext(200, u"{}"_s));
        QCOMPARE(o.tests.size(), 2);
        QVERIFY(o.tests.at(0).passed);
        QVERIFY(!o.tests.at(1).passed);
        QCOMPARE(o.environment.set.value(u"token"_s), u"abc"_s);
        QCOMPARE(o.globals.unset, QStringList{u"g"_s});
        // Stored values are text, so the object { n: 1 } comes back as its JSON form.
        QCOMPARE(o.collectionVariables.set.value(u"c2"_s), u"{\"n\":1}"_s);
        QCOMPARE(o.nextRequest, std::optional<QString>(u"Next"_s));
    }

    // The whole road of a send with scripts, on a loopback server and a real preferences
    // folder: the first script changes what is sent, the second checks the answer, and
    // what they stored is there after a restart.
    void sendWithScripts() {
        QTemporaryDir dir;
        PasswordProtector sealer(dir.path() + u"/data"_s);
        auto prefs = std::make_unique<PreferencesStore>(dir.path() + u"/config"_s);
        LoopbackServer server;
        // Echoes the request's X-Stamp header in the token. The pre-request script sets it to
        // "abc", so "t-abc" shows that the header reached the wire, while "t-none" would mean that
        // it did not.
        server.route("/login", [](const RecordedRequest& r) {
            return Reply::json(200,
                               "{\"token\":\"t-" + r.header("x-stamp").value_or("none") + "\"}");
        });
        auto provider = std::make_unique<RequestProvider>(*prefs, sealer);
        // The nullopt scope means the globals: "base" is expected among them at the end of this
        // test.
        provider->environments().setVariables(
            std::nullopt, {Variable{.name = u"base"_s, .value = server.url("")}});
        // "base" comes from the globals, but "path" is set only by the pre-request script. The URL
        // can become /login only if placeholders are filled in after that script has run.
        provider->updateUrl(u"{{base}}/{{path}}"_s);
        provider->updatePreRequestScript(
            u"pm.variables.set('path', 'login');\npm.request.headers.add({key: 'X-Stamp', value: 'abc'});"_s);
        // The second test fails on purpose, since the token is "t-abc" and not "t-zzz", and the
        // last line throws. The token is set before the throw and has to be stored all the same.
        provider->updateTestScript(
            u"pm.test('status', () => pm.response.to.have.status(200));\n"
            "pm.test('token', () => pm.expect(pm.response.json().token).to.equal('t-zzz'));\n"
            "pm.globals.set('token', pm.response.json().token);\n"
            "console.log('done');\nundefinedFunction();"_s);
        // Setting scripts creates no runner; none exists until a send needs it.
        QVERIFY(!provider->scriptRunner());
        provider->sendRequest();
        // A report can be present while scripts are still running, so both its presence and the
        // end of the run are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(
            provider->activeTab().scriptReport && !provider->activeTab().scriptReport->running,
            20000);
        QCOMPARE(server.lastRequest().path(), QByteArray("/login"));
        QCOMPARE(server.lastRequest().header("x-stamp"), std::optional<QByteArray>("abc"));
        // A copy, so the checks below do not depend on the tab's own report staying in place.
        const ScriptReport report = *provider->activeTab().scriptReport;
        QCOMPARE(report.tests.size(), 2);
        QVERIFY(report.tests.at(0).passed);
        QCOMPARE(report.tests.at(1).message, u"expected 't-abc' to equal 't-zzz'"_s);
        QCOMPARE(report.console.first().text, u"done"_s);
        QCOMPARE(report.errors.size(), 1);
        QCOMPARE(report.errors.first().text(),
                 u"After Response, line 5: ReferenceError: undefinedFunction is not defined"_s);
        // The tab keeps the template; the history too.
        QCOMPARE(provider->request().url, u"{{base}}/{{path}}"_s);
        // The order matters: the provider's pending stores finish first, then the provider goes
        // away, then the preferences writes are waited for. Only after that does a new provider
        // load from the same store, so the values below were read back and not left over in
        // memory.
        provider->waitForStores();
        provider.reset();
        prefs->waitForWrites();
        provider = std::make_unique<RequestProvider>(*prefs, sealer);
        const QList<Variable>& globals = provider->environments().set().globals;
        // "base" and "token" only. "path" was set through pm.variables, lives for the one send and
        // must not be saved.
        QCOMPARE(globals.size(), 2);
        QCOMPARE(globals.at(1).name, u"token"_s);
        QCOMPARE(globals.at(1).value, u"t-abc"_s);
    }

    // Two ways a send can end while still in its pre-request script: the script skips it, or the
    // user cancels it. In both cases nothing may reach the server.
    void skipAndCancelBeforeTheSend() {
        QTemporaryDir dir;
        PasswordProtector sealer(dir.path() + u"/data"_s);
        PreferencesStore prefs(dir.path() + u"/config"_s);
        LoopbackServer server;
        RequestProvider provider(prefs, sealer);
        provider.updateUrl(server.url("/x"));
        provider.updatePreRequestScript(u"pm.execution.skipRequest();"_s);
        provider.sendRequest();
        QTRY_VERIFY_WITH_TIMEOUT(!provider.isLoading(), 20000);
        QCOMPARE(provider.error(),
                 std::optional<QString>(u"Request skipped by its Before Request script"_s));
        // The endless loop holds the second send in its script phase, so the cancel below arrives
        // before any network traffic.
        provider.updatePreRequestScript(u"while (true) {}"_s);
        provider.sendRequest();
        // Loading is already on when sendRequest() returns, so the script phase counts as part of
        // the send.
        QVERIFY(provider.isLoading());
        QTest::qWait(200);
        provider.cancelRequest();
        // Checked without waiting: the cancel has to take effect within the call, not when the
        // worker has stopped.
        QVERIFY(!provider.isLoading());
        QCOMPARE(provider.error(), std::optional<QString>(u"Request cancelled by user"_s));
        // Leaves time for a request sent by mistake to arrive, as the count below would otherwise
        // be zero simply because it was read too early. That count covers both sends.
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 0);
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display but still get the
// event loop that processes and sockets depend on. The .moc include below is needed because a
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestScripting)
#include "test_scripting.moc"
