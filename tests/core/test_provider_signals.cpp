/*
 * Pins down which signals RequestProvider emits for an operation, in which order and with which
 * fields. Recorder turns each signal it listens to into a short token, and a test compares the
 * joined tokens with an expected line, so a missing, extra or reordered signal fails. The table in
 * eachOperation_data pairs a Step with such a line; eachOperation builds the fixed workspace first
 * and attaches the Recorder afterwards, which keeps the setup out of the log. Separate tests cover
 * network sends, the history limit and edits beside a large body.
 */
#include "models/request_tab.h"
#include "models/sample_endpoints.h"
#include "models/saved_tree.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/loopback_server.h"
#include "support/workspace.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Field sets spelled the way the table reads.
QString fieldNames(TabFields fields) {
    // The order of this table, not the order in which flags were set, decides the order of names
    // in the expected lines, as in name+url+link. A flag without an entry here leaves no name: a
    // change of that field alone would read "tab@1:".
    static const std::pair<TabField, const char*> kNames[] = {
        {TabField::name, "name"},
        {TabField::url, "url"},
        {TabField::method, "method"},
        {TabField::headers, "headers"},
        {TabField::params, "params"},
        {TabField::body, "body"},
        {TabField::bodyContentType, "contentType"},
        {TabField::authType, "authType"},
        {TabField::authUsername, "username"},
        {TabField::authPassword, "password"},
        {TabField::savedItem, "link"},
        {TabField::loading, "loading"},
        {TabField::response, "response"},
        {TabField::error, "error"},
    };
    QStringList out;
    for (const auto& [flag, name] : kNames)
        if (fields.testFlag(flag)) out << QString::fromLatin1(name);
    return out.join(u'+');
}

// Writes every signal of the provider into one line, in the order they came.
class Recorder final : public QObject {
public:
    // Slots run directly inside the emit, so indexes and names are looked up in the provider's
    // state at that very moment. The provider must outlive the recorder, which keeps a reference
    // to it; the tests declare it first for that reason to hold.
    explicit Recorder(RequestProvider& p) : _p(p) {
        connect(&p, &RequestProvider::tabAdded, this,
                [this](const QString&, qsizetype i) { _log << u"added@"_s + QString::number(i); });
        // Takes the index from the signal instead of calling tabIndex, so the token does not
        // depend on the closed tab still being in the list.
        connect(&p, &RequestProvider::tabClosed, this,
                [this](const QString&, qsizetype i) { _log << u"closed@"_s + QString::number(i); });
        connect(&p, &RequestProvider::activeTabChanged, this, [this](const QString& id) {
            _log << u"active@"_s + QString::number(_p.tabIndex(id));
        });
        connect(&p, &RequestProvider::tabChanged, this, [this](const QString& id, TabFields f) {
            _log << u"tab@"_s + QString::number(_p.tabIndex(id)) + u':' + fieldNames(f);
        });
        connect(&p, &RequestProvider::savedItemAdded, this,
                [this](const QString& id) { _log << u"tree+"_s + nameOf(id); });
        connect(&p, &RequestProvider::savedItemRemoved, this,
                [this](const QString& id) { _log << u"tree-"_s + nameOf(id); });
        connect(&p, &RequestProvider::savedItemMoved, this,
                [this](const QString& id) { _log << u"tree>"_s + nameOf(id); });
        connect(&p, &RequestProvider::savedItemChanged, this,
                [this](const QString& id, SidebarItemFields f) {
                    _log << u"tree@"_s + nameOf(id) + u':' + itemFieldNames(f);
                });
        connect(&p, &RequestProvider::savedItemsReplaced, this, [this] { _log << u"tree"_s; });
        connect(&p, &RequestProvider::historyPrepended, this,
                [this](bool dropped) { _log << (dropped ? u"history+-"_s : u"history+"_s); });
        connect(&p, &RequestProvider::historyCleared, this, [this] { _log << u"history0"_s; });
        // Logged like the others, so its position is checked too: it has to come after the precise
        // signals it sums up.
        connect(&p, &RequestProvider::changed, this, [this] { _log << u"changed"_s; });
    }
    // Empties the log as it reads it, so each call returns only what came since the previous one.
    // No signals give an empty string.
    QString take() { return std::exchange(_log, {}).join(u' '); }

private:
    // The entry's name in the tree as it is now, or as it was when recording began.
    QString nameOf(const QString& id) const {
        // The current tree is asked first, so a renamed entry shows its new name. A removed one
        // falls back to _before, and an entry found in neither becomes "?".
        const SidebarItem* item = saved_tree::find(_p.savedItems(), id);
        if (!item) item = saved_tree::find(_before, id);
        return item ? item->name : u"?"_s;
    }
    static QString itemFieldNames(SidebarItemFields f) {
        QStringList out;
        if (f & SidebarItemField::name) out << u"name"_s;
        if (f & SidebarItemField::expanded) out << u"expanded"_s;
        if (f & SidebarItemField::request) out << u"request"_s;
        return out.join(u'+');
    }

