// Launch time and memory at rest of the real program, next to a bare Qt window.
//
//   launch          process start (just before the fork) until the first painted frame of
//                   its window. The bench starts its own X server (Xvfb, black root) and
//                   watches it through xcb, not through the program: it waits for the new
//                   top-level window to be mapped, then reads a row of its pixels every
//                   millisecond until one is not black. Qt leaves its windows without an X
//                   background, so the first non-black pixel is the first frame the
//                   program itself painted (the splash's first frame, or the bare window's
//                   empty one). Same for both programs.
//   memory, idle    the program with its main window shown and idle: its peak resident set
//                   (VmHWM) read from /proc 2 s after the splash has handed over (the X
//                   server shows the 1280 x 800 window); the bare window (1280 x 800) read
//                   the same way 3 s after its start.
//   memory, tabs    the real main window built offscreen in a child process, 20 tabs each
//                   holding a 1 MB JSON response from a loopback server, every tab shown
//                   once; its peak resident set, against the same window before any send.
//
// Usage: bench_window [runs]    (default 5)
#include "providers/request_provider.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"
#include "support/loopback_server.h"

#include "bench_support.h"
#include "bench_table.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTabs = 20;
constexpr int kMainWidth = 1280;
// After the hand-over the main layout fades in for 0.8 s; idle is well after that.
constexpr int kSettledMs = 2000;

// --- the X server and the watch on it ----------------------------------------------------

class VirtualScreen final {
public:
    VirtualScreen() {
        _server.setProcessChannelMode(QProcess::SeparateChannels);
        _server.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1600x1000x24"_s,
                                  u"-br"_s, u"-nolisten"_s, u"tcp"_s});
        if (!_server.waitForStarted(10'000)) qFatal("cannot start Xvfb");
        QByteArray number;
        QElapsedTimer wait;
        wait.start();
        while (!number.contains('\n') && wait.elapsed() < 20'000) {
            _server.waitForReadyRead(200);
            number += _server.readAllStandardOutput();
        }
        if (!number.contains('\n')) qFatal("Xvfb did not report its display");
        _display = ":" + number.trimmed();
    }
    ~VirtualScreen() {
        _server.terminate();
        _server.waitForFinished(5000);
    }
    [[nodiscard]] const QByteArray& display() const { return _display; }

private:
    QProcess _server;
    QByteArray _display;
};

class Watch final {
public:
    explicit Watch(const QByteArray& display) {
        _connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(_connection))
            qFatal("cannot connect to %s", display.constData());
        _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(_connection);
    }
    ~Watch() { xcb_disconnect(_connection); }
    Q_DISABLE_COPY_MOVE(Watch)

    // Forgets windows mapped so far.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) std::free(event);
    }

    // Milliseconds from `clock` until the first top-level window mapped from now on shows a
    // non-black pixel in its middle row; nullopt on timeout. `mapped` gets the map time.
    std::optional<double> firstPaint(const QElapsedTimer& clock, double& mapped, int timeoutMs) {
        xcb_window_t window = XCB_NONE;
        uint16_t width = 0;
        uint16_t height = 0;
        while (clock.elapsed() < timeoutMs) {
            if (window == XCB_NONE) {
                while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
                    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && window == XCB_NONE) {
                        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                        if (geometry(map->window, width, height) && width >= 100 && height >= 100) {
                            window = map->window;
                            mapped = double(clock.nsecsElapsed()) / 1e6;
                        }
                    }
                    std::free(event);
                }
            }
            if (window != XCB_NONE) {
                xcb_generic_error_t* error = nullptr;
                xcb_get_image_reply_t* image = xcb_get_image_reply(
                    _connection,
                    xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0,
                                  int16_t(height / 2), width, 1, 0x00ffffff),
                    &error);
                if (error) {
                    std::free(error);
                    geometry(window, width, height);  // resized meanwhile: read the size again
                }
                if (image) {
                    const uint8_t* data = xcb_get_image_data(image);
                    const int length = xcb_get_image_data_length(image);
                    bool painted = false;
                    for (int i = 0; i < length && !painted; ++i) painted = data[i] != 0;
                    std::free(image);
                    if (painted) return double(clock.nsecsElapsed()) / 1e6;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return std::nullopt;
    }

    // The size of the first mapped top-level window, for checking the hand-over happened.
    bool geometry(xcb_window_t window, uint16_t& width, uint16_t& height) {
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr);
        if (!reply) return false;
        width = reply->width;
        height = reply->height;
        std::free(reply);
        return true;
    }

    // The largest mapped top-level window's size now.
    QSize largestWindow() {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(_connection, xcb_query_tree(_connection, _root), nullptr);
        QSize largest;
        if (!tree) return largest;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                _connection, xcb_get_window_attributes(_connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            uint16_t w = 0;
            uint16_t h = 0;
            if (viewable && geometry(children[i], w, h) &&
                w * h > largest.width() * largest.height())
                largest = QSize(w, h);
        }
        std::free(tree);
        return largest;
    }

