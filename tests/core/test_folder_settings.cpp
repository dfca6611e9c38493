/*
 * Checks how settings of the workspace root and of nested folders are merged into a request, first
 * by calling folder_chain on plain values, then by sending through a RequestProvider that stores
 * and reloads them. Folders are passed as a flat list, outermost first, and this order decides
 * both when scripts run and whose value wins. The merge tests need neither disk nor network. The
 * storage tests each use a temporary directory, with the sealer under "data" and the preferences,
 * where needed, under "config".
 */
#include "models/json_read_error.h"
#include "models/request_auth.h"
#include "providers/environment_provider.h"
#include "providers/request_provider.h"
#include "scripting/folder_chain.h"
#include "scripting/script_runner.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "services/saved_tree_reader.h"
#include "services/workspace_store.h"
#include "support/loopback_server.h"

#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Builds a folder item. The merge tests put such folders side by side in a list to stand for a
// path, so they leave the children empty; only the storage test builds a real tree.
SidebarItem folder(const QString& id, const QString& name, FolderSettings settings,
                   QList<SidebarItem> children = {}) {
    return SidebarItem{.id = id,
                       .name = name,
                       .type = SidebarItemType::folder,
                       .children = std::move(children),
                       .settings = std::move(settings)};
}

// A folder's auth is held in a RequestModel like a request's own, so one helper serves both; only
// the auth fields are filled.
RequestModel bearer(const QString& token) {
    return RequestModel{.authType = u"Bearer Token"_s, .authToken = token};
}

// Reduces scripts to their labels, which name the level each came from, so that the order can be
// compared in one go.
QStringList labels(const QList<ScriptSource>& scripts) {
    QStringList out;
    for (const ScriptSource& s : scripts) out.append(s.label);
    return out;
}

}  // namespace