    RequestProvider& _p;
    // A copy by value that later edits of the provider do not touch. It is initialised from _p and
    // therefore has to be declared after it.
    const QList<SidebarItem> _before = _p.savedItems();
    QStringList _log;
};

using Step = std::function<void(RequestProvider&)>;

}  // namespace

// For each operation: which precise signals fire, how often, with which fields, and that
// `changed` still follows every one of them.
class TestProviderSignals final : public QObject {
    Q_OBJECT

private:
    std::optional<support::Workspace> _ws;

    // Two tabs (the second active, linked to the saved entry "r1" inside folder "f"),
    // a folder "f" with "r1", an empty folder "g".
    std::unique_ptr<RequestProvider> _workspace() {
        auto p = _ws->make();
        p->addFolder(u"F"_s);
        // Read before G is added, because last() would then return G.
        const QString f = p->savedItems().last().id;
        p->addFolder(u"G"_s);
        p->addNewTab();
        p->updateUrl(u"example.org/r1"_s);
        p->saveRequest(u"R1"_s);
        // saveRequest has just linked the active tab to R1, which is what gives activeItemId a
        // value to dereference here.
        p->moveItem(*p->activeItemId(), f);
        return p;
    }
    // Searches depth first, parents before their children, and returns the first match or an empty
    // string. Entries with equal names cannot be told apart, so the workspace uses distinct ones.
    static QString idOf(const RequestProvider& p, const QString& name) {
        // A std::function held by name lets the lambda call itself, which a plain auto lambda
        // could not do by its own name.
        std::function<QString(const QList<SidebarItem>&)> walk =
            [&](const QList<SidebarItem>& items) {
                for (const SidebarItem& i : items) {
                    if (i.name == name) return i.id;
                    if (i.children)
                        if (QString found = walk(*i.children); !found.isEmpty()) return found;
                }
                return QString();
            };
        return walk(p.savedItems());
    }

private Q_SLOTS:
    // Runs after eachOperation_data and before each of its rows. No workspace exists while the
    // table is built, so the steps look up ids only when they are called.
    void init() { _ws.emplace(support::Workspace::Start::later); }
    void cleanup() { _ws.reset(); }

