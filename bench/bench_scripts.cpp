// Scripts in the worker process: what a post-response script with three assertions adds to
// one exchange, how soon an endless loop is stopped and how long the event loop of the
// program stalls meanwhile, what an allocation bomb leaves (the program alive, the worker's
// peak, the next script answered), and the program's memory at rest before and after one
// script ran.
#include "bench_table.h"
#include "scripting/script_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

double rssMb(qint64 pid, const char* field = "VmRSS:") {
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

ScriptOutcome runOnce(ScriptRunner& runner, const QString& source, QJsonObject context = {},
                      double* longestStallMs = nullptr, double* workerPeakMb = nullptr) {
    std::optional<ScriptOutcome> out;
    runner.run(ScriptJob{ScriptEvent::afterResponse,
                         {ScriptSource{QStringLiteral("After Response"), source}},
                         context},
               [&](const ScriptOutcome& o) { out = o; });
    QElapsedTimer gap;
    gap.start();
    double longest = 0;
    double peak = 0;
    while (!out) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        gap.restart();
        if (workerPeakMb && runner.workerPid()) peak = std::max(peak, rssMb(runner.workerPid()));
    }
    if (longestStallMs) *longestStallMs = longest;
    if (workerPeakMb) *workerPeakMb = peak;
    return *out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? atoi(argv[1]) : 300;
    ScriptRunner::setDefaultWorkerPath(QStringLiteral(BRINDLEWICK_SCRIPT_WORKER));
    const double restBefore = rssMb(0);
    const double anonBefore = rssMb(0, "RssAnon:");
    bench::printHeader();
    {
        ScriptRunner runner;
        runner.setTimeLimitMs(5000);
        const QJsonObject context{
            {QStringLiteral("response"),
             QJsonObject{{QStringLiteral("code"), 200},
                         {QStringLiteral("status"), QStringLiteral("OK")},
                         {QStringLiteral("headers"),
                          QJsonArray{QJsonArray{QStringLiteral("Content-Type"),
                                                QStringLiteral("application/json")}}},
                         {QStringLiteral("body"), QStringLiteral("{\"id\":1,\"name\":\"Ada\"}")},
                         {QStringLiteral("responseTime"), 12},
                         {QStringLiteral("responseSize"), 22}}}};
        const QString three = QStringLiteral(
            "pm.test('status', () => pm.response.to.have.status(200));\n"
            "pm.test('type', () => pm.response.to.have.header('Content-Type'));\n"
            "pm.test('name', () => pm.expect(pm.response.json().name).to.equal('Ada'));");
        runOnce(runner, three, context);  // the worker's start is not part of an exchange
        std::vector<double> times;
        for (int i = 0; i < repeats; ++i) {
            // An exchange lies between two runs (on loopback at least a millisecond): the
            // worker checks its built-ins meanwhile, as it does in a real send.
            QElapsedTimer gap;
            gap.start();
            while (gap.elapsed() < 3) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QElapsedTimer t;
            t.start();
            const ScriptOutcome o = runOnce(runner, three, context);
            times.push_back(t.nsecsElapsed() / 1e6);
            if (o.tests.size() != 3) std::fprintf(stderr, "unexpected outcome\n");
        }
        bench::printRow("script, 3 assertions: added per exchange", bench::median(times),
                        std::nullopt, "ms", 0.2);

        runner.setTimeLimitMs(1000);
        QElapsedTimer t;
        t.start();
        double stall = 0;
        const ScriptOutcome loop = runOnce(runner, QStringLiteral("while (true) {}"), {}, &stall);
        const double stoppedAfter = t.elapsed() / 1000.0;
        bench::printRow("while(true) stopped after (limit 1 s)", stoppedAfter, std::nullopt, "s",
                        1.5);
        bench::printRow("  longest event-loop stall meanwhile", stall, std::nullopt, "ms", 50);
        if (!loop.timedOut) std::fprintf(stderr, "the loop was not reported as timed out\n");

        runner.setTimeLimitMs(30000);
        double peak = 0;
        const ScriptOutcome bomb = runOnce(
            runner, QStringLiteral("var a = []; while (true) a.push(new Array(1e6).fill(1.5));"),
            {}, nullptr, &peak);
        const ScriptOutcome after = runOnce(runner, QStringLiteral("console.log('alive')"));
        const bool alive = bomb.failure.has_value() && after.console.size() == 1;
        bench::printRow("allocation bomb: worker peak", peak, std::nullopt, "MB", 512);
        bench::printRow("  program alive, next script answered", alive ? 1 : 0, std::nullopt,
                        "(1=yes)", std::nullopt);
    }
    // The runner is gone with its worker; what is left in this process is what a script cost.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double restAfter = rssMb(0);
    bench::printRow("memory at rest: after a script - before", restAfter - restBefore, std::nullopt,
                    "MB", 0);
    // The same without the pages of the program's own libraries that the first script's
    // code paths brought in (file-backed, shared, given back under memory pressure): what
    // the heap and the stacks hold.
    bench::printRow("  of it anonymous (heap, stacks)", rssMb(0, "RssAnon:") - anonBefore,
                    std::nullopt, "MB", 0);
    return 0;
}
