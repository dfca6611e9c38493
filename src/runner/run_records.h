#pragma once

#include "models/request_model.h"
#include "models/response_model.h"
#include "models/variable.h"
#include "scripting/script_records.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The records of a collection run: what it takes (a plan of requests and the options) and
// what it gives back (one exchange per request and iteration, and the run's totals). Values,
// Qt Core only: the window's runner view, the command line and the report writers all read
// the same ones.

// One request of a run, with everything its folders add already applied: `request` carries
// the inherited headers and auth, the script lists run outermost first (the root's, each
// folder's, the request's own), so the engine needs no tree.
struct RunItem {
    QString id;              // the saved entry's id (or the imported request's)
    QString name;            // pm.info.requestName, and what setNextRequest names
    QStringList folderPath;  // the folders between the run's root and the request
    RequestModel request;    // as typed: references ({{name}}) are resolved per exchange
    QList<ScriptSource> beforeScripts;
    QList<ScriptSource> afterScripts;
    // Its folders' (and the root's) collection variables, over the plan's own.
    QHash<QString, QString> collectionVariables;
    bool operator==(const RunItem&) const = default;
};

// The requests of a run in order, and the collection's variables (below the environment).
struct RunPlan {
    QString name;  // the folder or collection run: the reports' name
    QList<RunItem> items;
    QHash<QString, QString> collectionVariables;
    bool operator==(const RunPlan&) const = default;
};

// One iteration's values from a data file: its variables and pm.iterationData. `columns`
// keeps the file's order for the reports.
struct IterationRow {
    QStringList columns;
    QHash<QString, QString> values;
    bool operator==(const IterationRow&) const = default;
};

struct RunOptions {
    QString environmentName;  // shown in the reports; empty: none
    QList<Variable> environment;
    QList<Variable> globals;
    // Iterations to run; 0: one per data row, or one without data. With more iterations
    // than rows, the last row is used again (as newman does).
    int iterations = 0;
    QList<IterationRow> data;
    int delayMs = 0;           // between two requests
    int requestTimeoutMs = 0;  // each exchange's limit; 0: none
    int scriptTimeoutMs = 5000;
    bool bail = false;      // stop at the first failed test, script error or failed send
    bool insecure = false;  // do not verify TLS certificates
    // Keep each response's body in its exchange (the window shows it; the command line
    // only needs it while the scripts run).
    bool keepBodies = true;
    // When above 0: a kept body longer than this is cut to it (RunExchange::bodyCut), so a
    // long run of large answers does not hold them all.
    qint64 keptBodyLimit = 0;
    bool operator==(const RunOptions&) const = default;
};

// What went on the wire: variables resolved, Before Request changes applied.
struct SentRequest {
    QString method;
    QString url;
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    bool operator==(const SentRequest&) const = default;
};

// One request of one iteration, finished.
struct RunExchange {
    enum class Outcome {
        answered,      // a response came (whatever its status)
        failed,        // the request could not be sent: connection, TLS, timeout, bad URL
        skipped,       // pm.execution.skipRequest()
        scriptFailed,  // a Before Request script could not run (time limit, worker lost)
        stopped,       // the run was stopped while it was at work
    };

    int iteration = 0;  // from 0
    int itemIndex = 0;  // into RunPlan::items
    QString itemId;
    QString name;
    QStringList folderPath;
    Outcome outcome = Outcome::answered;
    SentRequest sent;
    // Status 0 unless answered; its body empty unless RunOptions::keepBodies.
    ResponseModel response;
    QString error;  // why it failed, was skipped or stopped; empty when answered
    // Both events' tests, console and errors, before then after.
    QList<ScriptTestResult> tests;
    QList<ScriptConsoleEntry> console;
    QList<ScriptError> scriptErrors;
    qint64 startedAtMs = 0;  // since the run started
    qint64 responseTimeMs = 0;
    qint64 sizeBytes = 0;
    bool bodyCut = false;  // the kept body is the first RunOptions::keptBodyLimit bytes

    [[nodiscard]] int passedCount() const;
    [[nodiscard]] int failedCount() const;  // failed tests (skipped ones are neither)
    // A failed test, a script error, a failed send or script: what --bail stops at.
    [[nodiscard]] bool hasFailure() const;
    bool operator==(const RunExchange&) const = default;
};

[[nodiscard]] QString runOutcomeName(RunExchange::Outcome outcome);  // "answered", …

struct RunTotals {
    int iterations = 0;  // begun
    int requests = 0;    // exchanges, skipped ones included
    int failedRequests = 0;
    int skippedRequests = 0;
    int tests = 0;
    int failedTests = 0;
    int skippedTests = 0;
    int scriptErrors = 0;
    qint64 totalResponseMs = 0;
    [[nodiscard]] qint64 averageResponseMs() const;
    bool operator==(const RunTotals&) const = default;
};

struct RunResult {
    QString name;
    QString environmentName;
    QString startedAt;  // ISO 8601, UTC
    qint64 durationMs = 0;
    QList<RunExchange> exchanges;
    bool finished = false;  // false while it runs
    bool stopped = false;   // by stop() (or SIGINT on the command line)
    bool bailed = false;    // at the first failure, as asked
    // The variables as the scripts left them at the end, for whoever keeps them.
    QList<Variable> environment;
    QList<Variable> globals;
    QHash<QString, QString> collectionVariables;

    [[nodiscard]] RunTotals totals() const;
    bool operator==(const RunResult&) const = default;
};
