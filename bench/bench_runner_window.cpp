// Runs in the window: a collection run of 1,000 requests (10 saved requests with two
// assertions each, 100 iterations) started from the real main window (offscreen) into its
// runner tab, which stays in view and fills in as the answers come; and the 100-tab row of
// bench_many_tabs measured again while such a run goes on.
//
//   run     the window's own RunProvider and runner tab, on a keep-alive loopback server
//           on its own thread. A 1 ms timer on the user-interface thread gives the longest
//           stall of the event loop from the start of the run until its last row is shown.
//   100 tabs + run   a run of 1,000 requests is started, then 100 tabs each send to an
//           endpoint answering after one second, one user action per event-loop turn, as
//           bench_many_tabs does; the stall is measured until every tab holds its answer.
//
// Each figure is the median of the rounds.
//
// Usage: bench_runner_window [rounds]    (default 3)
//        BENCH_STALLS=1 prints each stall over 8 ms and when it came.
#include "models/sidebar_item.h"
#include "providers/request_provider.h"
#include "providers/run_provider.h"
#include "runner/collection_run.h"
#include "runner/run_plan.h"
#include "screens/home_screen.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"
#include "scripting/script_runner.h"
#include "support/loopback_server.h"

#include "bench_support.h"
#include "bench_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRequests = 10;
constexpr int kIterations = 100;
constexpr int kTabs = 100;
constexpr int kSlowMs = 1000;

RunPlan benchPlan(const bench::ServerThread& server) {
    QList<SidebarItem> children;
    for (int i = 0; i < kRequests; ++i) {
        RequestModel request;
        request.name = u"item %1"_s.arg(i);
        request.method = u"GET"_s;
        request.url = server.url("/fast?i=" + QByteArray::number(i));
        request.testScript =
            u"pm.test('status', () => pm.response.to.have.status(200));\n"
            "pm.test('body', () => pm.expect(pm.response.json().ok).to.eql(true));"_s;
        children.append(SidebarItem{.id = u"r%1"_s.arg(i),
                                    .name = *request.name,
                                    .type = SidebarItemType::request,
                                    .request = request});
    }
    const QList<SidebarItem> tree{SidebarItem{.id = u"bench"_s,
                                              .name = u"Bench"_s,
                                              .type = SidebarItemType::folder,
                                              .children = children,
                                              .isExpanded = true}};
    std::optional<RunPlan> plan = run_plan::forFolder(tree, u"bench"_s);
    if (!plan || plan->items.size() != kRequests) qFatal("no plan");
    return *plan;
}

struct Window {
    QTemporaryDir dir;
    std::unique_ptr<MyApp> root;
    HomeScreen* home = nullptr;

    Window() {
        root = std::make_unique<MyApp>(dir.path());
        root->window().show();
        auto* splash = root->window().findChild<SplashScreen*>();
        if (!splash) qFatal("no splash screen");
        splash->handOver();
        home = qobject_cast<HomeScreen*>(root->window().top());
        if (!home) qFatal("no home screen");
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);  // fade done
    }
    RequestProvider& provider() const { return root->requestProvider(); }
};

struct RunRound {
    double stallMs = 0;
    double durationMs = 0;
    int rows = 0;
    int failures = 0;
};

