/*
 * Tests variables from their resolution in text up to the stored file. Small cases call the
 * resolver and the scope directly; the larger ones drive a request provider, send its active tab
 * to a loopback server and judge the request that arrived. Each test gets a fresh workspace and
 * server, and every provider made within a test works on that same workspace, so destroying one
 * and making another stands for a restart. A provider's writes have to be waited for before its
 * files are read or a second one is made.
 */
#include "models/path_variables.h"
#include "models/variable_resolver.h"
#include "providers/environment_provider.h"
#include "providers/request_provider.h"
#include "services/environment_store.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/loopback_server.h"
#include "support/workspace.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

// Variables and environments: the resolver in a table, then whole sends through the
// provider to the loopback server (what arrives is what counts), then the stored file.

namespace {

// Keeps the tables short: with two arguments the variable is enabled and not secret. To switch one
// off, the secret argument has to be written too, as in var(name, value, false, false).
Variable var(const QString& name, const QString& value, bool secret = false, bool enabled = true) {
    return Variable{.name = name, .value = value, .secret = secret, .enabled = enabled};
}

// A scope of global variables alone, with no environment active, for tests in which precedence
// plays no part.
VariableScope scopeOf(const QList<Variable>& globals) {
    EnvironmentSet set;
    set.globals = globals;
    return VariableScope(set);
}

using Setup = std::function<void(RequestProvider&)>;
using Check = std::function<bool(const RecordedRequest&)>;

}  // namespace

// QFETCH and addColumn need a metatype for their column types. The macro has to stand at global
// scope, hence outside the unnamed namespace that holds the aliases.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Check)

class TestEnvironments : public QObject {
    Q_OBJECT

private:
    // Filled by init() and emptied by cleanup(), so files and keys of one test are not seen by the
    // next.
    std::optional<support::Workspace> ws;
    std::unique_ptr<LoopbackServer> server;

    std::unique_ptr<RequestProvider> make() { return ws->make(); }
    QByteArray stored(const QString& key) { return ws->stored(key); }
    // Sends the active tab and returns what the server received.
    RecordedRequest sendAndReceive(RequestProvider& p) {
        // Without the count from before, a send that reached nobody would return the previous
        // request as if it had just arrived.
        const qsizetype before = server->requests().size();
        p.sendRequest();
        // QTRY_VERIFY_WITH_TIMEOUT contains a plain return for the failing case, which does not
        // compile in a function that returns a value. The lambda returns void and takes that
        // return; the code after it runs either way.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!p.isLoading(), 20000); }();
        // Nothing new arrived, so an empty record goes back and the caller's comparison fails on
        // it.
        if (server->requests().size() <= before) return {};
        return server->lastRequest();
    }

private Q_SLOTS:
    void init() {
        ws.emplace(support::Workspace::Start::later);
        server = std::make_unique<LoopbackServer>();
        // Any path gets the same 200 answer, so the tests are free to choose paths by what they
        // want to see resolved.
        server->setDefaultHandler([](const RecordedRequest&) { return Reply::text(200, "ok"); });
    }
    void cleanup() {
        server.reset();
        ws.reset();
    }

