// Many exchanges at once: 100 tabs each sending to a loopback endpoint that answers after
// one second, in the real main window (offscreen) on the real workspace.
//
//   ours   the program's window is built as at start (root, splash, hand-over); 99 tabs
//          are added, each given its own URL; then each tab is made active and sent, one
//          user action per event-loop turn, as fast as the loop takes them. Measured from
//          the first send until every tab holds its answer, and each answer is checked to
//          be the one its own tab asked for. A 1 ms timer on the user-interface thread
//          gives the longest stall of the event loop over the same span.
//   peer   curl --parallel --parallel-max 100 fetching the same 100 URLs, one process.
//
// The server runs on its own thread. Each figure is the median of the rounds.
//
// Usage: bench_many_tabs [rounds]    (default 3)
#include "providers/request_provider.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"
#include "support/loopback_server.h"

#include "bench_support.h"
#include "bench_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTabs = 100;
constexpr int kDelayMs = 1000;

struct Round {
    double allLandedMs = 0;
    double stallMs = 0;
    double sendsMs = 0;         // until the last send had been started
    double slowestMs = 0;       // the longest from one tab's send to its answer in the tab
    double perChangeCpuMs = 0;  // UI-thread CPU of one workspace change with 100 tabs open
    double perSendCpuMs = 0;    // UI-thread CPU of one send (the call and what the views do)
    double perAnswerCpuMs = 0;  // UI-thread CPU of one answer landing, idle ticks taken out
};

Round ours(const bench::ServerThread& server) {
    QTemporaryDir dir;
    MyApp root(dir.path());
    root.window().show();
    auto* splash = root.window().findChild<SplashScreen*>();
    if (!splash) qFatal("no splash screen");
    splash->handOver();
    RequestProvider& provider = root.requestProvider();
    for (int i = 1; i < kTabs; ++i) provider.addNewTab();
    QStringList ids;
    for (const RequestTab& tab : provider.tabs()) ids.append(tab.id);
    for (const QString& id : std::as_const(ids)) {
        provider.setActiveTab(id);
        provider.updateUrl(server.url("/slow?tab=" + id.toUtf8()));
    }
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);  // fade done

    Round round;
    // What every change costs the views with this many tabs: each landing answer makes two
    // (its tab, then the history), all synchronously.
    const double cpu0 = bench::threadCpuMs();
    for (int i = 0; i < 20; ++i) provider.setActiveTab(ids.at(i));
    round.perChangeCpuMs = (bench::threadCpuMs() - cpu0) / 20;
    bench::StallMeter stalls;
    QElapsedTimer clock;
    QEventLoop loop;
    int next = 0;
    QHash<QString, double> sentAt;
    double sendCpu = 0;
    double answersFromCpu = 0;
    double answersFromMs = 0;
    std::function<void()> sendNext = [&] {
        if (next == kTabs) {
            round.sendsMs = double(clock.nsecsElapsed()) / 1e6;
            answersFromCpu = bench::threadCpuMs();
            answersFromMs = round.sendsMs;
            return;
        }
        provider.setActiveTab(ids.at(next));
        sentAt.insert(ids.at(next), double(clock.nsecsElapsed()) / 1e6);
        const double before = bench::threadCpuMs();
        provider.sendRequest();
        sendCpu += bench::threadCpuMs() - before;
        ++next;
        QTimer::singleShot(0, sendNext);
    };
    int landed = 0;
    // Watches each tab's own change, so the watching costs the same for every answer.
    const QMetaObject::Connection watch = QObject::connect(
        &provider, &RequestProvider::tabChanged, [&](const QString& id, TabFields fields) {
            if (!(fields & TabField::response)) return;
            const auto sent = sentAt.find(id);
            if (sent == sentAt.end()) return;
            const double now = double(clock.nsecsElapsed()) / 1e6;
            round.slowestMs = std::max(round.slowestMs, now - sent.value());
            sentAt.erase(sent);
            if (++landed == kTabs && loop.isRunning()) {
                // After the history of this last answer, too.
                QTimer::singleShot(0, &loop, [&] {
                    round.allLandedMs = double(clock.nsecsElapsed()) / 1e6;
                    round.perAnswerCpuMs = bench::threadCpuMs() - answersFromCpu;
                    loop.quit();
                });
            }
        });
    QTimer::singleShot(30'000, &loop, [&] { loop.quit(); });
    // What the 1 ms stall timer alone costs the thread, to take out of the answers' share.
    stalls.start();
    const double idleCpu0 = bench::threadCpuMs();
    QElapsedTimer idle;
    idle.start();
    {
        QEventLoop quiet;
        QTimer::singleShot(500, &quiet, &QEventLoop::quit);
        quiet.exec();
    }
    const double idleCpuPerMs = (bench::threadCpuMs() - idleCpu0) / double(idle.elapsed());
    (void)stalls.stop();
    stalls.start();
    clock.start();
    QTimer::singleShot(0, sendNext);
    loop.exec();
    round.stallMs = stalls.stop();
    QObject::disconnect(watch);
    round.perSendCpuMs = sendCpu / kTabs;
    round.perAnswerCpuMs =
        std::max(0.0, round.perAnswerCpuMs - idleCpuPerMs * (round.allLandedMs - answersFromMs)) /
        kTabs;
    if (round.allLandedMs == 0) qFatal("not every tab got its answer within 30 s");
    for (const RequestTab& tab : provider.tabs()) {
        if (tab.response->statusCode != 200 ||
            !tab.response->body.contains(QByteArray("tab=" + tab.id.toUtf8())))
            qFatal("tab %s holds another tab's answer", qPrintable(tab.id));
    }
    return round;
}