// What folders and the workspace root give the requests below them: the order of their
// scripts, inherited headers and auth, collection variables, their stored form, and a
// whole send through the real worker that stores what its scripts set.
class TestFolderSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. Scripts are executed by a separate worker program whose
    // path is fixed at build time, and it must be known before the provider test sends anything.
    void initTestCase() {
        ScriptRunner::setDefaultWorkerPath(QStringLiteral(BRINDLEWICK_SCRIPT_WORKER));
    }

    // Each level that has a script adds one entry to the list, and a script of nothing but white
    // space counts as none.
    void scriptsRunRootThenFoldersOutsideInThenRequest() {
        const FolderSettings root{.preRequestScript = u"r1"_s, .testScript = u"r2"_s};
        // Each folder has just one real script, a different one in each, so both lists must skip a
        // level.
        const QList<SidebarItem> folders{
            folder(u"a"_s, u"Users"_s, {.preRequestScript = u"a1"_s}),
            folder(u"b"_s, u"Admins"_s, {.preRequestScript = u"  \n"_s, .testScript = u"b2"_s})};
        const RequestModel request{
            .url = u"u"_s, .preRequestScript = u"q1"_s, .testScript = u"q2"_s};
        // Before the request this gives r1, a1, q1, and after the response r2, b2, q2. The second
        // list is not reversed: the workspace comes first there as well.
        const folder_chain::Applied a = folder_chain::apply(root, folders, request);
        QCOMPARE(labels(a.beforeScripts),
                 QStringList({u"Before Request (workspace)"_s, u"Before Request (folder Users)"_s,
                              u"Before Request"_s}));
        QCOMPARE(labels(a.afterScripts),
                 QStringList({u"After Response (workspace)"_s, u"After Response (folder Admins)"_s,
                              u"After Response"_s}));
        QCOMPARE(a.afterScripts.at(1).source, u"b2"_s);
        // The path names both folders, whether or not they added a script to a given list.
        QCOMPARE(a.folderPath, QStringList({u"Users"_s, u"Admins"_s}));
        // No scripts anywhere: nothing to run (so no worker starts).
        const folder_chain::Applied none = folder_chain::apply({}, {}, RequestModel{.url = u"u"_s});
        QVERIFY(none.beforeScripts.isEmpty() && none.afterScripts.isEmpty());
    }

    // Merges headers and variables over three levels, with names that differ only in case and with
    // rows switched off at each kind of level.
    void inheritedHeadersAndVariables() {
        // The variable "off" is disabled and must not show up in the result at all.
        const FolderSettings root{
            .headers = {{u"X-Root"_s, u"r"_s}, {u"X-Level"_s, u"root"_s}},
            .variables = {Variable{.name = u"host"_s, .value = u"root"_s},
                          Variable{.name = u"off"_s, .value = u"x"_s, .enabled = false}}};
        // A header that is switched off stays in the headers and is also named in disabledHeaders,
        // so X-Off appears twice here. "x-level" is spelled differently from the root's header on
        // purpose.
        const QList<SidebarItem> folders{
            folder(u"a"_s, u"A"_s,
                   {.headers = {{u"x-level"_s, u"a"_s}, {u"X-Off"_s, u"1"_s}},
                    .disabledHeaders = {u"X-Off"_s},
                    .variables = {Variable{.name = u"host"_s, .value = u"a"_s}}})};
        RequestModel request{.url = u"u"_s};
        // "X-ROOT" matches the root's "X-Root" without regard to case, so only the request's
        // spelling and value remain.
        request.headers = {{u"X-Own"_s, u"1"_s}, {u"X-ROOT"_s, u"mine"_s}};
        const folder_chain::Applied a = folder_chain::apply(root, folders, request);
        // The nearest folder's value wins over the root's, the request's own over both
        // (names without case); a header switched off in the folder is not sent.
        QCOMPARE(
            a.request.sentHeaders(),
            OrderedMap({{u"X-Level"_s, u"a"_s}, {u"X-Own"_s, u"1"_s}, {u"X-ROOT"_s, u"mine"_s}}));
        // "host" is defined twice and the folder's "a" replaces the root's value.
        QCOMPARE(a.collectionVariables, (QHash<QString, QString>{{u"host"_s, u"a"_s}}));
        // A request row switched off still keeps the folder's header of its name out: the
        // user switched that header off.
        RequestModel quiet = request;
        // This request has no X-ROOT of its own, so the root's X-Root is sent again. X-Level is
        // missing entirely: neither "mine" nor the folder's "a" goes out.
        quiet.headers = {{u"X-Own"_s, u"1"_s}, {u"X-Level"_s, u"mine"_s}};
        quiet.disabledHeaders = {u"X-Level"_s};
        QCOMPARE(folder_chain::apply(root, folders, quiet).request.sentHeaders(),
                 OrderedMap({{u"X-Root"_s, u"r"_s}, {u"X-Own"_s, u"1"_s}}));
    }

    // Each row gives the auth at the root, an outer folder, an inner folder and the request, then
    // the type and token that must be sent.
    void inheritFromParent_data() {
        QTest::addColumn<QString>("rootToken");  // empty: the root has no auth
        // Empty means the outer folder has no auth of its own and passes the question up.
        QTest::addColumn<QString>("outerToken");
        QTest::addColumn<QString>("innerAuth");  // "inherit", "none" or a token
        // Either "inherit" or the token of the request's own auth.
        QTest::addColumn<QString>("requestAuth");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("token");
        QTest::newRow("nearest folder")
            << u"r"_s << u"o"_s << u"i"_s << u"inherit"_s << u"Bearer Token"_s << u"i"_s;
        // The inner folder has nothing to say, so the search goes one level up and stops at "o"
        // without reaching the root's "r".
        QTest::newRow("inheriting folder passes up")
            << u"r"_s << u"o"_s << u"inherit"_s << u"inherit"_s << u"Bearer Token"_s << u"o"_s;
        QTest::newRow("root") << u"r"_s << u""_s << u"inherit"_s << u"inherit"_s
                              << u"Bearer Token"_s << u"r"_s;
        // With no auth at any level the result is plain "No Auth"; the inherit marker itself must
        // not remain in the request that is sent.
        QTest::newRow("nothing above")
            << u""_s << u""_s << u"inherit"_s << u"inherit"_s << u"No Auth"_s << u""_s;
        // A folder that chooses no auth ends the search. The tokens "r" and "o" above it must not
        // be used.
        QTest::newRow("folder says no auth")
            << u"r"_s << u"o"_s << u"none"_s << u"inherit"_s << u"No Auth"_s << u""_s;
        QTest::newRow("request's own auth")
            << u"r"_s << u"o"_s << u"i"_s << u"own"_s << u"Bearer Token"_s << u"own"_s;
    }

    void inheritFromParent() {
        QFETCH(QString, rootToken);
        QFETCH(QString, outerToken);
        QFETCH(QString, innerAuth);
        QFETCH(QString, requestAuth);
        QFETCH(QString, type);
        QFETCH(QString, token);
        // A FolderSettings whose auth is left untouched inherits, so the settings below are
        // changed only where the row asks for something else.
        FolderSettings root;
        if (!rootToken.isEmpty()) root.auth = bearer(rootToken);
        FolderSettings outer;
        if (!outerToken.isEmpty()) outer.auth = bearer(outerToken);
        FolderSettings inner;
        // A default RequestModel means "No Auth" as an explicit choice, which is different from
        // the untouched auth of new folder settings.
        if (innerAuth == u"none")
            inner.auth = RequestModel{};
        else if (innerAuth != u"inherit")
            inner.auth = bearer(innerAuth);
        RequestModel request{.url = u"u"_s, .authType = request_auth::kInherit};
        if (requestAuth != u"inherit")
            request = request_auth::withAuthOf(request, bearer(requestAuth));
        // The outer folder has to come first in the list; swapped, the row "nearest folder" would
        // give "o" and not "i".
        const RequestModel sent =
            folder_chain::apply(
                root, {folder(u"o"_s, u"O"_s, outer), folder(u"i"_s, u"I"_s, inner)}, request)
                .request;
        QCOMPARE(sent.authType, type);
        // The token is optional, and a missing one is compared as the empty string that the rows
        // without auth expect.
        QCOMPARE(sent.authToken.value_or(QString()), token);
    }

    // Covers the way back: which level stores a variable that a script has set, and how that
    // level's list changes. An owner is given as a folder id, with the empty string for the
    // workspace root.
    void collectionVariableOwners() {
        const FolderSettings root{.variables = {Variable{.name = u"r"_s, .value = u"1"_s}}};
        // "t" is defined in both folders so that the nearer one can be seen to win.
        const QList<SidebarItem> folders{
            folder(u"top"_s, u"Top"_s, {.variables = {Variable{.name = u"t"_s}}}),
            folder(u"in"_s, u"In"_s,
                   {.variables = {Variable{.name = u"t"_s}, Variable{.name = u"i"_s}}})};
        const auto owners = folder_chain::owners(root, folders, {u"t"_s, u"i"_s, u"r"_s, u"new"_s});
        QCOMPARE(owners.value(u"t"_s), u"in"_s);     // the nearest that defines it
        QCOMPARE(owners.value(u"r"_s), QString());   // the root's
        QCOMPARE(owners.value(u"new"_s), u"top"_s);  // a new one goes to the collection
        // Without folders the root takes new names. The fallback "?" tells an owner that is the
        // root, an empty id, from a name that is missing in the answer.
        QCOMPARE(folder_chain::owners(root, {}, {u"new"_s}).value(u"new"_s, u"?"_s), QString());
        // A secret set by a script stays secret; a switched-off one set by a script is on.
        const QList<Variable> changed = folder_chain::applied(
            {Variable{.name = u"s"_s, .value = u"old"_s, .secret = true, .enabled = false},
             Variable{.name = u"gone"_s}},
            {{u"s"_s, u"new"_s}, {u"added"_s, u"2"_s}}, {u"gone"_s});
        // Three things happen to the list: "s" gets its new value in place, "gone" is removed, and
        // "added" goes to the end. Two variables are left.
        QCOMPARE(changed.size(), 2);
        QVERIFY(changed.at(0).secret);
        QVERIFY(changed.at(0).enabled);
        QCOMPARE(changed.at(0).value, u"new"_s);
        QCOMPARE(changed.at(1).name, u"added"_s);
    }

    // Settings are stored as keys of the folder's form, only when set, secrets sealed;
    // both readers give them back.
    void storedForm() {
        QTemporaryDir dir;
        PasswordProtector sealer(dir.path() + u"/data"_s);
        // The header is also listed as disabled, so that the stored form has to carry the list of
        // switched-off headers too.
        FolderSettings s{
            .headers = {{u"X-A"_s, u"1"_s}},
            .disabledHeaders = {u"X-A"_s},
            .auth = RequestModel{.authType = u"Basic Auth"_s,
                                 .authUsername = u"me"_s,
                                 .authPassword = u"hunter2"_s},
            .preRequestScript = u"pm.variables.set('a', 1)"_s,
            .testScript = u"pm.test('t', () => {})"_s,
            .variables = {Variable{.name = u"k"_s, .value = u"top secret"_s, .secret = true}}};
        // The folder with settings holds an empty folder and a request, which serve below to show
        // that items without settings write no extra keys.
        const QList<SidebarItem> tree{folder(
            u"f"_s, u"F"_s, s,
            {folder(u"g"_s, u"G"_s, {}),
             SidebarItem{.id = u"r"_s, .name = u"R"_s, .request = RequestModel{.url = u"u"_s}}})};
        const QByteArray text = WorkspaceStore::encodeSavedItems(tree, sealer);
        // The password and the secret variable are the two values that must be sealed. Neither may
        // be found as plain text anywhere in the output.
        QVERIFY(!text.contains("hunter2"));
        QVERIFY(!text.contains("top secret"));
        // Parsed without the program's own readers, so the checks below see the keys as they are
        // in the file.
        const auto doc = nlohmann::ordered_json::parse(text.constBegin(), text.constEnd());
        QVERIFY(doc[0].contains("auth") && doc[0].contains("variables"));
        // In memory the auth is a whole RequestModel, but a folder has no address, so the
        // request's other keys must not leak into its stored form.
        QVERIFY(!doc[0]["auth"].contains("url"));
        // An empty folder and a request write none of the keys: older readers see the old form.
        for (const auto& plain : {doc[0]["children"][0], doc[0]["children"][1]})
            for (const char* key : FolderSettings::kKeys) QVERIFY2(!plain.contains(key), key);
        // The fast reader returns an optional, so that it gave a result at all is checked before
        // the tree is compared. Equality with the original also proves that the secrets were
        // unsealed again.
        const std::optional<QList<SidebarItem>> fast = readSavedTreeFast(text, sealer);
        QVERIFY(fast);
        QCOMPARE(*fast, tree);
        // The general reader takes one item at a time and must agree with the fast one.
        QCOMPARE(SidebarItem::fromJson(doc[0], sealer), tree.first());
        // A folder "auth" that is not an object names where it is.
        QVERIFY_THROWS_EXCEPTION(
            JsonReadError,
            SidebarItem::fromJson(
                nlohmann::ordered_json::parse(R"({"id":"f","name":"F","auth":1})"), sealer));
    }

    // A saved request in a folder: the root's and the folder's scripts run around its own in
    // order, their headers and the folder's auth go on the wire, and the collection variable
    // a script sets is kept in the folder across a restart.
    void sendThroughFolders() {
        QTemporaryDir dir;
        PasswordProtector sealer(dir.path() + u"/data"_s);
        // The provider refers to the preferences, so these are created first and must outlive it.
        // Both are held by pointer, which lets the test drop the provider and build a new one as a
        // restart would.
        auto prefs = std::make_unique<PreferencesStore>(dir.path() + u"/config"_s);
        LoopbackServer server;
        server.route("/item",
                     [](const RecordedRequest&) { return Reply::json(200, "{\"id\":7}"); });
        auto provider = std::make_unique<RequestProvider>(*prefs, sealer);
        // An empty id addresses the workspace root. Its variable "base" holds the address of the
        // server, whose port is known only at run time.
        provider->updateFolderSettings(
            QString(), {.headers = {{u"X-Root"_s, u"r"_s}},
                        .preRequestScript = u"console.log('root before')"_s,
                        .testScript = u"console.log('root after')"_s,
                        .variables = {Variable{.name = u"base"_s, .value = server.url("")}}});
        provider->addFolder(u"Users"_s);
        const QString folderId = provider->savedItems().last().id;
        // The script that runs before the request sets "path", which the address below needs, and
        // the one after the response sets "lastId", which the request's own test reads. Neither
        // name is defined in any settings yet.
        provider->updateFolderSettings(
            folderId,
            {.headers = {{u"X-Folder"_s, u"f"_s}},
             .auth = bearer(u"folder-token"_s),
             .preRequestScript =
                 u"console.log('folder before'); pm.collectionVariables.set('path', 'item')"_s,
             .testScript =
                 u"pm.test('folder sees the answer', () => pm.response.to.have.status(200));\n"
                 "pm.collectionVariables.set('lastId', String(pm.response.json().id));"_s});
        // Can be resolved only after the scripts before the request have run: "base" comes from
        // the root and "path" from the folder's script. Together they give the server's /item.
        provider->updateUrl(u"{{base}}/{{path}}"_s);
        provider->updateAuthType(request_auth::kInherit);
        provider->updatePreRequestScript(u"console.log('request before')"_s);
        // The folder's script has run by then, so "lastId" is there; it is the text '7' because
        // that script converts the number with String().
        provider->updateTestScript(
            u"console.log('request after');\n"
            "pm.test('sees the folder variable', () => pm.expect(pm.collectionVariables.get('lastId')).to.equal('7'));"_s);
        // Saving comes before sending, since this is the step that places the request below the
        // folder and so gives it the folder's settings.
        provider->saveRequest(u"Get item"_s, folderId);
        provider->sendRequest();
        // The send is asynchronous. The report has to exist and to have stopped running, or the
        // checks below would see only part of the console and the tests.
        QTRY_VERIFY_WITH_TIMEOUT(
            provider->activeTab().scriptReport && !provider->activeTab().scriptReport->running,
            20000);
        const ScriptReport report = *provider->activeTab().scriptReport;
        QStringList console;
        for (const ScriptConsoleEntry& c : report.console) console.append(c.text);
        // The folder's script after the response logs nothing, so five lines stand for six
        // scripts.
        QCOMPARE(console, QStringList({u"root before"_s, u"folder before"_s, u"request before"_s,
                                       u"root after"_s, u"request after"_s}));
        // Tests are reported in the order the scripts ran: the folder's first, then the request's.
        QCOMPARE(report.tests.size(), 2);
        QVERIFY2(report.tests.at(0).passed && report.tests.at(1).passed,
                 qPrintable(report.tests.at(1).message));
        QCOMPARE(report.errors.size(), 0);
        const RecordedRequest sent = server.lastRequest();
        QCOMPARE(sent.path(), QByteArray("/item"));
        // The request itself only says inherit, so this token can have come from nowhere but the
        // folder.
        QCOMPARE(sent.header("authorization"), std::optional<QByteArray>("Bearer folder-token"));
        QCOMPARE(sent.header("x-root"), std::optional<QByteArray>("r"));
        QCOMPARE(sent.header("x-folder"), std::optional<QByteArray>("f"));
        // The tab keeps what the user typed.
        QCOMPARE(provider->request().authType, request_auth::kInherit);
        QVERIFY(provider->request().headers.isEmpty());

        // The order matters: the provider hands over what it still has to store, then goes away,
        // then the preferences finish writing. Only after that does the new provider find
        // everything on disk.
        provider->waitForStores();
        provider.reset();
        prefs->waitForWrites();
        provider = std::make_unique<RequestProvider>(*prefs, sealer);
        // A warning would mean that something written by the first provider could not be read by
        // the second.
        QVERIFY(provider->takeLoadWarnings().isEmpty());
        const SidebarItem* stored = saved_tree::find(provider->savedItems(), folderId);
        QVERIFY(stored);
        // Collected by name because the order in which scripts added the variables does not matter
        // here. Both were new names, which go to the outermost folder of the path, here Users.
        QHash<QString, QString> vars;
        for (const Variable& v : stored->settings->variables) vars.insert(v.name, v.value);
        QCOMPARE(vars, (QHash<QString, QString>{{u"path"_s, u"item"_s}, {u"lastId"_s, u"7"_s}}));
        QCOMPARE(stored->settings->auth.authToken, std::optional<QString>(u"folder-token"_s));
        QCOMPARE(provider->rootSettings().headers, OrderedMap({{u"X-Root"_s, u"r"_s}}));
        // The root still has only "base"; nothing the scripts set was stored there.
        QCOMPARE(provider->rootSettings().variables.size(), 1);
    }

    // Starts a provider on workspace settings that are valid JSON but have a wrong type inside.
    void unreadableWorkspaceSettingsAreKeptAside() {
        QTemporaryDir dir;
        PasswordProtector sealer(dir.path() + u"/data"_s);
        {
            // This store lives only in its own block, so the bad text is written and the store
            // closed before a second one opens the same directory.
            PreferencesStore prefs(dir.path() + u"/config"_s);
            // Written as raw text under the provider's own key, because the normal way through the
            // settings could not produce a header whose value is a number.
            prefs.writeText(RequestProvider::kWorkspaceSettingsKey,
                            [] { return QByteArray(R"({"headers":{"X":1}})"); });
            prefs.waitForWrites();
        }
        PreferencesStore prefs(dir.path() + u"/config"_s);
        RequestProvider provider(prefs, sealer);
        // Exactly one warning, and it names the place inside the settings, "headers.X", not just
        // the whole file.
        const QStringList warnings = provider.takeLoadWarnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(
            warnings.first().startsWith(u"The workspace settings could not be read (headers.X"_s),
            qPrintable(warnings.first()));
        // After the failed read the root has empty settings and not a part of what was stored, and
        // the provider can still be used.
        QVERIFY(provider.rootSettings().isEmpty());
    }
};

// The provider and its stores need an event loop for their asynchronous work but no windows, so a
// main without a GUI is enough.
QTEST_GUILESS_MAIN(TestFolderSettings)
#include "test_folder_settings.moc"
