// Many tabs sending at once to a slow loopback endpoint while tabs are cancelled, closed
// and sent again at random (seeded, bounded). Afterwards every answer must sit in the tab
// that sent it (or nowhere, for a closed tab), each tab must show its newest send, the
// history must hold one entry per finished send (up to its bound), the stored history
// must equal the one in memory, and no client may be left registered.
//
//   load_test [--tabs N] [--actions A] [--rounds R] [--seed S]
//
// Built like every test (under ASan and UBSan in the test build); prints its figures.
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "state_digest.h"
#include "support/loopback_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <cstdio>
#include <random>

using namespace Qt::StringLiterals;

namespace {

struct Options {
    int tabs = 100;
    int actions = 400;
    int rounds = 1;
    quint64 seed = 7;
};

// One entry for each send, kept for the whole round even after its tab closes, because the send is
// still expected to finish and reach the history.
struct Send {
    QString tabId;
    bool cancelled = false;  // cancelled while it was running
    bool tabClosed = false;
};

// One object shared by all rounds, so its counts are running totals; code that needs the figure
// for a single round has to subtract what was there before.
struct Figures {
    int sends = 0;
    int cancels = 0;
    int closes = 0;
    int finished = 0;
    int answersChecked = 0;
    int historyEntries = 0;
    QStringList faults;
};

// "tab=<id>&send=<n>" as echoed by the server, from a response body or a request URL.
std::pair<QString, int> markerOf(const QString& text) {
    // A response body and a history URL both look like "/slow?tab=a&send=5&delay=100", so the
    // query starts after the first question mark. Text without one is parsed whole. A missing or
    // non-numeric send number gives -1, which no real send uses, since numbering starts at 1.
    const qsizetype q = text.indexOf(u'?');
    const QUrlQuery query(q < 0 ? text : text.mid(q + 1));
    bool ok = false;
    const int send = query.queryItemValue(u"send"_s).toInt(&ok);
    return {query.queryItemValue(u"tab"_s), ok ? send : -1};
}

class Round final {
public:
    Round(const Options& o, quint64 seed, Figures& f) : _o(o), _rng(seed), _f(f) {
        _prefs = std::make_unique<PreferencesStore>(_dir.filePath(u"config"_s));
        _provider = std::make_unique<RequestProvider>(*_prefs, _sealer);
        // Echoes the request target, after the delay the target asks for.
        _server.route("/slow", [](const RecordedRequest& r) {
            const int delay =
                QUrlQuery(QString::fromLatin1(r.query())).queryItemValue(u"delay"_s).toInt();
            Reply reply = Reply::text(200, r.target);
            reply.delayMs = delay;
            return reply;
        });
        // Every finished send puts one entry at the front of the history.
        QObject::connect(_provider.get(), &RequestProvider::changed, _provider.get(), [this] {
            const auto& history = _provider->history();
            // The signal also fires for changes that add no history, so an unchanged front entry
            // is skipped. Only the front entry is looked at: two entries added before one signal
            // would count as one.
            if (history.isEmpty() || history.first().id == _newestEntry) return;
            _newestEntry = history.first().id;
            const HistoryItem& entry = history.first();
            const auto [tab, send] = markerOf(entry.request.url);
            ++_f.finished;
            if (send < 0 || !_sends.contains(send)) {
                fault(u"a history entry for no known send: "_s + entry.request.url);
            } else if (_finished.contains(send)) {
                fault(u"send "_s + QString::number(send) + u" recorded twice"_s);
            } else {
                _finished.insert(send);
                const int status = entry.responseStatus.value_or(-1);
                // Status 0 passes only for a send marked cancelled, while 200 passes for any. A
                // send whose tab was closed, or which was followed by a newer one in the same tab,
                // therefore still has to end with 200.
                if (status != 200 && !(status == 0 && _sends.value(send).cancelled))
                    fault(u"send "_s + QString::number(send) + u" recorded with status "_s +
                          QString::number(status));
            }
        });
    }

