#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The records a script run takes and gives back. Values, Qt Core only, so a window, a
// collection runner and a command-line runner all use them the same way.

// Which of a request's two scripts: before it is sent, or after its response arrived.
enum class ScriptEvent { beforeRequest, afterResponse };

[[nodiscard]] QString scriptEventName(ScriptEvent event);   // "prerequest" / "test"
[[nodiscard]] QString scriptEventTitle(ScriptEvent event);  // "Before Request" / "After Response"

// One script of a chain, with the label its errors carry ("After Response (folder Users)").
struct ScriptSource {
    QString label;
    QString source;
    bool operator==(const ScriptSource&) const = default;
};

struct ScriptTestResult {
    QString name;
    bool passed = false;
    QString message;  // why it failed; empty when it passed
    bool skipped = false;
    bool operator==(const ScriptTestResult&) const = default;
};

struct ScriptConsoleEntry {
    QString level;  // "log", "info", "warn", "error", "request" (a pm.sendRequest exchange)
    QString text;
    bool operator==(const ScriptConsoleEntry&) const = default;
};

struct ScriptError {
    QString label;
    int line = 0;     // 0: not known
    QString message;  // "TypeError: …"
    // "After Response (folder Users), line 4: TypeError: …"
    [[nodiscard]] QString text() const;
    bool operator==(const ScriptError&) const = default;
};

// A request as scripts see and change it: what pm.request holds.
struct ScriptRequest {
    QString url;
    QString method;
    QList<QPair<QString, QString>> headers;
    std::optional<QString> body;
    bool operator==(const ScriptRequest&) const = default;
};

// What one scope's scripts set and unset, in order of the names.
struct ScriptVariableChanges {
    QHash<QString, QString> set;
    QStringList unset;
    [[nodiscard]] bool isEmpty() const { return set.isEmpty() && unset.isEmpty(); }
    bool operator==(const ScriptVariableChanges&) const = default;
};

// Everything a chain of scripts handed back. `failure` is set when the run did not finish
// normally: the time limit, the worker's memory limit, a crash, a cancel, no worker.
struct ScriptOutcome {
    QList<ScriptTestResult> tests;
    QList<ScriptConsoleEntry> console;
    QList<ScriptError> errors;
    std::optional<QString> failure;
    bool timedOut = false;
    bool cancelled = false;
    ScriptVariableChanges environment;
    ScriptVariableChanges globals;
    ScriptVariableChanges collectionVariables;
    ScriptVariableChanges localVariables;
    std::optional<ScriptRequest> request;
    bool skipRequest = false;
    // Set by pm.execution.setNextRequest: a name, or the empty text for "stop" (null).
    std::optional<QString> nextRequest;
    bool operator==(const ScriptOutcome&) const = default;
};

// One run for the worker: the scripts of one event, in the order they run, and the
// context they see (request, response, variables, info; see script_context.h).
struct ScriptJob {
    ScriptEvent event = ScriptEvent::beforeRequest;
    QList<ScriptSource> scripts;
    QJsonObject context;
};

// The answer to a pm.sendRequest: a response, or an error text.
struct ScriptHttpAnswer {
    int code = 0;
    QString status;
    QList<QPair<QString, QString>> headers;
    QString body;
    qint64 responseTime = 0;
    qint64 responseSize = 0;
    std::optional<QString> error;
};

// The tests, console and errors of one send: its before and after scripts together, as
// the response area shows them. `running` while a chain is still at work.
struct ScriptReport {
    QList<ScriptTestResult> tests;
    QList<ScriptConsoleEntry> console;
    QList<ScriptError> errors;
    bool running = false;
    [[nodiscard]] int passedCount() const;
    bool operator==(const ScriptReport&) const = default;
};
