#pragma once

#include "scripting/script_records.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// Runs chains of scripts in the script worker, a process of its own, and never waits for
// it: every call returns at once and the answer comes back through a callback on the
// thread that owns the runner (the UI thread in the window).
//
//   caller ──run(job, done)──► ScriptRunner ──stdin──► brindlewick-script-worker
//                                  │  ◄──stdout── script started / pm.sendRequest / done
//                                  ├─ SendHandler: pm.sendRequest through the caller's HTTP
//                                  └─ kill timer: time limit + kKillGraceMs after the
//                                     worker last spoke, when its own watchdog failed
//
// The worker starts with the first run (nothing runs, and nothing is spent, before
// that), stays up for the next ones, and is started again after it was killed, crashed
// or left (it leaves when a script changed the built-ins). Runs queue and go one at a
// time. Entry points for a collection runner or a command line: build a ScriptJob with
// script_context::, call run(), read the ScriptOutcome.
class ScriptRunner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptRunner)

public:
    static constexpr int kKillGraceMs = 400;
    // A warm worker unused this long is let go (the next run starts another); 0: kept.
    static constexpr int kIdleStopMs = 5 * 60 * 1000;
    using Done = std::function<void(const ScriptOutcome&)>;
    using Answer = std::function<void(const ScriptHttpAnswer&)>;
    // Sends a pm.sendRequest and calls `answer` once, later or at once.
    using SendHandler = std::function<void(const ScriptRequest&, Answer answer)>;

    explicit ScriptRunner(QObject* parent = nullptr);
    ~ScriptRunner() override;

    // The worker's executable beside the program's own, unless set (tests run from
    // another folder than the program and set it once).
    [[nodiscard]] static QString defaultWorkerPath();
    static void setDefaultWorkerPath(const QString& path);
    void setWorkerPath(const QString& path) { _workerPath = path; }
    void setTimeLimitMs(int ms) { _timeLimitMs = ms; }
    void setIdleStopMs(int ms) { _idleStopMs = ms; }
    [[nodiscard]] int timeLimitMs() const { return _timeLimitMs; }
    void setMemoryLimitMb(int mb) { _memoryLimitMb = mb; }
    void setSendHandler(SendHandler handler) { _sendHandler = std::move(handler); }

    // Queues the job; `done` is called exactly once (also when cancelled or the worker
    // fails), never from inside this call. Returns the run's number for cancel().
    quint64 run(ScriptJob job, Done done);
    // Stops the run (the worker is killed if it is at work on it); its `done` gets an
    // outcome with `cancelled`.
    void cancel(quint64 id);
    [[nodiscard]] bool isWorkerRunning() const;
    // The worker's process id, 0 when none runs. For tests and benchmarks.
    [[nodiscard]] qint64 workerPid() const;

Q_SIGNALS:
    // A worker process was started (the first run, or after one was lost).
    void workerStarted();

private:
    struct Pending {
        quint64 id = 0;
        ScriptJob job;
        Done done;
    };

    void _startNext();
    bool _ensureWorker();
    void _readOutput();
    void _handle(const QByteArray& line);
    void _workerFinished(int exitCode, QProcess::ExitStatus status);
    void _finishCurrent(ScriptOutcome outcome);
    void _failCurrent(const QString& why, bool timedOut = false);
    void _killWorker();
    // Kills the worker and forgets it at once: nothing it still says is heard.
    void _dropWorker();
    void _armKillTimer();

    QString _workerPath;
    int _timeLimitMs = 5000;
    int _memoryLimitMb = 512;
    SendHandler _sendHandler;
    std::unique_ptr<QProcess> _worker;
    QByteArray _buffer;
    QList<Pending> _queue;
    std::optional<Pending> _current;
    QTimer _killTimer;
    quint64 _nextId = 1;
    bool _killedForTime = false;
    // Between a run's answer and the worker's "ready": its built-ins are being checked.
    bool _workerChecking = false;
    QTimer _idleTimer;
    int _idleStopMs = kIdleStopMs;
};