RunRound runAlone([[maybe_unused]] const bench::ServerThread& server, const RunPlan& plan) {
    Window w;
    RunRound round;
    RunOptions options;
    options.iterations = kIterations;
    bench::StallMeter stalls;
    QEventLoop loop;
    const QMetaObject::Connection done =
        QObject::connect(&w.home->runs(), &RunProvider::runFinished, &loop,
                         // The view draws its last texts in the same turn; the loop ends after it.
                         [&] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    stalls.start();
    clock.start();
    const QString tab = w.home->runs().startRun(plan, options);
    loop.exec();
    round.stallMs = stalls.stop();
    round.durationMs = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(done);
    const CollectionRun* run = w.home->runs().run(tab);
    if (!run || !run->result().finished) qFatal("the run did not finish within 120 s");
    round.rows = int(run->result().exchanges.size());
    round.failures = run->result().totals().failedTests + run->result().totals().failedRequests;
    if (!w.home->runnerView(tab)) qFatal("the runner tab was not shown");
    return round;
}

struct TabsRound {
    double stallMs = 0;
    double allLandedMs = 0;
    bool runStillGoing = false;  // when the last tab's answer landed
};

// With `withRun` false: the same 100 tabs alone, the baseline of the same round.
TabsRound tabsDuringRun(const bench::ServerThread& server, const RunPlan& plan, bool withRun) {
    Window w;
    RequestProvider& provider = w.provider();
    for (int i = 1; i < kTabs; ++i) provider.addNewTab();
    QStringList ids;
    for (const RequestTab& tab : provider.tabs()) ids.append(tab.id);
    for (const QString& id : std::as_const(ids)) {
        provider.setActiveTab(id);
        provider.updateUrl(server.url("/slow?tab=" + id.toUtf8()));
    }
    RunOptions options;
    options.iterations = kIterations;
    const QString runTab = withRun ? w.home->runs().startRun(plan, options) : QString();

    TabsRound round;
    bench::StallMeter stalls;
    QElapsedTimer clock;
    QEventLoop loop;
    int next = 0;
    int landed = 0;
    std::function<void()> sendNext = [&] {
        if (next == kTabs) return;
        provider.setActiveTab(ids.at(next));
        provider.sendRequest();
        ++next;
        QTimer::singleShot(0, sendNext);
    };
    const QMetaObject::Connection watch = QObject::connect(
        &provider, &RequestProvider::tabChanged, [&](const QString& id, TabFields fields) {
            if (!(fields & TabField::response) || !ids.contains(id)) return;
            const RequestTab* tab = provider.tab(id);
            if (!tab || !tab->response) return;
            if (++landed == kTabs && loop.isRunning()) {
                QTimer::singleShot(0, &loop, [&] {
                    round.allLandedMs = double(clock.nsecsElapsed()) / 1e6;
                    round.runStillGoing = withRun && w.home->runs().isRunning(runTab);
                    loop.quit();
                });
            }
        });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    stalls.start();
    clock.start();
    QTimer::singleShot(0, sendNext);
    loop.exec();
    round.stallMs = stalls.stop();
    QObject::disconnect(watch);
    if (round.allLandedMs == 0) qFatal("not every tab got its answer within 60 s");
    return round;
}

// The same run by the engine alone, with no window: what the views add to the run's time.
double engineAlone(const RunPlan& plan) {
    RunOptions options;
    options.iterations = kIterations;
    ScriptRunner scripts;
    CollectionRun run(plan, options);
    run.setScriptRunner(&scripts);
    QEventLoop loop;
    QObject::connect(&run, &CollectionRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    run.start();
    loop.exec();
    if (!run.result().finished) qFatal("the engine's run did not finish within 120 s");
    return double(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptRunner::setDefaultWorkerPath(QStringLiteral(BRINDLEWICK_SCRIPT_WORKER));
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    bench::ServerThread server([](LoopbackServer& s) {
        s.route("/fast", [](const RecordedRequest&) { return Reply::json(200, R"({"ok":true})"); });
        // Slow enough that the run is still going when the last tab's answer lands.
        s.route("/slowfast", [](const RecordedRequest&) {
            Reply reply = Reply::json(200, R"({"ok":true})");
            reply.delayMs = 3;
            return reply;
        });
        s.route("/slow", [](const RecordedRequest& request) {
            Reply reply = Reply::json(200, "{\"asked\":\"" + request.target + "\"}");
            reply.delayMs = kSlowMs;
            return reply;
        });
    });
    const RunPlan plan = benchPlan(server);
    RunPlan slowerPlan = plan;
    for (RunItem& item : slowerPlan.items) item.request.url.replace(u"/fast"_s, u"/slowfast"_s);

    std::vector<double> engine, stall, duration, tabsStall, tabsLanded, aloneStall, aloneLanded;
    int rows = 0;
    int failures = 0;
    bool overlapped = true;
    for (int i = 0; i < rounds; ++i) {
        engine.push_back(engineAlone(plan));
        const RunRound r = runAlone(server, plan);
        stall.push_back(r.stallMs);
        duration.push_back(r.durationMs);
        rows = r.rows;
        failures += r.failures;
        const TabsRound alone = tabsDuringRun(server, slowerPlan, false);
        aloneStall.push_back(alone.stallMs);
        aloneLanded.push_back(alone.allLandedMs);
        const TabsRound t = tabsDuringRun(server, slowerPlan, true);
        tabsStall.push_back(t.stallMs);
        tabsLanded.push_back(t.allLandedMs);
        overlapped = overlapped && t.runStillGoing;
    }
    std::printf(
        "Runs in the window: %d requests (%d x %d iterations, two assertions each), "
        "median of %d rounds\n",
        kRequests * kIterations, kRequests, kIterations, rounds);
    std::printf(
        "(machine shared with other builds: stalls include time the scheduler gave to others)\n\n");
    bench::printHeader();
    bench::printRow("GUI runner, 1,000 requests: longest stall", bench::median(stall), std::nullopt,
                    "ms", 20);
    bench::printRow("100 tabs during a run: longest stall", bench::median(tabsStall),
                    bench::median(aloneStall), "ms", 20, "100 tabs, no run");
    // The run takes its share of the thread: informative, beside the same tabs alone.
    bench::printRow("100 tabs during a run: all answers landed", bench::median(tabsLanded),
                    bench::median(aloneLanded), "ms", std::nullopt, "100 tabs, no run");
    std::printf(
        "\ndetails: the run took %.0f ms (%.0f requests/s) and showed %d rows, %d failures "
        "in all rounds; the run was %s going when the 100th tab's answer landed\n",
        bench::median(duration), 1000.0 * kRequests * kIterations / bench::median(duration), rows,
        failures, overlapped ? "still" : "NOT always");
    std::printf("         the engine alone (no window, a worker of its own) took %.0f ms\n",
                bench::median(engine));
    std::printf("         rounds (run stall / tabs stall / tabs landed):");
    for (size_t i = 0; i < stall.size(); ++i)
        std::printf("  %.1f/%.1f/%.0f", stall[i], tabsStall[i], tabsLanded[i]);
    std::printf("\n");
    return 0;
}