    void eachOperation_data() {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("expected");

        // The Step parameter converts each lambda to the exact type of the "step" column; Qt Test
        // rejects row data of another type.
        auto row = [](const char* name, Step step, const char* expected) {
            QTest::newRow(name) << step << QString::fromLatin1(expected);
        };
        // The workspace holds tabs 0 and 1, so the new one lands at index 2 and becomes active.
        row(
            "addNewTab", [](RequestProvider& p) { p.addNewTab(); }, "added@2 active@2 changed");
        row(
            "setActiveTab other", [](RequestProvider& p) { p.setActiveTab(p.tabs().at(0).id); },
            "active@0 changed");
        // Choosing the tab that is already active emits no active token, yet changed still fires.
        // An unknown id, in the next row, emits nothing at all.
        row(
            "setActiveTab same", [](RequestProvider& p) { p.setActiveTab(p.activeTabId()); },
            "changed");
        row(
            "setActiveTab unknown", [](RequestProvider& p) { p.setActiveTab(u"x"_s); }, "");
        // The closing is reported before the switch, so index 0 in the second token already refers
        // to the shortened list.
        row(
            "closeTab active", [](RequestProvider& p) { p.closeTab(p.activeTabId()); },
            "closed@1 active@0 changed");
        // The active tab slides from index 1 to 0, but it is still the same tab, so no active
        // token is expected.
        row(
            "closeTab background", [](RequestProvider& p) { p.closeTab(p.tabs().at(0).id); },
            "closed@0 changed");
        row(
            "closeTab unknown", [](RequestProvider& p) { p.closeTab(u"x"_s); }, "");
        row(
            "updateUrl", [](RequestProvider& p) { p.updateUrl(u"u"_s); }, "tab@1:url changed");
        row(
            "updateMethod", [](RequestProvider& p) { p.updateMethod(u"PUT"_s); },
            "tab@1:method changed");
        row(
            "updateHeaders",
            [](RequestProvider& p) {
                p.updateHeaders({{u"A"_s, u"1"_s}});
            },
            "tab@1:headers changed");
        row(
            "updateParams",
            [](RequestProvider& p) {
                p.updateParams({{u"q"_s, u"1"_s}});
            },
            "tab@1:params changed");
        row(
            "updateBody", [](RequestProvider& p) { p.updateBody(u"{}"_s); }, "tab@1:body changed");
        row(
            "updateBodyContentType",
            [](RequestProvider& p) { p.updateBodyContentType(u"text/plain"_s); },
            "tab@1:contentType changed");
        row(
            "updateAuthType", [](RequestProvider& p) { p.updateAuthType(u"Basic Auth"_s); },
            "tab@1:authType changed");
        row(
            "updateAuthUsername", [](RequestProvider& p) { p.updateAuthUsername(u"me"_s); },
            "tab@1:username changed");
        row(
            "updateAuthPassword", [](RequestProvider& p) { p.updateAuthPassword(u"pw"_s); },
            "tab@1:password changed");
        // The tab starts out linked to R1, and link in this set shows that loading a sample
        // changes that.
        row(
            "loadSample",
            [](RequestProvider& p) { p.loadSample(samples::request(samples::Endpoint::catFact)); },
            "tab@1:name+url+link changed");
        row(
            "loadRequest new",
            [](RequestProvider& p) {
                p.loadRequest(RequestModel{.url = u"other"_s, .method = u"DELETE"_s});
            },
            "tab@1:name+url+method changed");
        // The first two tokens come from the step's own switch to tab 0. The load then only
        // activates tab 1, which already shows that saved entry; the absence of a tab token means
        // the empty RequestModel is not written into it.
        row(
            "loadRequest already open",
            [](RequestProvider& p) {
                p.setActiveTab(p.tabs().at(0).id);
                p.loadRequest(RequestModel{}, p.tabs().at(1).savedItemId);
            },
            "active@0 changed active@1 changed");
        // Two rounds, each closed by its own changed: first the tab takes the new name and link,
        // then the entry appears in the tree.
        row(
            "saveRequest", [](RequestProvider& p) { p.saveRequest(u"Again"_s); },
            "tab@1:name+link changed tree+Again changed");
        row(
            "updateSavedRequest", [](RequestProvider& p) { p.updateSavedRequest(); },
            "tree@R1:request changed");
        // Tab 0 has no saved entry behind it, so the update is silent and only the switch of tabs
        // is logged.
        row(
            "updateSavedRequest unlinked",
            [](RequestProvider& p) {
                p.setActiveTab(p.tabs().at(0).id);
                p.updateSavedRequest();
            },
            "active@0 changed");
        row(
            "addFolder", [](RequestProvider& p) { p.addFolder(u"H"_s); }, "tree+H changed");
        // The linked tab follows the new name. Unlike saveRequest, both effects share a single
        // changed, and the tree token reads R2 because nameOf looks in the tree after the rename.
        row(
            "renameItem linked",
            [](RequestProvider& p) { p.renameItem(idOf(p, u"R1"_s), u"R2"_s); },
            "tab@1:name tree@R2:name changed");
        row(
            "renameItem folder", [](RequestProvider& p) { p.renameItem(idOf(p, u"G"_s), u"H"_s); },
            "tree@H:name changed");
        // F contains R1, yet only the copied folder itself is announced. A listener has to pick up
        // the nested entries from that one signal.
        row(
            "duplicateItem", [](RequestProvider& p) { p.duplicateItem(idOf(p, u"F"_s)); },
            "tree+F Copy changed");
        // The open tab stays and loses its link before the removal is announced.
        row(
            "deleteItem linked", [](RequestProvider& p) { p.deleteItem(idOf(p, u"R1"_s)); },
            "tab@1:link tree-R1 changed");
        row(
            "deleteItem folder", [](RequestProvider& p) { p.deleteItem(idOf(p, u"G"_s)); },
            "tree-G changed");
        row(
            "moveItem", [](RequestProvider& p) { p.moveItem(idOf(p, u"R1"_s), idOf(p, u"G"_s)); },
            "tree>R1 changed");
        // R1 is a request and also lies inside F, so F cannot go there. A refused move emits
        // nothing, not even changed.
        row(
            "moveItem refused",
            [](RequestProvider& p) { p.moveItem(idOf(p, u"F"_s), idOf(p, u"R1"_s)); }, "");
        row(
            "toggleExpansion", [](RequestProvider& p) { p.toggleExpansion(idOf(p, u"F"_s)); },
            "tree@F:expanded changed");
        row(
            "addImportedFolder",
            [](RequestProvider& p) {
                p.addImportedFolder(SidebarItem{.id = u"imp"_s,
                                                .name = u"Imported"_s,
                                                .type = SidebarItemType::folder,
                                                .children = QList<SidebarItem>()});
            },
            "tree+Imported changed");
        row(
            "addToHistory", [](RequestProvider& p) { p.addToHistory(RequestModel{}, 200); },
            "history+ changed");
        // The history is still empty in this workspace, as historyAtItsLimit also relies on, so
        // clearing signals even when there is nothing to remove.
        row(
            "clearHistory", [](RequestProvider& p) { p.clearHistory(); }, "history0 changed");
        row(
            "cancelRequest idle", [](RequestProvider& p) { p.cancelRequest(); }, "");
    }

