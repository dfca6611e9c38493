/*
 * Keeps one worker process and feeds it queued script runs one at a time. run() appends to the
 * queue and posts _startNext, which makes sure of a worker and writes one message line;
 * _readOutput splits what comes back into lines and _handle acts on them. A started run is ended
 * by _finishCurrent, whether its answer arrived, the worker died or the caller cancelled, and that
 * posts the next _startNext. The kill timer covers a worker that stays silent, the idle timer one
 * that is no longer needed.
 */
#include "scripting/script_runner.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "scripting/script_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

// Pairs travel as two-element arrays, not as an object, so order and repeated header names
// survive. An entry that is too short is kept with empty text: [["A"]] becomes ("A", "").
QList<QPair<QString, QString>> pairsFrom(const QJsonArray& a) {
    QList<QPair<QString, QString>> out;
    for (const QJsonValue& v : a) {
        const QJsonArray p = v.toArray();
        out.append({p.at(0).toString(), p.at(1).toString()});
    }
    return out;
}

QJsonArray pairsTo(const QList<QPair<QString, QString>>& pairs) {
    QJsonArray out;
    for (const auto& [k, v] : pairs) out.append(QJsonArray{k, v});
    return out;
}

ScriptVariableChanges changesFrom(const QJsonObject& o) {
    ScriptVariableChanges out;
    const QJsonObject set = o.value(QStringLiteral("set")).toObject();
    for (auto it = set.begin(); it != set.end(); ++it)
        out.set.insert(it.key(), it.value().toString());
    for (const QJsonValue& v : o.value(QStringLiteral("unset")).toArray())
        out.unset.append(v.toString());
    return out;
}

ScriptOutcome outcomeFrom(const QJsonObject& done) {
    ScriptOutcome out;
    out.timedOut = done.value(QStringLiteral("timedOut")).toBool();
    for (const QJsonValue& v : done.value(QStringLiteral("errors")).toArray()) {
        const QJsonObject e = v.toObject();
        out.errors.append(ScriptError{e.value(QStringLiteral("label")).toString(),
                                      e.value(QStringLiteral("line")).toInt(),
                                      e.value(QStringLiteral("message")).toString()});
    }
    const QJsonObject r = done.value(QStringLiteral("result")).toObject();
    for (const QJsonValue& v : r.value(QStringLiteral("tests")).toArray()) {
        const QJsonObject t = v.toObject();
        out.tests.append(ScriptTestResult{t.value(QStringLiteral("name")).toString(),
                                          t.value(QStringLiteral("passed")).toBool(),
                                          t.value(QStringLiteral("message")).toString(),
                                          t.value(QStringLiteral("skipped")).toBool()});
    }
    for (const QJsonValue& v : r.value(QStringLiteral("console")).toArray()) {
        const QJsonObject c = v.toObject();
        out.console.append(ScriptConsoleEntry{c.value(QStringLiteral("level")).toString(),
                                              c.value(QStringLiteral("text")).toString()});
    }
    const QJsonObject vars = r.value(QStringLiteral("variables")).toObject();
    out.environment = changesFrom(vars.value(QStringLiteral("environment")).toObject());
    out.globals = changesFrom(vars.value(QStringLiteral("globals")).toObject());
    out.collectionVariables =
        changesFrom(vars.value(QStringLiteral("collectionVariables")).toObject());
    out.localVariables = changesFrom(vars.value(QStringLiteral("variables")).toObject());
    if (r.value(QStringLiteral("request")).isObject()) {
        const QJsonObject q = r.value(QStringLiteral("request")).toObject();
        ScriptRequest request{
            q.value(QStringLiteral("url")).toString(), q.value(QStringLiteral("method")).toString(),
            pairsFrom(q.value(QStringLiteral("headers")).toArray()), std::nullopt};
        // A body that is absent or null stays nullopt, which differs from the empty text of a body
        // that is there but empty.
        if (q.value(QStringLiteral("body")).isString())
            request.body = q.value(QStringLiteral("body")).toString();
        out.request = request;
    }
    out.skipRequest = r.value(QStringLiteral("skipRequest")).toBool();
    // Three cases to keep apart: a missing member is Undefined, neither string nor null, and
    // leaves nextRequest unset; null gives a set but empty text; "Login" gives that name.
    const QJsonValue next = r.value(QStringLiteral("nextRequest"));
    if (next.isString())
        out.nextRequest = next.toString();
    else if (next.isNull())
        out.nextRequest = QString();
    if (out.timedOut) out.failure = QStringLiteral("The script ran longer than the time limit");
    return out;
}