    void run() {
        // The provider may already hold tabs at start, so only the difference is added; a negative
        // difference adds none.
        const int extraTabs = _o.tabs - int(_provider->tabs().size());
        for (int i = 0; i < extraTabs; ++i) _provider->addNewTab();
        // Iterates over a copy, because send() changes the provider's tabs during the loop.
        for (const RequestTab& tab : QList<RequestTab>(_provider->tabs())) send(tab.id);

        for (int a = 0; a < _o.actions; ++a) {
            const QList<RequestTab> tabs = _provider->tabs();
            const QString id = tabs.at(pick(int(tabs.size()))).id;
            // Of 100 throws, 30 cancel, 15 close, 40 send again and 15 open a tab. At one and a
            // half times the starting number (150 for 100 tabs) the last case does nothing but
            // wait.
            const int dice = pick(100);
            if (dice < 30) {
                cancel(id);
            } else if (dice < 45) {
                close(id);
            } else if (dice < 85) {
                send(id);
            } else if (tabs.size() < _o.tabs * 3 / 2) {
                // A new tab gets a send at once, because cancel() and check() rely on every open
                // tab having a newest send.
                _provider->addNewTab();
                send(_provider->activeTabId());
            }
            // Runs the event loop for 0 to 7 ms, so answers arrive between actions. As the server
            // delays each by 20 to 619 ms, many sends overlap.
            QTest::qWait(pick(8));
        }
        waitForAll();
        check();
    }

private:
    // Gives 0 to n - 1; n must be at least 1, or the distribution's range is invalid.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }
    void fault(const QString& text) { _f.faults.append(text); }

    void send(const QString& tabId) {
        const int n = ++_lastSendNumber;
        // Registered before the request goes out, so the changed handler can find the number
        // whenever the entry appears.
        _sends.insert(n, Send{tabId});
        _newestSend.insert(tabId, n);
        // updateUrl() and sendRequest() take no tab id, so the tab has to be made active first.
        _provider->setActiveTab(tabId);
        _provider->updateUrl(_server.url("/slow?tab=" + tabId.toLatin1() +
                                         "&send=" + QByteArray::number(n) +
                                         "&delay=" + QByteArray::number(20 + pick(600))));
        _provider->sendRequest();
        ++_f.sends;
    }

    void cancel(const QString& tabId) {
        _provider->setActiveTab(tabId);
        if (!_provider->isSending(tabId)) {
            _provider->cancelRequest();  // nothing running: must change nothing
            return;
        }
        _sends[_newestSend.value(tabId)].cancelled = true;
        _provider->cancelRequest();
        ++_f.cancels;
    }

    void close(const QString& tabId) {
        // The last tab stays open, so run() always has a tab to pick from.
        if (_provider->tabs().size() <= 1) return;
        _provider->closeTab(tabId);
        for (Send& s : _sends)
            if (s.tabId == tabId) s.tabClosed = true;
        // Only the tab's newest-send entry goes; its sends stay in _sends, so waitForAll() still
        // waits for them.
        _newestSend.remove(tabId);
        ++_f.closes;
    }

    void waitForAll() {
        QElapsedTimer clock;
        clock.start();
        // Compares this round's share of the running total: with 500 finished earlier and 300
        // sends now, it waits for 800. The two-minute limit turns a lost send into a fault instead
        // of a hang.
        while (_f.finished - _finishedBefore < int(_sends.size()) && clock.elapsed() < 120000)
            QTest::qWait(20);
        if (_f.finished - _finishedBefore != int(_sends.size()))
            fault(QString::number(int(_sends.size()) - (_f.finished - _finishedBefore)) +
                  u" sends never finished"_s);
    }

