#pragma once

#include "runner/run_records.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class CollectionRun;
class RequestProvider;

// What becomes of the variables the scripts set during a run.
struct RunKeep {
    // Put the values the run ended with into the environment (by id; none: only the
    // globals) and the globals, when the run finishes or is stopped.
    bool variables = false;
    std::optional<QString> environmentId;
};

// The collection runs of the window, one per runner tab. A run is started into a new tab
// of RequestProvider's (a runner tab) and lives as long as that tab: closing the tab stops
// it and drops its results. Each run goes through the program's own HTTP layer (its
// settings, connection reuse and cookie jar) and its script worker, on the UI thread's
// event loop, so the window never waits for it.
//
//   views ──startRun / stop / runFailedAgain──► RunProvider ──runStarted(tabId)
//                                                  │         exchangeFinished(tabId, i)
//                                                  │         runFinished(tabId) ──► views
//                                                  └─ CollectionRun (runner/), one per tab
//
// A run starts from the variables in force. What its scripts set lives for the run only,
// unless it is started to keep them (Keep): then the values that changed, appeared or were
// unset are written into the environment and the globals at the end, name by name, so that
// edits made meanwhile to other variables stay. The request provider is borrowed and must
// outlive this object.
class RunProvider final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunProvider)

public:
    explicit RunProvider(RequestProvider& requests, QObject* parent = nullptr);
    ~RunProvider() override;

    using Keep = RunKeep;

    // Opens a runner tab titled after the plan and starts `plan` in it; the tab's id.
    QString startRun(RunPlan plan, RunOptions options, Keep keep = {});
    // Ends the tab's run; runFinished follows. Harmless when nothing runs there.
    void stop(const QString& tabId);
    // Runs again, in the same tab, only the requests that failed in its last run (a failed
    // test, a script error, a request that could not be sent), with the same options.
    // Nothing happens while it runs or when nothing failed.
    void runFailedAgain(const QString& tabId);

    // The tab's current run, or null when the tab has none.
    [[nodiscard]] const CollectionRun* run(const QString& tabId) const;
    [[nodiscard]] bool isRunning(const QString& tabId) const;
    // The ids of the requests that failed in the tab's run (in plan order).
    [[nodiscard]] QSet<QString> failedItems(const QString& tabId) const;

    // `current` with what a run changed from `before` to `after` applied, name by name.
    [[nodiscard]] static QList<Variable> withChanges(QList<Variable> current,
                                                     const QList<Variable>& before,
                                                     const QList<Variable>& after);

Q_SIGNALS:
    // The tab has a new run (its results start empty).
    void runStarted(const QString& tabId);
    // run(tabId)->result().exchanges[index] is complete.
    void exchangeFinished(const QString& tabId, int index);
    // The item `itemIndex` of `iteration` begins in the tab's run.
    void exchangeStarted(const QString& tabId, int iteration, int itemIndex);
    void runFinished(const QString& tabId);

private:
    void _start(const QString& tabId, RunPlan plan, RunOptions options);
    void _keepVariables(const QString& tabId, const CollectionRun& run);

    RequestProvider& _requests;
    // Children of this object; one replaced or dropped is deleted later, never from inside
    // one of its own signals.
    QHash<QString, CollectionRun*> _runs;
    QHash<QString, Keep> _keep;
};
