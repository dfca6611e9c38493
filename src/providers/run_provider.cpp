/*
 * Runs collections in runner tabs, with at most one run per tab id, and passes each run's signals
 * on with its tab id added. Starting a run opens the tab, remembers whether variable changes are
 * to be kept, then builds, connects and starts the run. When it finishes, kept changes are merged
 * into the environments before listeners hear of the end. A finished or stopped run stays
 * registered, so its results can be read and its failures rerun until the tab closes or another
 * run replaces it.
 */
#include "providers/run_provider.h"

#include "providers/cookie_provider.h"
#include "providers/environment_provider.h"
#include "providers/request_provider.h"
#include "runner/collection_run.h"
#include "runner/run_plan.h"

RunProvider::RunProvider(RequestProvider& requests, QObject* parent)
    : QObject(parent), _requests(requests) {
    // The run is disconnected before it is stopped, so that nothing stop() emits reaches the
    // handlers below for a tab that is gone.
    connect(&_requests, &RequestProvider::tabClosed, this, [this](const QString& tabId) {
        _keep.remove(tabId);
        CollectionRun* run = _runs.take(tabId);
        if (!run) return;
        run->disconnect(this);
        run->stop();
        run->deleteLater();
    });
}

RunProvider::~RunProvider() = default;

QString RunProvider::startRun(RunPlan plan, RunOptions options, Keep keep) {
    const QString tabId = _requests.addRunnerTab(plan.name);
    // Without an entry here the run's variable changes are dropped at the end. The entry belongs
    // to the tab, not the run, so a rerun in the same tab follows the same choice.
    if (keep.variables) _keep.insert(tabId, keep);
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
    // Registered before any signal goes out, so that a listener of runStarted already finds the
    // run by its tab id.
    _runs.insert(tabId, run);
    connect(run, &CollectionRun::exchangeStarted, this, [this, tabId](int iteration, int item) {
        Q_EMIT exchangeStarted(tabId, iteration, item);
    });
    connect(run, &CollectionRun::exchangeFinished, this,
            [this, tabId](int index) { Q_EMIT exchangeFinished(tabId, index); });
    connect(run, &CollectionRun::finished, this, [this, tabId, run] {
        _requests.setRunnerRunning(tabId, false);
        _keepVariables(tabId, *run);
        // The jar the views show is read again once, not after each of a thousand answers.
        for (const RunExchange& e : run->result().exchanges) {
            if (e.outcome == RunExchange::Outcome::answered) {
                _requests.cookieJar().exchangeSetCookies();
                break;
            }
        }
        Q_EMIT runFinished(tabId);
    });
    // The busy mark and runStarted come before start(), so that even a run that ends at once is
    // announced in order and leaves the tab idle.
    _requests.setRunnerRunning(tabId, true);
    Q_EMIT runStarted(tabId);
    run->start();
}

// Replays the difference between before and after onto current, so edits made elsewhere during the
// run survive. With before a=1, b=1, after a=2, b=1 and current a=1, b=7, the result is a=2, b=7:
// only a differs between before and after.
QList<Variable> RunProvider::withChanges(QList<Variable> current, const QList<Variable>& before,
                                         const QList<Variable>& after) {
    const auto find = [](const QList<Variable>& list, const QString& name) -> const Variable* {
        for (const Variable& v : list)
            if (v.name == name) return &v;
        return nullptr;
    };
    for (const Variable& v : after) {
        const Variable* was = find(before, v.name);
        if (was && was->value == v.value && was->enabled == v.enabled) continue;
        bool found = false;
        for (Variable& c : current) {
            if (c.name != v.name) continue;
            // A secret stays one, whatever the script did.
            c.value = v.value;
            c.enabled = v.enabled;
            c.lockedValue.reset();
            found = true;
            break;
        }
        if (!found) current.append(v);
    }
    // A name the run removed is removed from current too, even if its value was edited meanwhile.
    for (const Variable& v : before) {
        if (find(after, v.name)) continue;
        current.removeIf([&](const Variable& c) { return c.name == v.name; });
    }
    return current;
}

void RunProvider::_keepVariables(const QString& tabId, const CollectionRun& run) {
    const auto keep = _keep.constFind(tabId);
    if (keep == _keep.cend()) return;
    EnvironmentProvider& environments = _requests.environments();
    const RunResult& result = run.result();
    const RunOptions& options = run.options();
    const QList<Variable> globals =
        withChanges(environments.set().globals, options.globals, result.globals);
    if (globals != environments.set().globals) environments.setVariables(std::nullopt, globals);
    if (keep->environmentId) {
        // The environment is looked up again by id, as it may have been deleted during the run;
        // its changes are then dropped.
        if (const Environment* env = environments.set().find(*keep->environmentId)) {
            const QList<Variable> variables =
                withChanges(env->variables, options.environment, result.environment);
            if (variables != env->variables)
                environments.setVariables(*keep->environmentId, variables);
        }
    }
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

// An item that failed in several iterations appears once.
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
    // Plan and options are copied out first, because _start retires the run they come from.
    RunPlan plan = run_plan::only(r->plan(), failed);
    RunOptions options = r->options();
    _start(tabId, std::move(plan), std::move(options));
}