// The heap pages that the process's channel, its buffers and the runs' messages used are
// handed back to the system, so a workspace that ran a script costs no more at rest
// than one that never did.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

ScriptRunner::ScriptRunner(QObject* parent) : QObject(parent), _workerPath(defaultWorkerPath()) {
    // A worker kept warm and then left unused for long is let go, with what it cost here.
    _idleTimer.setSingleShot(true);
    connect(&_idleTimer, &QTimer::timeout, this, [this] {
        if (_current || !_queue.isEmpty() || !_worker) return;
        QProcess* dying = _worker.release();
        // Cut off before its input is closed, so that this planned exit does not reach
        // _workerFinished and count as a lost worker. The connection made below must come after
        // this call, which would remove it too.
        dying->disconnect(this);
        _workerChecking = false;
        _killTimer.stop();
        dying->closeWriteChannel();  // it leaves when its input ends
        connect(dying, &QProcess::finished, this, [dying] {
            dying->deleteLater();
            // Trimmed on a later turn of the event loop: deleteLater has only scheduled the
            // deletion, so the process's buffers are still allocated here.
            QTimer::singleShot(0, [] { releaseFreedMemory(); });
        });
        dying->setParent(this);
        QTimer::singleShot(2000, dying, &QProcess::kill);
    });
    _killTimer.setSingleShot(true);
    connect(&_killTimer, &QTimer::timeout, this, [this] {
        // Set before the kill because a killed process reports a crash; _workerFinished needs the
        // flag to tell the two apart.
        _killedForTime = true;
        _killWorker();
    });
}

ScriptRunner::~ScriptRunner() {
    if (_worker) {
        // Without the disconnect, the exit seen while waiting would run _workerFinished, which
        // calls callbacks and may start another worker in the middle of destruction.
        _worker->disconnect(this);
        _worker->kill();
        _worker->waitForFinished(1000);
    }
    _worker.reset();
    releaseFreedMemory();
}

namespace {
QString& workerPathOverride() {
    static QString path;
    return path;
}
}  // namespace

void ScriptRunner::setDefaultWorkerPath(const QString& path) {
    workerPathOverride() = path;
}

QString ScriptRunner::defaultWorkerPath() {
    if (!workerPathOverride().isEmpty()) return workerPathOverride();
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("brindlewick-script-worker"));
}

bool ScriptRunner::isWorkerRunning() const {
    return _worker && _worker->state() != QProcess::NotRunning;
}

qint64 ScriptRunner::workerPid() const {
    return isWorkerRunning() ? _worker->processId() : 0;
}

quint64 ScriptRunner::run(ScriptJob job, Done done) {
    _idleTimer.stop();
    // Numbers start at 1, so the 0 that a message without an id reads as matches no run.
    const quint64 id = _nextId++;
    _queue.append(Pending{id, std::move(job), std::move(done)});
    // Never from inside run(): callers may still be setting up what `done` touches.
    QMetaObject::invokeMethod(this, &ScriptRunner::_startNext, Qt::QueuedConnection);
    return id;
}

// A waiting run is taken out of the queue and its callback posted, so `done` runs after cancel()
// returned. A run at work is finished directly, so there `done` runs inside cancel(). The number
// of a finished run does nothing.
void ScriptRunner::cancel(quint64 id) {
    for (qsizetype i = 0; i < _queue.size(); ++i) {
        if (_queue[i].id != id) continue;
        Pending p = _queue.takeAt(i);
        ScriptOutcome outcome;
        outcome.cancelled = true;
        outcome.failure = QStringLiteral("Cancelled");
        QMetaObject::invokeMethod(
            this, [done = p.done, outcome] { done(outcome); }, Qt::QueuedConnection);
        return;
    }
    if (_current && _current->id == id) {
        ScriptOutcome outcome;
        outcome.cancelled = true;
        outcome.failure = QStringLiteral("Cancelled");
        // Dropped first, so that the worker's death does not come back through _workerFinished as
        // a second end of this run.
        _dropWorker();
        _finishCurrent(outcome);
    }
}

bool ScriptRunner::_ensureWorker() {
    if (isWorkerRunning()) return true;
    _worker = std::make_unique<QProcess>();
    _worker->setProcessChannelMode(QProcess::SeparateChannels);
    // The worker's diagnostics go to the program's stderr; it has nothing else to say there.
    _worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(_worker.get(), &QProcess::readyReadStandardOutput, this, &ScriptRunner::_readOutput);
    connect(_worker.get(), &QProcess::finished, this, &ScriptRunner::_workerFinished);
    // Half a line left by the previous process would otherwise be glued to the first line of this
    // one.
    _buffer.clear();
    _workerChecking = false;
    _worker->start(_workerPath,
                   {QStringLiteral("--memory-limit-mb"), QString::number(_memoryLimitMb)});
    if (!_worker->waitForStarted(5000)) {
        _worker.reset();
        return false;
    }
    Q_EMIT workerStarted();
    return true;
}