    void eachOperation() {
        QFETCH(Step, step);
        QFETCH(QString, expected);
        auto p = _workspace();
        // Created only after _workspace has returned; otherwise the signals of the setup would
        // stand at the front of every line.
        Recorder log(*p);
        step(*p);
        QCOMPARE(log.take(), expected);
        p->waitForStores();
    }

    // A send announces loading at once, and the answer lands as one change of the sending
    // tab (wherever it stands by then) followed by the history.
    void sendAndAnswer() {
        LoopbackServer server;
        server.route("/ok", [](const RecordedRequest&) { return Reply::json(200, "{}"); });
        auto p = _workspace();
        p->updateUrl(server.url("/ok"));
        Recorder log(*p);
        p->sendRequest();
        // Read without returning to the event loop, so the loading signal has to come from within
        // sendRequest itself.
        QCOMPARE(log.take(), u"tab@1:loading changed"_s);
        // Leaves the sending tab while its request is under way. The answer must still be reported
        // for tab 1, not for the tab that is active when it lands.
        p->setActiveTab(p->tabs().at(0).id);
        QVERIFY(QTest::qWaitFor([&] { return !p->tabs().at(1).isLoading; }, 20'000));
        QCOMPARE(log.take(), u"active@0 changed tab@1:loading+response changed history+ changed"_s);

        // updateUrl and sendRequest work on the active tab, so the sending tab has to be brought
        // back first.
        p->setActiveTab(p->tabs().at(1).id);
        server.route("/slow", [](const RecordedRequest&) {
            Reply reply = Reply::json(200, "{}");
            // Five seconds keep the request in flight until cancelRequest is called just below.
            reply.delayMs = 5'000;
            return reply;
        });
        p->updateUrl(server.url("/slow"));
        p->sendRequest();
        (void)log.take();
        p->cancelRequest();
        // Cancelling reports at once, again without the event loop, and adds no history entry.
        QCOMPARE(log.take(), u"tab@1:loading+error changed"_s);
        p->waitForStores();
    }

    // The fiftieth entry and the next: the next one drops the oldest, in the same signal.
    void historyAtItsLimit() {
        auto p = _workspace();
        Recorder log(*p);
        // Starts at 1 and stops below the limit, which adds 49 entries for a limit of 50. The next
        // call then fills the last place without dropping anything.
        for (int i = 1; i < RequestProvider::kHistoryLimit; ++i)
            p->addToHistory(RequestModel{}, 200);
        (void)log.take();
        p->addToHistory(RequestModel{}, 200);
        QCOMPARE(log.take(), u"history+ changed"_s);
        // The distinct url identifies this entry in the check below that the newest comes first.
        p->addToHistory(RequestModel{.url = u"newest"_s}, 201);
        QCOMPARE(log.take(), u"history+- changed"_s);
        QCOMPARE(p->history().size(), RequestProvider::kHistoryLimit);
        QCOMPARE(p->history().first().request.url, u"newest"_s);
        p->waitForStores();
    }

    // A keystroke names its one field and compares nothing else, however large the body.
    void keystrokeWithLargeBodyNamesOnlyTheUrl() {
        auto p = _workspace();
        // Set before the spy is attached, so the body's own tabChanged is not counted.
        p->updateBody(QString(4 * 1024 * 1024, u'x'));
        QSignalSpy fields(p.get(), &RequestProvider::tabChanged);
        p->updateUrl(u"example.org/a"_s);
        QCOMPARE(fields.count(), 1);
        // at(0) is the first emission and the inner at(1) its second argument, the field set; the
        // first argument is the tab id.
        QCOMPARE(fields.at(0).at(1).value<TabFields>(), TabFields(TabField::url));
        p->waitForStores();
    }
};

QTEST_GUILESS_MAIN(TestProviderSignals)
#include "test_provider_signals.moc"
