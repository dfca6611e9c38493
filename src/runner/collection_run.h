#pragma once

#include "runner/run_records.h"
#include "services/http_service.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>

class HttpClient;
class ScriptRunner;

// One run of a plan: every item, iteration after iteration, each exchange as the window
// sends one (Before Request scripts, variables resolved, the HTTP layer with its connection
// reuse and cookie jar, After Response scripts). Never waits: start() returns at once and
// the exchanges go on in the thread's event loop (the window's UI thread, or the command
// line's QCoreApplication), reporting through the signals below.
//
//   start() ─► started ─► [exchangeStarted ─► exchangeFinished(i)]… ─► finished
//                            stop() at any moment ─► the exchange at work ends as
//                            "stopped" ─► finished (result().stopped)
//
// setNextRequest(name) jumps to the item of that name in the same iteration (null ends the
// iteration); skipRequest() records the item as skipped and goes on. Variables the scripts
// set live for the run (environment, globals, collection and the iteration's locals); the
// values at the end are in result(). A run is used once.
class CollectionRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CollectionRun)

public:
    // `http` is copied: its timeout, defaults and TLS settings hold for the run (the
    // request timeout of `options` wins when set). The cookie jar is the HTTP layer's own,
    // shared with every other exchange of the process.
    CollectionRun(RunPlan plan, RunOptions options, HttpService http = {},
                  QObject* parent = nullptr);
    ~CollectionRun() override;

    // The script worker is started on the first script only. Unless given one here
    // (borrowed: it must outlive the run), the run makes its own.
    void setScriptRunner(ScriptRunner* runner) { _scripts = runner; }

    void start();
    // Ends the exchange or script at work and the run; finished follows, not from inside
    // this call. Harmless when not running.
    void stop();

    [[nodiscard]] bool isRunning() const { return _running; }
    [[nodiscard]] const RunPlan& plan() const { return _plan; }
    [[nodiscard]] const RunOptions& options() const { return _options; }
    // The exchanges so far; complete once finished was emitted.
    [[nodiscard]] const RunResult& result() const { return _result; }
    // Items × iterations: the exchanges a run without jumps makes (for a progress bar).
    [[nodiscard]] int expectedCount() const;
    [[nodiscard]] int iterationCount() const;

Q_SIGNALS:
    void started();
    // The item `itemIndex` of `iteration` begins (its Before Request script, then its send).
    void exchangeStarted(int iteration, int itemIndex);
    // result().exchanges[index] is complete.
    void exchangeFinished(int index);
    void finished();

private:
    struct Step;
    void _next();
    void _begin(int iteration, int item);
    void _send(RequestModel toSend);
    void _afterResponse(const RequestModel& sent, const ResponseModel& response);
    void _finishExchange();
    void _finishRun();
    void _apply(const ScriptOutcome& outcome);
    [[nodiscard]] QJsonObject _context(const RequestModel& request,
                                       const ResponseModel* response) const;
    [[nodiscard]] IterationRow _row() const;
    [[nodiscard]] QHash<QString, QString> _collectionFor(const RunItem& item) const;
    [[nodiscard]] QStringList _secretValues() const;
    [[nodiscard]] ScriptRunner& _runner();

    RunPlan _plan;
    RunOptions _options;
    HttpService _http;
    RunResult _result;
    ScriptRunner* _scripts = nullptr;
    std::unique_ptr<ScriptRunner> _ownScripts;
    std::shared_ptr<HttpClient> _client;
    std::unique_ptr<Step> _step;  // the exchange at work
    QElapsedTimer _clock;
    QTimer _delay;
    QHash<QString, QString> _collectionSet;  // by the run's scripts
    QSet<QString> _collectionUnset;
    QHash<QString, QString> _local;
    int _iteration = 0;
    int _item = 0;
    quint64 _scriptRun = 0;
    bool _running = false;
    bool _stopping = false;
};