// Called from several places, often with nothing to do; the guard makes surplus calls harmless.
// _workerChecking counts only while a worker runs, so a worker that died during its check does not
// block the queue.
void ScriptRunner::_startNext() {
    // A worker still checking its built-ins after the last run takes no new one yet.
    if (_current || _queue.isEmpty() || (isWorkerRunning() && _workerChecking)) return;
    // Taken before the worker is ensured, because _failCurrent needs a current run to report a
    // failed start to.
    _current = _queue.takeFirst();
    if (!_ensureWorker()) {
        _failCurrent(
            QStringLiteral("The script worker could not be started (%1)").arg(_workerPath));
        return;
    }
    QJsonArray scripts;
    for (const ScriptSource& s : _current->job.scripts) {
        scripts.append(
            QJsonObject{{QStringLiteral("label"), s.label}, {QStringLiteral("source"), s.source}});
    }
    const QJsonObject msg{{QStringLiteral("type"), QStringLiteral("run")},
                          {QStringLiteral("id"), qint64(_current->id)},
                          {QStringLiteral("event"), scriptEventName(_current->job.event)},
                          {QStringLiteral("timeLimitMs"), _timeLimitMs},
                          {QStringLiteral("scripts"), scripts},
                          {QStringLiteral("context"), _current->job.context}};
    _killedForTime = false;
    _worker->write(script_protocol::frame(msg));
    _armKillTimer();
}

// Starting a running timer restarts it, so the full allowance counts from this call: with a limit
// of 5000 ms and the grace of 400 ms, the worker is killed 5400 ms after the last arming.
void ScriptRunner::_armKillTimer() {
    _killTimer.start(_timeLimitMs + kKillGraceMs);
}

// Output arrives in pieces that need not match lines. Given {"type":"rea and then dy"} with its
// newline, the first call handles nothing and the second one whole message; what follows the last
// newline waits in _buffer.
void ScriptRunner::_readOutput() {
    if (!_worker) return;
    _buffer += _worker->readAllStandardOutput();
    qsizetype nl;
    while ((nl = _buffer.indexOf('\n')) >= 0) {
        const QByteArray line = _buffer.left(nl);
        // Removed before it is handled, since _handle can start a new worker and that clears
        // _buffer.
        _buffer.remove(0, nl + 1);
        _handle(line);
    }
}

void ScriptRunner::_handle(const QByteArray& line) {
    const QJsonObject msg = script_protocol::parse(line);
    const QString type = msg.value(QStringLiteral("type")).toString();
    // Said between runs, with no id.
    if (type == QStringLiteral("ready") && _workerChecking) {
        _killTimer.stop();
        _workerChecking = false;
        _startNext();
        return;
    }
    if (type == QStringLiteral("leaving")) {
        _dropWorker();
        _startNext();
        return;
    }
    if (!_current || quint64(msg.value(QStringLiteral("id")).toInteger()) != _current->id) return;
    if (type == QStringLiteral("script")) {
        // Each script of the chain gets the whole time limit anew, not a share of one for the run.
        _armKillTimer();
    } else if (type == QStringLiteral("send")) {
        // The worker waits for the answer without spending script time.
        _killTimer.stop();
        const QJsonObject q = msg.value(QStringLiteral("request")).toObject();
        ScriptRequest request{
            q.value(QStringLiteral("url")).toString(), q.value(QStringLiteral("method")).toString(),
            pairsFrom(q.value(QStringLiteral("headers")).toArray()), std::nullopt};
        if (q.value(QStringLiteral("body")).isString())
            request.body = q.value(QStringLiteral("body")).toString();
        const int call = msg.value(QStringLiteral("call")).toInt();
        const quint64 id = _current->id;
        QPointer<ScriptRunner> self(this);
        // The answer can come when the runner is gone, the run cancelled or another one current.
        // Comparing the ids keeps a late answer away from the next run; `call` goes back unchanged
        // so the answer can be matched to its request.
        Answer answer = [self, id, call](const ScriptHttpAnswer& a) {
            if (!self || !self->_current || self->_current->id != id || !self->_worker) return;
            QJsonObject reply{{QStringLiteral("type"), QStringLiteral("answer")},
                              {QStringLiteral("id"), qint64(id)},
                              {QStringLiteral("call"), call}};
            if (a.error) {
                reply.insert(QStringLiteral("error"), *a.error);
            } else {
                reply.insert(QStringLiteral("response"),
                             QJsonObject{{QStringLiteral("code"), a.code},
                                         {QStringLiteral("status"), a.status},
                                         {QStringLiteral("headers"), pairsTo(a.headers)},
                                         {QStringLiteral("body"), a.body},
                                         {QStringLiteral("responseTime"), a.responseTime},
                                         {QStringLiteral("responseSize"), a.responseSize}});
            }
            self->_worker->write(script_protocol::frame(reply));
            self->_armKillTimer();
        };
        if (_sendHandler) {
            _sendHandler(request, answer);
        } else {
            // Answered even without a handler: the kill timer is stopped, so a worker left waiting
            // would hold up the queue with no limit.
            answer(
                ScriptHttpAnswer{.error = QStringLiteral("pm.sendRequest is not available here")});
        }
    } else if (type == QStringLiteral("done")) {
        _killTimer.stop();
        // A worker whose built-ins a script changed leaves after answering; the next run
        // must not be written to it.
        if (msg.value(QStringLiteral("leaving")).toBool()) {
            _dropWorker();
        } else {
            // It checks its built-ins now; one that never says so is killed like a script
            // over its budget, and the next run goes to a fresh worker.
            _workerChecking = true;
            _armKillTimer();
        }
        _finishCurrent(outcomeFrom(msg));
    }
}

