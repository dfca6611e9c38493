#include "providers/run_provider.h"

#include "providers/cookie_provider.h"
#include "providers/request_provider.h"
#include "runner/collection_run.h"
#include "runner/run_plan.h"

RunProvider::RunProvider(RequestProvider& requests, QObject* parent)
    : QObject(parent), _requests(requests) {
    connect(&_requests, &RequestProvider::tabClosed, this, [this](const QString& tabId) {
        CollectionRun* run = _runs.take(tabId);
        if (!run) return;
        run->disconnect(this);
        run->stop();
        run->deleteLater();
    });
}

RunProvider::~RunProvider() = default;

QString RunProvider::startRun(RunPlan plan, RunOptions options) {
    const QString tabId = _requests.addRunnerTab(plan.name);
    _start(tabId, std::move(plan), std::move(options));
    return tabId;
}

void RunProvider::_start(const QString& tabId, RunPlan plan, RunOptions options) {
    if (CollectionRun* old = _runs.take(tabId)) {
        old->disconnect(this);
        old->stop();
        old->deleteLater();
    }
    bool scripts = false;
    for (const RunItem& item : std::as_const(plan.items))
        scripts = scripts || !item.beforeScripts.isEmpty() || !item.afterScripts.isEmpty();
    // The stored cookies go to the engine before the first exchange, as for a send.
    _requests.cookieJar().ensureLoaded();
    auto* run =
        new CollectionRun(std::move(plan), std::move(options), _requests.httpService(), this);
    // A run without scripts starts no worker; one with scripts shares the window's.
    if (scripts) run->setScriptRunner(&_requests.scriptWorker());
    _runs.insert(tabId, run);
    connect(run, &CollectionRun::exchangeStarted, this, [this, tabId](int iteration, int item) {
        Q_EMIT exchangeStarted(tabId, iteration, item);
    });
    connect(run, &CollectionRun::exchangeFinished, this,
            [this, tabId](int index) { Q_EMIT exchangeFinished(tabId, index); });
    connect(run, &CollectionRun::finished, this, [this, tabId, run] {
        _requests.setRunnerRunning(tabId, false);
        // The jar the views show is read again once, not after each of a thousand answers.
        for (const RunExchange& e : run->result().exchanges) {
            if (e.outcome == RunExchange::Outcome::answered) {
                _requests.cookieJar().exchangeSetCookies();
                break;
            }
        }
        Q_EMIT runFinished(tabId);
    });
    _requests.setRunnerRunning(tabId, true);
    Q_EMIT runStarted(tabId);
    run->start();
}

void RunProvider::stop(const QString& tabId) {
    if (CollectionRun* run = _runs.value(tabId)) run->stop();
}

const CollectionRun* RunProvider::run(const QString& tabId) const {
    return _runs.value(tabId);
}

bool RunProvider::isRunning(const QString& tabId) const {
    const CollectionRun* r = run(tabId);
    return r && r->isRunning();
}

QSet<QString> RunProvider::failedItems(const QString& tabId) const {
    QSet<QString> out;
    if (const CollectionRun* r = run(tabId)) {
        for (const RunExchange& e : r->result().exchanges)
            if (e.hasFailure()) out.insert(e.itemId);
    }
    return out;
}

void RunProvider::runFailedAgain(const QString& tabId) {
    const CollectionRun* r = run(tabId);
    if (!r || r->isRunning()) return;
    const QSet<QString> failed = failedItems(tabId);
    if (failed.isEmpty()) return;
    RunPlan plan = run_plan::only(r->plan(), failed);
    RunOptions options = r->options();
    _start(tabId, std::move(plan), std::move(options));
}