double curlParallel(const bench::ServerThread& server) {
    QByteArray config;
    for (int i = 0; i < kTabs; ++i) {
        config += "url = \"" + server.url("/slow?tab=curl" + QByteArray::number(i)).toUtf8() +
                  "\"\noutput = \"/dev/null\"\n";
    }
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start(u"curl"_s, {u"-sS"_s, u"--fail"_s, u"--parallel"_s, u"--parallel-max"_s,
                           QString::number(kTabs), u"-K"_s, u"-"_s});
    curl.write(config);
    curl.closeWriteChannel();
    if (!curl.waitForFinished(60'000) || curl.exitCode() != 0)
        qFatal("curl failed: %s", curl.readAllStandardError().constData());
    return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    bench::ServerThread server([](LoopbackServer& s) {
        s.route("/slow", [](const RecordedRequest& request) {
            Reply reply = Reply::json(200, "{\"asked\":\"" + request.target + "\"}");
            reply.delayMs = kDelayMs;
            return reply;
        });
    });

    std::vector<double> landed, stall, sends, slowest, perChange, perSend, perAnswer, peer;
    for (int i = 0; i < rounds; ++i) {
        const Round round = ours(server);
        landed.push_back(round.allLandedMs);
        stall.push_back(round.stallMs);
        sends.push_back(round.sendsMs);
        slowest.push_back(round.slowestMs);
        perChange.push_back(round.perChangeCpuMs);
        perSend.push_back(round.perSendCpuMs);
        perAnswer.push_back(round.perAnswerCpuMs);
        peer.push_back(curlParallel(server));
    }
    std::printf("100 tabs to a loopback endpoint answering after %d ms, median of %d rounds\n",
                kDelayMs, rounds);
    std::printf(
        "(machine shared with other builds: stalls include time the scheduler gave to others)\n\n");
    bench::printHeader();
    bench::printRow("100 tabs: all answers in their tabs", bench::median(landed),
                    bench::median(peer), "ms", 1100, "curl --parallel");
    bench::printRow("100 tabs: UI-thread CPU per send", bench::median(perSend), std::nullopt, "ms",
                    0.5);
    bench::printRow("100 tabs: UI-thread CPU per answer", bench::median(perAnswer), std::nullopt,
                    "ms", 0.3);
    // The sends are 100 user actions one after the other, so the span above includes the
    // time the window takes to take them; this is the exchanges' own share.
    bench::printRow("100 tabs: slowest send-to-answer in its tab", bench::median(slowest),
                    bench::median(peer), "ms", 1200, "curl --parallel");
    bench::printRow("100 tabs: longest event-loop stall", bench::median(stall), std::nullopt, "ms",
                    20);
    std::printf("\ndetails: 100 sends started within %.1f ms; rounds (all landed / stall / curl):",
                bench::median(sends));
    for (size_t i = 0; i < landed.size(); ++i)
        std::printf("  %.0f/%.1f/%.0f", landed[i], stall[i], peer[i]);
    std::printf(
        "\n         one workspace change with 100 tabs open costs %.2f ms of UI-thread CPU "
        "(views redraw synchronously on every change)\n",
        bench::median(perChange));
    return 0;
}