void ScriptRunner::_workerFinished(int exitCode, QProcess::ExitStatus status) {
    _killTimer.stop();
    // Anything it wrote before leaving is still to be read.
    _readOutput();
    // Either side may have enforced the limit: the runner by its timer or the worker by its exit
    // code. Tested first, because a kill also shows as CrashExit and would be blamed on memory.
    const bool timeLimit = _killedForTime || (status == QProcess::NormalExit &&
                                              exitCode == script_protocol::kExitTimeLimit);
    QString why;
    if (timeLimit) {
        why = QStringLiteral("Script stopped: it ran longer than the time limit of %1 s")
                  .arg(QString::number(_timeLimitMs / 1000.0));
    } else if (status == QProcess::NormalExit && exitCode == script_protocol::kExitOutOfMemory) {
        why = QStringLiteral("Script stopped: it used more than the memory limit of %1 MB")
                  .arg(_memoryLimitMb);
    } else if (status == QProcess::CrashExit) {
        why = QStringLiteral(
                  "Script stopped: the script worker crashed, most likely at its memory limit of "
                  "%1 MB")
                  .arg(_memoryLimitMb);
    } else {
        why = QStringLiteral("Script stopped: the script worker left (exit code %1)").arg(exitCode);
    }
    // Deleted later: this runs inside the process object's own signal.
    _worker.release()->deleteLater();
    _killedForTime = false;
    // With no current run, as when the worker dies during its check, nobody is told and the queue
    // simply moves on.
    if (_current) _failCurrent(why, timeLimit);
    _startNext();
}

void ScriptRunner::_failCurrent(const QString& why, bool timedOut) {
    ScriptOutcome outcome;
    outcome.failure = why;
    outcome.timedOut = timedOut;
    outcome.console.append(ScriptConsoleEntry{QStringLiteral("error"), why});
    _finishCurrent(outcome);
}

void ScriptRunner::_finishCurrent(ScriptOutcome outcome) {
    if (!_current) return;
    // The callback is moved out and _current cleared before the call, so `done` can queue another
    // run, and a cancel() of this one finds nothing and cannot call `done` twice.
    Done done = std::move(_current->done);
    _current.reset();
    // Started before `done`, so that a run() made inside it stops the timer again. An _idleStopMs
    // of 0 leaves the worker up.
    if (_queue.isEmpty() && _idleStopMs > 0) _idleTimer.start(_idleStopMs);
    done(outcome);
    QMetaObject::invokeMethod(this, &ScriptRunner::_startNext, Qt::QueuedConnection);
}

// Lets a fresh worker start at once while the old one is still dying. _killWorker instead keeps
// _worker and its connections, so that the exit reaches _workerFinished and is reported to the
// current run.
void ScriptRunner::_dropWorker() {
    _workerChecking = false;
    if (!_worker) return;
    // A timer left running would strike the next worker.
    _killTimer.stop();
    QProcess* dying = _worker.release();
    dying->disconnect(this);
    // Owned by the runner until it is reaped, so it goes with the runner at the latest.
    dying->setParent(this);
    connect(dying, &QProcess::finished, dying, &QObject::deleteLater);
    dying->kill();
}

void ScriptRunner::_killWorker() {
    if (!_worker) return;
    _worker->kill();
}
