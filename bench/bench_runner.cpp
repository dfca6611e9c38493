// brindlewick-run against newman 6 on a kept-alive loopback server: 1,000 GETs with two
// assertions each (requests per second, peak memory of the whole process tree), start to
// first request for a 10-request collection, and what the JUnit and JSON reports of
// 10,000 tests add. newman is installed by this benchmark into the build folder (peers/)
// from the npm registry when it is not there yet; without it the peer columns stay empty.
#include "bench_support.h"
#include "bench_table.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Steady-clock time of the first request since the last reset, where 0 means none yet. The
// server's handler sets it while measure resets and reads it, hence the atomic.
std::atomic<qint64> firstRequestNs{0};

// The start of a run and the arrival of its first request are both stamped in this process with
// this clock, so they can be subtracted. A steady clock is not moved by changes to the system
// time.
qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A Postman collection of `count` GETs with `tests` pm.test calls each.
QString writeCollection(const QTemporaryDir& dir, const QString& name, int count, int tests,
                        const QString& base) {
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        Json exec = Json::array();
        if (tests > 0)
            exec.push_back("pm.test('status is 200', () => pm.response.to.have.status(200));");
        if (tests > 1) {
            exec.push_back(
                "pm.test('body says ok', () => pm.expect(pm.response.json().ok).to.equal(true));");
        }
        // Starts at 2 because the two tests above are the first two. With tests = 10 this adds 8
        // more, so 1,000 items hold 10,000 tests.
        for (int t = 2; t < tests; ++t) {
            exec.push_back("pm.test('check " + std::to_string(t) +
                           "', () => pm.expect(pm.response.json().n).to.be.a('number'));");
        }
        Json item = {{"name", "item " + std::to_string(i)},
                     {"request",
                      {{"method", "GET"},
                       {"url", QString(base + QStringLiteral("/items/%1").arg(i)).toStdString()}}}};
        // With no tests the item gets no event at all, rather than an empty script, so the runner
        // has nothing to execute for it.
        if (tests > 0) {
            item["event"] = Json::array({{{"listen", "test"}, {"script", {{"exec", exec}}}}});
        }
        items.push_back(std::move(item));
    }
    const Json collection = {
        {"info",
         {{"name", name.toStdString()},
          {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"item", items}};
    const QString path = dir.filePath(name + QStringLiteral(".json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(collection.dump()));
    return path;
}

// Reads one size from Linux's process status. The field name must include its colon: "VmHWM:
// 51200 kB" leaves "51200" as its first word, which gives 50 MB. Returns -1 when the process is
// gone or has no such line.
double statusMb(qint64 pid, const char* field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

// Linux lists children under the thread that started them, so each thread's list has to be read;
// the main thread's alone could miss a worker.
QList<qint64> children(qint64 pid) {
    QList<qint64> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/children")));
        // A thread may end between the listing and this open, in which case it is passed over.
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& word : f.readAll().split(' ')) {
            if (!word.trimmed().isEmpty()) out.append(word.trimmed().toLongLong());
        }
    }
    return out;
}

// A run that could not start or ran out of time keeps these defaults, so ok must be checked before
// the figures mean anything.
struct Measured {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;  // the peaks of every process of its tree, added
    double firstRequestMs = 0;
    int exitCode = -1;
};

// Runs the program, watching the peak memory of it and its children (the script worker)
// every few milliseconds, and when the server saw its first request.
Measured measure(const QString& program, const QStringList& args, const QString& workingDir = {}) {
    Measured m;
    QProcess p;
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Discards the console report, so neither a full pipe nor a slow terminal can hold the runner
    // up.
    p.setStandardOutputFile(QProcess::nullDevice());
    // Has to be cleared before the program starts. The handler stores only over 0, so a leftover
    // value would hide this run's first request.
    firstRequestNs = 0;
    // Taken before the start call, so creating the process counts in both the total and the time
    // to first request.
    const qint64 startNs = nowNs();
    p.start(program, args);
    if (!p.waitForStarted(10000)) return m;
    // Kept by process id, so a worker that exits halfway still contributes the last peak seen for
    // it.
    QHash<qint64, double> peaks;
    // Each wait of 5 ms that times out leads to one more sample. VmHWM is the kernel's own
    // high-water mark, so a spike between samples is still seen in the next one; only growth after
    // the last sample is missed.
    while (!p.waitForFinished(5)) {
        QList<qint64> tree{p.processId()};
        // The list grows while it is walked, which takes in grandchildren too: 100 appends its
        // child 101, then 101 appends its own. It goes by index because appending may move the
        // elements.
        for (qsizetype i = 0; i < tree.size(); ++i) {
            tree.append(children(tree.at(i)));
            const double hwm = statusMb(tree.at(i), "VmHWM:");
            if (hwm > 0) peaks[tree.at(i)] = std::max(peaks.value(tree.at(i)), hwm);
        }
        // Gives up after ten minutes and returns with ok still false and no duration.
        if (double(nowNs() - startNs) / 1e9 > 600) {
            p.kill();
            p.waitForFinished();
            return m;
        }
    }
    m.seconds = double(nowNs() - startNs) / 1e9;
    // Adds the peaks even when they came at different moments: 40 MB and 25 MB count as 65 MB.
    for (const double peak : peaks) m.peakMb += peak;
    if (firstRequestNs > 0) m.firstRequestMs = double(firstRequestNs - startNs) / 1e6;
    m.exitCode = p.exitCode();
    // A normal exit is not enough. A runner that reports failed assertions through its exit code
    // also counts as not ok.
    m.ok = p.exitStatus() == QProcess::NormalExit && (m.exitCode == 0);
    return m;
}

// A peer in <build>/peers, installed there from the npm registry on first use.
QString peerTool(const QString& buildDir, const QString& package, const QString& bin) {
    // Both peers share this folder. The package name may carry a version, as in newman@6, so the
    // name of the launcher npm puts in .bin is passed separately.
    const QString peers = buildDir + QStringLiteral("/peers");
    const QString path = peers + QStringLiteral("/node_modules/.bin/") + bin;
    if (QFileInfo(path).isExecutable()) return path;
    QDir().mkpath(peers);
    std::printf("installing %s into %s\n", qPrintable(package), qPrintable(peers));
    QProcess npm;
    npm.setProcessChannelMode(QProcess::ForwardedChannels);
    npm.start(QStringLiteral("npm"), {QStringLiteral("install"), QStringLiteral("--prefix"), peers,
                                      QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                                      QStringLiteral("--loglevel=error"), package});
    // False as well when npm itself cannot be started; the empty path then tells main to leave
    // this peer out.
    if (!npm.waitForFinished(600000) || npm.exitCode() != 0) return {};
    return QFileInfo(path).isExecutable() ? path : QString();
}

// The same 1,000 GETs as a Bruno collection: a folder of .bru files.
QString writeBrunoCollection(const QTemporaryDir& dir, int count, const QString& base) {
    const QString folder = dir.filePath(QStringLiteral("bruno"));
    QDir().mkpath(folder);
    QFile meta(folder + QStringLiteral("/bruno.json"));
    if (meta.open(QIODevice::WriteOnly)) {
        meta.write(R"({"version":"1","name":"thousand","type":"collection"})");
    }
    for (int i = 0; i < count; ++i) {
        // The number is padded to four digits, so r0007.bru sorts before r0010.bru and name order
        // agrees with the seq order.
        QFile f(folder + QStringLiteral("/r%1.bru").arg(i, 4, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly)) continue;
        // The first arg fills both places marked %1, the name and the address. For i = 7 that
        // gives item 7, seq 8 and a path ending in /items/7. The two tests match those of the
        // Postman collection.
        f.write(QStringLiteral("meta {\n  name: item %1\n  type: http\n  seq: %2\n}\n\n"
                               "get {\n  url: %3/items/%1\n  body: none\n  auth: none\n}\n\n"
                               "tests {\n"
                               "  test(\"status is 200\", function() { "
                               "expect(res.getStatus()).to.equal(200); });\n"
                               "  test(\"body says ok\", function() { "
                               "expect(res.getBody().ok).to.equal(true); });\n}\n")
                    .arg(i)
                    .arg(i + 1)
                    .arg(base)
                    .toUtf8());
    }
    return folder;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QString buildDir =
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
    // The runner is looked for one folder above this program. Without it there is nothing to
    // measure, so the benchmark stops here, while a peer that is absent only empties its column.
    const QString ours = buildDir + QStringLiteral("/brindlewick-run");
    if (!QFileInfo(ours).isExecutable()) {
        std::fprintf(stderr, "no %s: build the benchmarks target\n", qPrintable(ours));
        return 1;
    }
    const QString peer = peerTool(buildDir, QStringLiteral("newman@6"), QStringLiteral("newman"));
    if (peer.isEmpty()) std::printf("newman could not be installed: no peer figures\n");
    const QString bru = peerTool(buildDir, QStringLiteral("@usebruno/cli"), QStringLiteral("bru"));
    if (bru.isEmpty()) std::printf("@usebruno/cli could not be installed: no figures for it\n");

    // Answers what the generated tests ask for: ok is true and n is a number. Changing it can fail
    // the runs.
    const QByteArray body = "{\"ok\":true,\"n\":1,\"items\":[1,2,3]}";
    bench::ServerThread server([&](LoopbackServer& s) {
        s.route("/items/*", [body](const RecordedRequest&) {
            // The exchange succeeds only while the stored time is 0, so later requests leave the
            // first one's time alone. A failed exchange overwrites expected, so it has to be a
            // fresh 0 on each call.
            qint64 expected = 0;
            firstRequestNs.compare_exchange_strong(expected, nowNs());
            return Reply::json(200, body);
        });
    });
    const QString base = server.url("");
    QTemporaryDir dir;
    // The collections isolate different costs: 1,000 requests with 2 tests each for throughput and
    // memory, the same count without scripts, 10 requests for startup, and 1,000 with 10 tests
    // each for the reports.
    const QString thousand = writeCollection(dir, QStringLiteral("thousand"), 1000, 2, base);
    const QString bare = writeCollection(dir, QStringLiteral("bare"), 1000, 0, base);
    const QString ten = writeCollection(dir, QStringLiteral("ten"), 10, 2, base);
    const QString tenThousandTests = writeCollection(dir, QStringLiteral("tests"), 1000, 10, base);
    const QString junit = dir.filePath(QStringLiteral("r.xml"));
    const QString json = dir.filePath(QStringLiteral("r.json"));
    const QStringList quiet{QStringLiteral("-r"), QStringLiteral("cli")};
    // Keeps the console reporter of the plain run and adds the two file reports, so the difference
    // between the two runs is what the files cost.
    const QStringList reports{QStringLiteral("-r"),
                              QStringLiteral("cli,json,junit"),
                              QStringLiteral("--reporter-json-export"),
                              json,
                              QStringLiteral("--reporter-junit-export"),
                              junit};

    struct Figures {
        std::vector<double> seconds, peak, first, plain, reported, noScripts;
        bool ok = true;
    };
    // Each repeat goes through the five runs in turn instead of repeating one of them back to
    // back, so a slow spell of the machine is spread over the different figures.
    const auto runAll = [&](const QString& program, Figures& f) {
        for (int i = 0; i < repeats; ++i) {
            const Measured a =
                measure(program, QStringList{QStringLiteral("run"), thousand} + quiet);
            const Measured b = measure(program, QStringList{QStringLiteral("run"), ten} + quiet);
            const Measured c =
                measure(program, QStringList{QStringLiteral("run"), tenThousandTests} + quiet);
            const Measured d =
                measure(program, QStringList{QStringLiteral("run"), tenThousandTests} + reports);
            const Measured e = measure(program, QStringList{QStringLiteral("run"), bare} + quiet);
            f.noScripts.push_back(e.seconds);
            f.ok = f.ok && a.ok && b.ok && c.ok && d.ok;
            f.seconds.push_back(a.seconds);
            f.peak.push_back(a.peakMb);
            f.first.push_back(b.firstRequestMs);
            f.plain.push_back(c.seconds);
            f.reported.push_back(d.seconds);
        }
    };
    // brindlewick-run takes the collection without newman's "run" word.
    Figures mine;
    {
        // Follows the same order as runAll, so the values at one index of the vectors come from
        // the same repeat.
        for (int i = 0; i < repeats; ++i) {
            const Measured a = measure(ours, QStringList{thousand} + quiet);
            const Measured b = measure(ours, QStringList{ten} + quiet);
            const Measured c = measure(ours, QStringList{tenThousandTests} + quiet);
            const Measured d = measure(ours, QStringList{tenThousandTests} + reports);
            const Measured e = measure(ours, QStringList{bare} + quiet);
            mine.noScripts.push_back(e.seconds);
            mine.ok = mine.ok && a.ok && b.ok && c.ok && d.ok;
            mine.seconds.push_back(a.seconds);
            mine.peak.push_back(a.peakMb);
            mine.first.push_back(b.firstRequestMs);
            mine.plain.push_back(c.seconds);
            mine.reported.push_back(d.seconds);
        }
    }
    std::optional<Figures> theirs;
    if (!peer.isEmpty()) {
        Figures f;
        runAll(peer, f);
        theirs = f;
    }
    std::optional<Measured> bruno;
    if (!bru.isEmpty()) {
        // Its default "safe" sandbox takes minutes for this; the developer one is its fastest.
        const QString folder = writeBrunoCollection(dir, 1000, base);
        // The arguments name no collection: the tool is started inside the folder and runs what it
        // finds there. This is a single run, whatever the number of repeats.
        bruno = measure(
            bru, {QStringLiteral("run"), QStringLiteral("--sandbox"), QStringLiteral("developer")},
            folder);
        if (!bruno->ok) std::printf("bru did not pass its run\n");
    }
    if (!mine.ok) std::printf("brindlewick-run did not pass every run\n");
    if (theirs && !theirs->ok) std::printf("newman did not pass every run\n");

    const double secs = bench::median(mine.seconds);
    // A median of 0.5 s for the 1,000 GETs gives 2,000 requests per second.
    const double rps = 1000.0 / secs;
    std::printf("brindlewick-run: 1,000 GETs in %.3f s (%.0f requests/s), peak %.1f MB\n", secs,
                rps, bench::maximum(mine.peak));
    // Stay empty without newman, which leaves its column blank in the rows below.
    std::optional<double> peerSecs, peerPeak, peerFirst, peerExtra;
    if (theirs) {
        peerSecs = bench::median(theirs->seconds);
        // Memory takes the worst repeat, where the times take the median.
        peerPeak = bench::maximum(theirs->peak);
        peerFirst = bench::median(theirs->first);
        // The report cost is the difference of two medians in milliseconds: 1.25 s against 1.10 s
        // gives 150. Noise can make the run with reports the faster one, so it is held at 0.
        peerExtra =
            std::max(0.0, (bench::median(theirs->reported) - bench::median(theirs->plain)) * 1000);
        std::printf("newman: 1,000 GETs in %.3f s (%.0f requests/s), peak %.1f MB\n", *peerSecs,
                    1000.0 / *peerSecs, *peerPeak);
    }
    bench::printHeader();
    // Seconds for 1,000 requests are milliseconds per request.
    bench::printRow("runner: 1,000 GETs x 2 tests, ms per request", secs, peerSecs, "ms", 1.0,
                    "newman 6");
    if (peerSecs) {
        // The goal moves with the peer: if newman needs 6 s, it is 0.5 s. It cannot be worked out
        // without newman, so the row is left out then.
        bench::printRow("runner: same, whole run (goal: newman's / 12)", secs, *peerSecs, "s",
                        *peerSecs / 12.0, "newman 6");
    }
    if (bruno) {
        bench::printRow("runner: same, ms per request (vs bru)", secs, bruno->seconds, "ms",
                        std::nullopt, "bru, developer sandbox");
        bench::printRow("runner: same, peak memory (vs bru)", bench::maximum(mine.peak),
                        bruno->peakMb, "MB", std::nullopt, "bru");
    }
    // The goal is a third of newman's peak but no more than 60 MB: a peak of 150 MB sets 50, one
    // of 240 MB sets 60. Without newman it stays at 60.
    bench::printRow("runner: same, peak memory (process tree)", bench::maximum(mine.peak), peerPeak,
                    "MB", peerPeak ? std::min(60.0, *peerPeak / 3.0) : 60.0, "newman 6");
    bench::printRow("runner: start to first request, 10 requests", bench::median(mine.first),
                    peerFirst, "ms", 50.0, "newman 6");
    bench::printRow("runner: 1,000 GETs without scripts, ms per request",
                    bench::median(mine.noScripts),
                    theirs ? std::optional<double>(bench::median(theirs->noScripts)) : std::nullopt,
                    "ms", std::nullopt, "newman 6");
    // Worked out in the same way as newman's figure, with the same floor of 0, so the two can
    // stand side by side.
    const double extra =
        std::max(0.0, (bench::median(mine.reported) - bench::median(mine.plain)) * 1000);
    bench::printRow("runner: 10,000 tests, JUnit + JSON reports add", extra, peerExtra, "ms",
                    1000.0, "newman 6");
    // Missed goals and failing peers only show in the printed text; the exit code follows mine.ok
    // alone.
    return mine.ok ? 0 : 1;
}