private:
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = XCB_NONE;
};

// Where a process's resident memory is, from /proc/<pid>/smaps, in MB.
struct Breakdown {
    double heap = 0;       // [heap] and anonymous mappings
    double fonts = 0;      // font files mapped by the font engine
    double libraries = 0;  // shared objects
    double other = 0;      // everything else (shared memory, stacks, data files)
};

Breakdown residentBreakdown(qint64 pid) {
    Breakdown out;
    QFile smaps(u"/proc/%1/smaps"_s.arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return out;
    double* bucket = &out.other;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !line.endsWith(':')) {
            // A mapping's header: address range, perms, offset, device, inode[, path].
            const QByteArray path = fields.size() >= 6 ? fields[5] : QByteArray();
            if (path.isEmpty() || path == "[heap]" || path.startsWith("[anon"))
                bucket = &out.heap;
            else if (path.contains("/fonts/") || path.endsWith(".ttf") || path.endsWith(".otf") ||
                     path.endsWith(".ttc"))
                bucket = &out.fonts;
            else if (path.contains(".so"))
                bucket = &out.libraries;
            else
                bucket = &out.other;
        } else if (line.startsWith("Rss:")) {
            *bucket += fields.value(1).toDouble() / 1024.0;
        }
    }
    return out;
}

struct LaunchRun {
    double mappedMs = 0;
    double paintedMs = 0;
    double peakMb = 0;
    Breakdown atRest;
    QSize windowAtEnd;
};