    void check() {
        for (const RequestTab& tab : _provider->tabs()) {
            const int newest = _newestSend.value(tab.id, -1);
            const Send s = _sends.value(newest);
            const QString where = u"tab "_s + tab.id + u": "_s;
            if (tab.isLoading) fault(where + u"still loading"_s);
            if (s.cancelled != (tab.error == u"Request cancelled by user"_s))
                fault(where + u"cancellation message does not match its newest send"_s);
            if (!tab.response) {
                fault(where + u"no response"_s);
                continue;
            }
            ++_f.answersChecked;
            if (tab.response->statusCode == 200) {
                const auto [owner, number] = markerOf(tab.response->bodyText());
                if (owner != tab.id)
                    fault(where + u"shows the answer of tab "_s + owner);
                else if (number != newest)
                    fault(where + u"shows send "_s + QString::number(number) +
                          u" instead of its newest, "_s + QString::number(newest));
            } else if (!(tab.response->statusCode == 0 && s.cancelled)) {
                fault(where + u"status "_s + QString::number(tab.response->statusCode) + u": "_s +
                      tab.response->bodyText().left(200));
            }
        }
        const qsizetype expected =
            std::min<qsizetype>(_sends.size(), RequestProvider::kHistoryLimit);
        if (_provider->history().size() != expected)
            fault(u"history holds "_s + QString::number(_provider->history().size()) +
                  u" entries, expected "_s + QString::number(expected));
        _f.historyEntries += int(_provider->history().size());
        // Every tab that ever sent, closed ones included.
        qsizetype stillSending = 0;
        QSet<QString> senders;
        for (const Send& s : std::as_const(_sends)) senders.insert(s.tabId);
        for (const QString& tabId : std::as_const(senders))
            stillSending += _provider->isSending(tabId);
        if (stillSending != 0) fault(QString::number(stillSending) + u" clients left registered"_s);

        // What a restart would find.
        _provider->waitForStores();
        RequestProvider reread(*_prefs, _sealer);
        if (robust::historyDigest(reread.history()) != robust::historyDigest(_provider->history()))
            fault(u"the stored history differs from the one in memory"_s);
    }

    const Options& _o;
    std::mt19937_64 _rng;
    Figures& _f;
    // Set when the round is built, which works because _f is declared above it; members are
    // initialised in declaration order.
    int _finishedBefore = _f.finished;
    QTemporaryDir _dir;
    // Needs _dir, so it must stay declared below it. The provider, declared later still, is
    // destroyed before the store, server, sealer and directory it works with.
    PasswordProtector _sealer{_dir.filePath(u"data"_s)};
    LoopbackServer _server;
    std::unique_ptr<PreferencesStore> _prefs;
    std::unique_ptr<RequestProvider> _provider;
    QHash<int, Send> _sends;
    QHash<QString, int> _newestSend;  // tab id -> number of its newest send
    QSet<int> _finished;
    QString _newestEntry;
    int _lastSendNumber = 0;
};

bool parse(const QStringList& args, Options* o) {
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& k = args.at(i);
        // Text that is no number becomes 0, which the final check rejects for tabs and rounds but
        // accepts for actions. The seed is parsed again below, as it may exceed an int.
        const int v = args.at(i + 1).toInt();
        if (k == u"--tabs")
            o->tabs = v;
        else if (k == u"--actions")
            o->actions = v;
        else if (k == u"--rounds")
            o->rounds = v;
        else if (k == u"--seed")
            o->seed = args.at(i + 1).toULongLong();
        else
            return false;
    }
    // The program name plus whole pairs makes an odd count. "--tabs 20 --rounds" gives four
    // arguments, so the flag without a value is refused.
    return args.size() % 2 == 1 && o->tabs > 0 && o->actions >= 0 && o->rounds > 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments(), &o)) {
        std::fputs("usage: load_test [--tabs N] [--actions A] [--rounds R] [--seed S]\n", stderr);
        return 2;
    }
    Figures f;
    QElapsedTimer clock;
    clock.start();
    for (int r = 0; r < o.rounds; ++r) {
        // Each round has its own seed: 7 with three rounds uses 7, 8 and 9. Running one round with
        // seed 9 repeats the third round's random sequence, though not its timing.
        Round round(o, o.seed + quint64(r), f);
        round.run();
    }
    std::printf(
        "load on the exchange path\n"
        "  rounds: %d, tabs at start: %d, random actions per round: %d\n"
        "  sends: %d, cancels of a running send: %d, tabs closed: %d\n"
        "  sends finished: %d\n"
        "  tab results checked: %d\n"
        "  history entries at the end (all rounds): %d\n"
        "  faults: %lld\n"
        "  time: %lld s\n",
        o.rounds, o.tabs, o.actions, f.sends, f.cancels, f.closes, f.finished, f.answersChecked,
        f.historyEntries, qint64(f.faults.size()), clock.elapsed() / 1000);
    for (const QString& fault : std::as_const(f.faults))
        std::printf("  FAULT %s\n", qPrintable(fault));
    std::printf("  result: %s\n", f.faults.isEmpty() ? "PASS" : "FAIL");
    return f.faults.isEmpty() ? 0 : 1;
}