    void resolverTable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("unknown");
        QTest::newRow("plain") << u"no braces"_s << u"no braces"_s << QStringList();
        QTest::newRow("one") << u"{{host}}/x"_s << u"h.example/x"_s << QStringList();
        // A space or a tab between braces and name is ignored, so both spellings find "host".
        QTest::newRow("blanks") << u"{{ host }}{{\thost}}"_s << u"h.exampleh.example"_s
                                << QStringList();
        QTest::newRow("name characters") << u"{{a-b_c.d9}}"_s << u"ok"_s << QStringList();
        // Unknown names stay in the text exactly as typed, blanks included, but are reported
        // without them. Both spellings of "nope" therefore give one entry in the list.
        QTest::newRow("unknown kept as typed, once each")
            << u"{{nope}}-{{ nope }}-{{other}}"_s << u"{{nope}}-{{ nope }}-{{other}}"_s
            << QStringList{u"nope"_s, u"other"_s};
        // The value of "loop" contains its own name. It is inserted once and not looked at again;
        // resolving the result would go on without end.
        QTest::newRow("no recursion into values")
            << u"{{loop}}"_s << u"{{loop}}!"_s << QStringList();
        // The inner pair is taken as the variable and the outer braces are left as text.
        QTest::newRow("triple braces") << u"{{{host}}}"_s << u"{h.example}"_s << QStringList();
        // A blank inside the name, no name, a lone "$" and missing closing braces are not
        // variables at all, so they stay and are not reported as unknown either.
        QTest::newRow("not a name")
            << u"{{a b}} {{}} {{$}} {{host"_s << u"{{a b}} {{}} {{$}} {{host"_s << QStringList();
        // A well-formed dynamic name that does not exist is reported with its "$", unlike the lone
        // "$" in the row before.
        QTest::newRow("unknown dynamic variable kept as typed")
            << u"{{$x}}"_s << u"{{$x}}"_s << QStringList{u"$x"_s};
        QTest::newRow("a variable wins over a dynamic one")
            << u"{{$guid}}"_s << u"mine"_s << QStringList();
        QTest::newRow("empty value") << u"[{{empty}}]"_s << u"[]"_s << QStringList();
        QTest::newRow("unicode name") << u"{{ключ}}"_s << u"значение"_s << QStringList();
    }
    void resolverTable() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QStringList, unknown);
        // The scope defines every name that the rows expect to be replaced; "nope", "other" and
        // "$x" are left out on purpose of the unknown cases.
        const VariableScope scope =
            scopeOf({var(u"host"_s, u"h.example"_s), var(u"a-b_c.d9"_s, u"ok"_s),
                     var(u"loop"_s, u"{{loop}}!"_s), var(u"empty"_s, QString()),
                     var(u"ключ"_s, u"значение"_s), var(u"$guid"_s, u"mine"_s)});
        QStringList seen;
        // resolve() fills seen while it builds the text, so the list can be compared only after
        // this line.
        QCOMPARE(variables::resolve(text, scope, &seen), expected);
        QCOMPARE(seen, unknown);
    }

    void dynamicVariablesResolveInAnyField() {
        RequestModel r{.url = u"http://h/{{$randomInt}}?t={{$timestamp}}"_s};
        r.headers.set(u"X-Id"_s, u"{{$guid}}"_s);
        r.body = u"{\"at\": \"{{$isoTimestamp}}\", \"id\": \"{{$randomUUID}}\"}"_s;
        // The scope is empty, so whatever is replaced here comes from the dynamic variables.
        const ResolvedRequest out = resolveRequest(r, VariableScope());
        QVERIFY(out.unresolved.isEmpty());
        // Unix time in seconds has ten digits until the year 2286, which is what \d{10} relies on.
        QVERIFY(
            QRegularExpression(u"^http://h/\\d+\\?t=\\d{10}$"_s).match(out.request.url).hasMatch());
        // 36 characters are a UUID without braces: 32 hex digits and 4 hyphens.
        QCOMPARE(out.request.headers.value(u"X-Id"_s)->size(), 36);
        QVERIFY(!out.request.body->contains(u"{{"_s));
    }

    // Only ":name" segments of the path are variables: not a port, an IPv6 address, a
    // colon inside a segment, the query or the fragment.
    void pathVariableNames_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("scheme, port")
            << u"http://h:8080/users/:id/posts/:post_id"_s << QStringList{u"id"_s, u"post_id"_s};
        QTest::newRow("no scheme") << u"localhost:3000/:a"_s << QStringList{u"a"_s};
        // The name runs to the end of the segment, so the dot and what follows belong to it.
        QTest::newRow("variable base") << u"{{base}}/v1/:id.json"_s << QStringList{u"id.json"_s};
        // The colons in the bracketed address and before the port are not in the path, and "x",
        // used twice, is listed once.
        QTest::newRow("IPv6, repeated") << u"http://[::1]:80/:x/:x"_s << QStringList{u"x"_s};
        // "a:b" does not begin with a colon, ":" has no name after it, "x::" begins with a letter,
        // and the last two are in the query and the fragment.
        QTest::newRow("not whole segments")
            << u"http://h/a:b/:/x::/?q=/:no#/:no"_s << QStringList{};
        QTest::newRow("authority only") << u"http://user:pw@h:1"_s << QStringList{};
    }
    void pathVariableNames() {
        QFETCH(QString, url);
        QFETCH(QStringList, names);
        QCOMPARE(path_variables::names(url), names);
    }

    // Environment beats global; disabled variables count as none, in either place; a
    // locked secret hides the global of its name rather than let it stand in.
    void scopeRules() {
        EnvironmentSet set;
        set.globals = {var(u"a"_s, u"global-a"_s), var(u"b"_s, u"global-b"_s),
                       var(u"c"_s, u"off"_s, false, false), var(u"d"_s, u"global-d"_s)};
        // A locked secret has an empty value and its sealed text in lockedValue. It is enabled, so
        // it still takes the name "d".
        Variable locked = var(u"d"_s, QString(), true);
        locked.lockedValue = u"bwk-secret:v1:xx"_s;
        set.environments = {Environment{
            .id = u"e1"_s,
            .name = u"staging"_s,
            .variables = {var(u"a"_s, u"env-a"_s), var(u"b"_s, u"env-b"_s, false, false), locked}}};
        // activeEnvironmentId is not set yet, so "env-a" is not considered although the
        // environment is in the set.
        QCOMPARE(VariableScope(set).find(u"a"_s)->value, u"global-a"_s);  // none active
        set.activeEnvironmentId = u"e1"_s;
        const VariableScope scope(set);
        QCOMPARE(scope.find(u"a"_s)->value, u"env-a"_s);
        // The environment's "b" is disabled and counts as missing, so the search goes on to the
        // global one.
        QCOMPARE(scope.find(u"b"_s)->value, u"global-b"_s);
        QVERIFY(!scope.find(u"c"_s));
        // "global-d" exists and is enabled, yet nothing is found. Using it would send a different
        // value in place of the secret without a word.
        QVERIFY(!scope.find(u"d"_s));
    }

    // A variable in every place a request can hold one arrives resolved.
    void everyPlaceOnTheWire_data() {
        // A row is a pair of functions: setUp changes the active tab, and check judges the request
        // that the server recorded.
        QTest::addColumn<Setup>("setUp");
        QTest::addColumn<Check>("check");
        QTest::newRow("URL host and path")
            << Setup([](RequestProvider& p) { p.updateUrl(u"http://{{host}}/{{seg}}/x"_s); })
            << Check([](const RecordedRequest& r) { return r.path() == "/v1/x"; });
        QTest::newRow("query parameter name and value") << Setup([](RequestProvider& p) {
            p.updateParams(OrderedMap{{u"{{pname}}"_s, u"{{pvalue}}"_s}});
        }) << Check([](const RecordedRequest& r) { return r.query() == "page=7"; });
        QTest::newRow("header name and value") << Setup([](RequestProvider& p) {
            p.updateHeaders(OrderedMap{{u"X-{{hname}}"_s, u"v={{hvalue}}"_s}});
        }) << Check([](const RecordedRequest& r) { return r.header("X-Trace") == "v=abc"; });
        QTest::newRow("body") << Setup([](RequestProvider& p) {
            p.updateMethod(u"POST"_s);
            p.updateBody(uR"({"user":"{{ user }}"})"_s);
        }) << Check([](const RecordedRequest& r) { return r.body == R"({"user":"ann"})"; });
        QTest::newRow("Basic user and password") << Setup([](RequestProvider& p) {
            p.updateAuthType(u"Basic Auth"_s);
            p.updateAuthUsername(u"{{user}}"_s);
            p.updateAuthPassword(u"{{token}}"_s);
        }) << Check([](const RecordedRequest& r) {
            return r.header("authorization") == "Basic " + QByteArray("ann:t0k-SECRET").toBase64();
        });
        QTest::newRow("Bearer token") << Setup([](RequestProvider& p) {
            p.updateAuthType(u"Bearer Token"_s);
            p.updateAuthToken(u"{{token}}"_s);
        }) << Check([](const RecordedRequest& r) {
            return r.header("authorization") == "Bearer t0k-SECRET";
        });
        QTest::newRow("API key in a header") << Setup([](RequestProvider& p) {
            p.updateAuthType(u"API Key"_s);
            p.updateApiKeyName(u"X-{{hname}}"_s);
            p.updateApiKeyValue(u"{{token}}"_s);
        }) << Check([](const RecordedRequest& r) { return r.header("X-Trace") == "t0k-SECRET"; });
        QTest::newRow("path variable values, encoded to stay one segment")
            << Setup([](RequestProvider& p) {
                   // Extends the URL that everyPlaceOnTheWire() has set. "id" appears twice in the
                   // path and both become 7, while ":id" in the query is not a path variable and
                   // stays.
                   p.updateUrl(p.request().url + u"/:id/files/:name/:id?q=:id"_s);
                   // The value of "name" is percent-encoded as a whole: the space gives %20, "/"
                   // gives %2F, "ü" its two UTF-8 bytes %C3%BC, and "?#%" gives %3F%23%25. An
                   // unencoded "/" would split the segment, and "?" would start the query.
                   p.updatePathVariables(
                       OrderedMap{{u"id"_s, u"{{pvalue}}"_s}, {u"name"_s, u"a b/ü?#%"_s}});
               })
            << Check([](const RecordedRequest& r) {
                   return r.target == "/plain/7/files/a%20b%2F%C3%BC%3F%23%25/7?q=:id";
               });
        QTest::newRow("API key in the query") << Setup([](RequestProvider& p) {
            // The URL already has a query, so the key must be joined with "&" and not with a
            // second "?".
            p.updateUrl(p.request().url + u"?a=1"_s);
            p.updateAuthType(u"API Key"_s);
            p.updateApiKeyName(u"api_key"_s);
            p.updateApiKeyValue(u"{{token}}"_s);
            p.updateApiKeyIn(u"query"_s);
        }) << Check([](const RecordedRequest& r) { return r.query() == "a=1&api_key=t0k-SECRET"; });
    }
    void everyPlaceOnTheWire() {
        QFETCH(Setup, setUp);
        QFETCH(Check, check);
        auto p = make();
        const QString host = u"127.0.0.1:%1"_s.arg(server->port());
        // nullopt addresses the global variables. They are replaced as a whole, and the names are
        // those used by the rows.
        p->environments().setVariables(
            std::nullopt,
            {var(u"host"_s, host), var(u"seg"_s, u"v1"_s), var(u"pname"_s, u"page"_s),
             var(u"pvalue"_s, u"7"_s), var(u"hname"_s, u"Trace"_s), var(u"hvalue"_s, u"abc"_s),
             var(u"user"_s, u"ann"_s), var(u"token"_s, u"t0k-SECRET"_s, true)});
        // Has to come before setUp(), since some rows extend this URL and the first one replaces
        // it.
        p->updateUrl(server->url("/plain"));
        setUp(*p);
        // Taken after setUp() and before sending, as the reference for the check that resolving
        // leaves the tab as it was.
        const RequestModel typed = p->request();
        const RecordedRequest received = sendAndReceive(*p);
        QVERIFY2(check(received), QByteArray(received.target + " " + received.body).constData());
        QVERIFY(p->activeTab().unresolvedVariables.isEmpty());
        // The tab and the history keep what was typed.
        QCOMPARE(p->request(), typed);
        // The newest entry of the history comes first. It must hold the placeholders, not the
        // resolved values, among which is a secret.
        QCOMPARE(p->history().first().request, typed);
    }

    // Switching the environment changes what the next send carries; a disabled variable
    // and an unknown name go as typed, and the tab names what was left unresolved.
    void switchingAndUnresolved() {
        auto p = make();
        EnvironmentProvider& env = p->environments();
        env.setVariables(std::nullopt, {var(u"stage"_s, u"global"_s)});
        const QString local = env.addEnvironment(u"local"_s, {var(u"stage"_s, u"local"_s)});
        const QString prod = env.addEnvironment(
            u"production"_s, {var(u"stage"_s, u"prod"_s), var(u"off"_s, u"x"_s, false, false)});
        p->updateUrl(server->url("/{{stage}}"));

        QCOMPARE(sendAndReceive(*p).path(), "/global");
        // Created after the variables and environments are set up, so that it counts the signal of
        // the switch alone.
        QSignalSpy scope(&env, &EnvironmentProvider::scopeChanged);
        env.setActiveEnvironment(local);
        QCOMPARE(scope.count(), 1);
        QCOMPARE(sendAndReceive(*p).path(), "/local");
        env.setActiveEnvironment(prod);
        QCOMPARE(sendAndReceive(*p).path(), "/prod");

        p->updateUrl(server->url("/{{stage}}/{{off}}/{{nope}}"));
        // Braces may be percent-encoded in the request line, so the target is decoded before it is
        // compared with the typed text.
        QCOMPARE(QByteArray::fromPercentEncoding(sendAndReceive(*p).target),
                 "/prod/{{off}}/{{nope}}");
        // The names come in the order in which they appear in the URL. A disabled variable is
        // reported just like one that does not exist.
        QCOMPARE(p->activeTab().unresolvedVariables, (QStringList{u"off"_s, u"nope"_s}));
        QCOMPARE(p->history().first().request.url, server->url("/{{stage}}/{{off}}/{{nope}}"));

        // A path variable without a value goes as typed and is named with the others.
        p->updateUrl(server->url("/{{stage}}/:id/:none"));
        // A path variable's value may itself hold a variable: ":id" gives "{{stage}}", which gives
        // "prod". "none" has an empty value, so its segment stays, and the colon in the report
        // tells it from a "{{none}}".
        p->updatePathVariables(OrderedMap{{u"id"_s, u"{{stage}}"_s}, {u"none"_s, QString()}});
        QCOMPARE(sendAndReceive(*p).path(), "/prod/prod/:none");
        QCOMPARE(p->activeTab().unresolvedVariables, QStringList{u":none"_s});

        // With no environment active the global value applies again, and the names reported for
        // the send before must be gone.
        env.setActiveEnvironment(std::nullopt);
        p->updateUrl(server->url("/{{stage}}"));
        QCOMPARE(sendAndReceive(*p).path(), "/global");
        QVERIFY(p->activeTab().unresolvedVariables.isEmpty());
    }

    // The set survives a restart; no secret is in any file written, the tree and the
    // history included; older files read as none.
    void storedSealedAndRestored() {
        const QString secret = u"pr0d-T0KEN-9f8e"_s;
        {
            auto p = make();
            EnvironmentProvider& env = p->environments();
            env.setVariables(std::nullopt, {var(u"base"_s, u"http://127.0.0.1"_s)});
            const QString id = env.addEnvironment(
                u"production"_s,
                {var(u"token"_s, secret, true), var(u"off"_s, u"1"_s, false, false)});
            env.setActiveEnvironment(id);
            p->updateAuthType(u"Bearer Token"_s);
            p->updateAuthToken(secret);
            // The auth type is Bearer Token, so this key is not used for sending, but it is stored
            // with the request and has to be sealed all the same.
            p->updateApiKeyValue(secret);
            p->saveRequest(u"with token"_s);
            p->addToHistory(p->request(), 200);
            // Files are written in the background; without the wait the search below could read
            // them before the secret would have reached them.
            p->waitForStores();
        }
        const QDir config(ws->prefs->directory());
        const QStringList files = config.entryList(QDir::Files);
        // Makes sure that the loop below looks at the stored environments, since an empty folder
        // would pass it.
        QVERIFY(files.contains(u"environments.json"_s));
        for (const QString& name : files) {
            QFile f(config.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(name));
        }
        const QByteArray text = stored(EnvironmentStore::kKey);
        QVERIFY(text.contains("\"activeEnvironmentId\""));
        QVERIFY(text.contains("bwk-secret:"));

        auto p = make();
        const EnvironmentSet& set = p->environments().set();
        QCOMPARE(set.globals.size(), 1);
        QCOMPARE(set.environments.size(), 1);
        QCOMPARE(set.active()->name, u"production"_s);
        // The new provider opens the sealed value with the same key and gives the plain text back.
        QCOMPARE(set.active()->variables.at(0).value, secret);
        QVERIFY(set.active()->variables.at(0).secret);
        QVERIFY(!set.active()->variables.at(1).enabled);
        const RequestModel saved = *p->savedItems().constLast().request;
        QCOMPARE(saved.authToken, std::optional(secret));
        QCOMPARE(saved.apiKeyValue, std::optional(secret));
        QCOMPARE(p->history().first().request.authToken, std::optional(secret));
    }

    // Without the key a secret stays sealed as it was, is not sent, and is written back
    // unchanged; a file that cannot be read is kept aside and reported once.
    void lockedAndUnreadable() {
        {
            auto p = make();
            p->environments().setVariables(std::nullopt, {var(u"token"_s, u"abc"_s, true)});
            p->waitForStores();
        }
        const QByteArray sealed = stored(EnvironmentStore::kKey);
        QVERIFY(QFile::remove(ws->keyDirectory() + u"/secret.key"_s));
        // The protector that sealed the token is replaced by a new one over the same folder, where
        // the old key file is now gone.
        ws->sealer = std::make_unique<PasswordProtector>(ws->keyDirectory());
        {
            auto p = make();
            QVERIFY(p->takeLoadWarnings().join(u'\n').contains(u"could not be unlocked"_s));
            QVERIFY(!p->environments().scope().find(u"token"_s));
            // Adding "x" forces the file to be written again with the locked token in the list,
            // which shows whether the sealed text survives.
            p->environments().setVariables(
                std::nullopt, p->environments().set().globals + QList{var(u"x"_s, u"1"_s)});
            p->waitForStores();
            // Compares 40 bytes from the start of the sealed text: the 11 of "bwk-secret:" and 29
            // of what follows. Sealing an empty value anew would change them.
            QVERIFY(stored(EnvironmentStore::kKey)
                        .contains(sealed.mid(sealed.indexOf("bwk-secret:"), 40)));
        }

        QFile f(ws->prefs->textPath(EnvironmentStore::kKey));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Valid JSON with a number where a name must be text, so the failure comes from reading
        // the fields and can name the place, globals[0].name.
        f.write(R"({"globals": [{"name": 3}]})");
        f.close();
        auto p = make();
        // Taking the warnings also clears them, which the last line of this test relies on.
        const QStringList warnings = p->takeLoadWarnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(u"Environments could not be read (globals[0].name"_s),
                 qPrintable(warnings.first()));
        QCOMPARE(p->keptCopies().size(), 1);
        QFile copy(p->keptCopies().first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy must hold the unreadable text byte for byte, so that nothing is lost when the
        // now empty set is saved.
        QCOMPARE(copy.readAll(), QByteArray(R"({"globals": [{"name": 3}]})"));
        QVERIFY(p->environments().set().globals.isEmpty());
        QVERIFY(p->takeLoadWarnings().isEmpty());
    }

    // A request stored by an older version (ten keys) reads with no token or key; one
    // with neither writes only the keys that differ from their defaults (url, auth type).
    void olderRequestForm() {
        const auto old = nlohmann::ordered_json::parse(
            R"({"name":null,"url":"u","method":"GET","headers":{},"params":{},"body":null,)"
            R"("bodyContentType":"application/json","authType":"Bearer Token",)"
            R"("authUsername":null,"authPassword":null})");
        const RequestModel r = RequestModel::fromJson(old, *ws->sealer);
        QVERIFY(!r.authToken && !r.apiKeyName && !r.apiKeyValue);
        QCOMPARE(r.apiKeyIn, u"header"_s);
        // Everything but "url" and "authType" equals its default in this request, so eight of the
        // ten keys read are not written.
        QCOMPARE(r.toJson(*ws->sealer).size(), std::size_t(2));
        const RequestModel keyed = r.copyWith({.apiKeyName = u"k"_s, .apiKeyIn = u"query"_s});
        const auto j = keyed.toJson(*ws->sealer);
        // Changing two fields raises the number of keys from two to six, so four are added and not
        // just the two that were set.
        QCOMPARE(j.size(), std::size_t(6));
        QCOMPARE(RequestModel::fromJson(j, *ws->sealer), keyed);
    }
};

// Runs without a GUI, on a QCoreApplication; its event loop is what the sends, the timeouts and
// the loopback server depend on.
QTEST_GUILESS_MAIN(TestEnvironments)
#include "test_environments.moc"