// Starts `program`, measures its first painted frame, then lets it run: until `settledMs`
// after its start, or, with `mainWidth`, until its window is at least that wide (the
// hand-over happened) and then `settledMs` longer. Reads its peak memory and ends it.
std::optional<LaunchRun> launch(Watch& watch, const QByteArray& display, const QString& program,
                                const QStringList& arguments, int settledMs, int mainWidth = 0) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, QString::fromLatin1(display));
    environment.remove(u"QT_QPA_PLATFORM"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    watch.drain();
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // Returns once the program is exec'd (a few ms, part of the launch anyway); without it
    // QProcess would not report it running outside an event loop.
    if (!process.waitForStarted(10'000)) qFatal("cannot start %s", qPrintable(program));
    LaunchRun run;
    std::optional<double> painted = watch.firstPaint(clock, run.mappedMs, 30'000);
    if (painted) {
        run.paintedMs = *painted;
        qint64 until = settledMs;
        if (mainWidth > 0) {
            until = -1;
            while (clock.elapsed() < 40'000 && process.state() == QProcess::Running) {
                if (watch.largestWindow().width() >= mainWidth) {
                    until = clock.elapsed() + settledMs;
                    break;
                }
                process.waitForFinished(50);
            }
        }
        while (until >= 0 && clock.elapsed() < until && process.state() == QProcess::Running)
            process.waitForFinished(int(std::max<qint64>(1, until - clock.elapsed())));
        run.peakMb = until >= 0 ? bench::peakMemoryMb(process.processId()) : 0;
        if (until >= 0) run.atRest = residentBreakdown(process.processId());
        run.windowAtEnd = watch.largestWindow();
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!painted || run.peakMb == 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(program).fileName()),
                     !painted ? "no painted window within 30 s"
                              : "did not reach its main window within 40 s");
        return std::nullopt;
    }
    return run;
}

// --- memory with 20 tabs of 1 MB (child process, offscreen) --------------------------------

QByteArray makeMegabyteJson() {
    QByteArray body = "[\n";
    for (int i = 0; body.size() < 1024 * 1024 - 200; ++i) {
        body += "  {\n    \"id\": " + QByteArray::number(i) + ",\n    \"name\": \"customer " +
                QByteArray::number(i) + "\",\n    \"email\": \"c" + QByteArray::number(i) +
                "@example.com\",\n    \"active\": true,\n    \"balance\": 1234.5\n  },\n";
    }
    body += "  {}\n]\n";
    return body;
}

int tabsChild(const QString& url) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_window";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir dir;
    MyApp root(dir.path());
    root.window().show();
    auto* splash = root.window().findChild<SplashScreen*>();
    if (!splash) qFatal("no splash screen");
    splash->handOver();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double idle = bench::peakMemoryMb(QCoreApplication::applicationPid());

    RequestProvider& provider = root.requestProvider();
    for (int i = 1; i < kTabs; ++i) provider.addNewTab();
    QStringList ids;
    for (const RequestTab& tab : provider.tabs()) ids.append(tab.id);
    for (const QString& id : std::as_const(ids)) {
        provider.setActiveTab(id);
        provider.updateUrl(url);
        provider.sendRequest();
    }
    const auto allLanded = [&] {
        for (const RequestTab& tab : provider.tabs())
            if (tab.isLoading || !tab.response) return false;
        return true;
    };
    wait.start();
    while (!allLanded() && wait.elapsed() < 60'000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!allLanded()) qFatal("not every tab got its answer");
    qint64 held = 0;
    for (const RequestTab& tab : provider.tabs()) held += tab.response->body.size();
    // Show every tab's response once, the way a user going through them would.
    for (const QString& id : std::as_const(ids)) {
        provider.setActiveTab(id);
        wait.start();
        while (wait.elapsed() < 150) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::printf("RESULT idle=%.2f tabs=%.2f held=%lld\n", idle,
                bench::peakMemoryMb(QCoreApplication::applicationPid()), held);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--tabs-child")
        return tabsChild(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString product = QFileInfo(dir + u"/../brindlewick-api-editor"_s).absoluteFilePath();
    const QString bare = dir + u"/bare_window"_s;
    const QString text = dir + u"/text_window"_s;
    if (!QFileInfo(product).isExecutable() || !QFileInfo(bare).isExecutable() ||
        !QFileInfo(text).isExecutable())
        qFatal("build brindlewick-api-editor, bare_window and text_window first");

    std::vector<double> oursLaunch, bareLaunch, oursIdle, bareIdle, oursMapped, bareMapped;
    std::vector<double> textIdle;
    Breakdown oursRest, bareRest, textRest;
    QSize handedOver;
    {
        VirtualScreen screen;
        Watch watch(screen.display());
        // One unmeasured start of each warms the disk cache, as any second start is.
        launch(watch, screen.display(), bare, {}, 500);
        launch(watch, screen.display(), product, {}, 500);
        for (int i = 0; i < runs; ++i) {
            if (const auto run =
                    launch(watch, screen.display(), product, {}, kSettledMs, kMainWidth)) {
                oursLaunch.push_back(run->paintedMs);
                oursMapped.push_back(run->mappedMs);
                oursIdle.push_back(run->peakMb);
                oursRest = run->atRest;
                handedOver = run->windowAtEnd;
            }
            if (const auto run = launch(watch, screen.display(), bare, {}, 1000)) {
                bareLaunch.push_back(run->paintedMs);
                bareMapped.push_back(run->mappedMs);
            }
            if (const auto run =
                    launch(watch, screen.display(), bare, {u"1280"_s, u"800"_s}, 3000)) {
                bareIdle.push_back(run->peakMb);
                bareRest = run->atRest;
            }
            if (const auto run =
                    launch(watch, screen.display(), text, {u"1280"_s, u"800"_s}, 3000)) {
                textIdle.push_back(run->peakMb);
                textRest = run->atRest;
            }
        }
    }

    std::vector<double> tabsIdle, tabsPeak;
    double heldMb = 0;
    {
        const QByteArray megabyte = makeMegabyteJson();
        bench::ServerThread server([&](LoopbackServer& s) {
            s.route("/megabyte",
                    [megabyte](const RecordedRequest&) { return Reply::json(200, megabyte); });
        });
        for (int i = 0; i < std::max(1, runs / 2); ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {u"--tabs-child"_s, server.url("/megabyte")});
            if (!child.waitForFinished(180'000) || child.exitCode() != 0) {
                std::printf("tabs run failed\n");
                continue;
            }
            const QByteArray out = child.readAllStandardOutput();
            const qsizetype at = out.indexOf("RESULT ");
            if (at < 0) continue;
            for (const QByteArray& pair : out.mid(at + 7).trimmed().split(' ')) {
                const QList<QByteArray> kv = pair.split('=');
                if (kv.size() != 2) continue;
                if (kv[0] == "idle") tabsIdle.push_back(kv[1].toDouble());
                if (kv[0] == "tabs") tabsPeak.push_back(kv[1].toDouble());
                if (kv[0] == "held") heldMb = kv[1].toDouble() / 1048576.0;
            }
        }
    }

    std::printf(
        "Launch and memory at rest, median of %d runs (X: Xvfb started by the bench, no window "
        "manager)\n",
        runs);
    std::printf(
        "(machine shared with other builds: launch times include time the scheduler gave to "
        "others)\n\n");
    bench::printHeader();
    // Both goals are ratios to the bare window measured in the same run.
    bench::printMedians("launch: start to first painted frame", oursLaunch, bareLaunch, "ms",
                        1.25 * bench::median(bareLaunch), "bare window");
    bench::printMedians("memory: main window shown, idle", oursIdle, bareIdle, "MB",
                        1.5 * bench::median(bareIdle), "bare window");
    for (const auto& [name, ours, bare] :
         {std::tuple{"memory at rest: heap", oursRest.heap, bareRest.heap},
          std::tuple{"memory at rest: fonts", oursRest.fonts, bareRest.fonts},
          std::tuple{"memory at rest: libraries", oursRest.libraries, bareRest.libraries},
          std::tuple{"memory at rest: other", oursRest.other, bareRest.other}})
        bench::printRow(name, ours, bare, "MB", std::nullopt, "bare window");
    // The same beside a window that draws text with libcurl loaded: what any window with
    // words in it that can speak HTTP costs. For the ratio only; the goals stay as above.
    bench::printMedians("memory: main window shown, idle", oursIdle, textIdle, "MB", std::nullopt,
                        "text+curl window");
    for (const auto& [name, ours, floor] :
         {std::tuple{"memory at rest: heap", oursRest.heap, textRest.heap},
          std::tuple{"memory at rest: fonts", oursRest.fonts, textRest.fonts},
          std::tuple{"memory at rest: libraries", oursRest.libraries, textRest.libraries},
          std::tuple{"memory at rest: other", oursRest.other, textRest.other}})
        bench::printRow(name, ours, floor, "MB", std::nullopt, "text+curl window");
    // No goal was set for this one; the one for large responses (1.5 x the bodies + 40 MB)
    // on top of the idle window's own goal is the yardstick.
    bench::printMedians("memory: 20 tabs x 1 MB response (offscreen)", tabsPeak, tabsIdle, "MB",
                        60 + 1.5 * kTabs, "same, no tabs");
    std::printf(
        "\ndetails: window mapped after %.1f ms (bare %.1f ms); window after the hand-over "
        "%dx%d;\n",
        bench::median(oursMapped), bench::median(bareMapped), handedOver.width(),
        handedOver.height());
    std::printf("         tabs held %.1f MB of bodies; launches measured %zu/%d (bare %zu/%d)\n",
                heldMb, oursLaunch.size(), runs, bareLaunch.size(), runs);
    return 0;
}
