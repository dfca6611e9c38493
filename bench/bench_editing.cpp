// What everyday actions cost the user-interface thread in the real main window (offscreen),
// on the real workspace, with nothing else running in the window.
//
//   keystroke   one character typed into the URL field (real key event, then the events it
//               posts), UI-thread CPU; with a 4 MB body in the tab, peer: the same with no
//               body (the cost must not depend on the body)
//   send        Send clicked to "Status: 200" painted in the response band, a small answer
//               from a loopback server on another thread, wall time; the bench sleeps
//               between events as the program's event loop does
//   1,000 tabs  heap in use per open tab (record and tab entry, measured with mallinfo2 over
//               1,000 new tabs), and a click on a tab entry to the switched window painted
//
// Usage: bench_editing [repeats]    (default 30)
#include "providers/request_provider.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"
#include "support/loopback_server.h"

#include "bench_support.h"
#include "bench_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

void settle(int ms = 0) {
    QElapsedTimer wait;
    wait.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (wait.elapsed() < ms);
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

// Notes the moment a widget has been painted.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(5, QByteArray(argv[1]).toInt()) : 30;
    bench::ServerThread server([](LoopbackServer& s) {
        s.route("/small", [](const RecordedRequest&) { return Reply::json(200, "{\"ok\":true}"); });
    });

    QTemporaryDir dir;
    MyApp root(dir.filePath(u"config"_s), dir.filePath(u"keys"_s));
    root.window().resize(1280, 800);
    root.window().show();
    auto* splash = root.window().findChild<SplashScreen*>();
    if (!splash) qFatal("no splash screen");
    splash->handOver();
    settle(1500);  // the fade-in is over
    RequestProvider& provider = root.requestProvider();
    auto* url = root.window().findChild<QLineEdit*>(u"urlField"_s);
    auto* send = root.window().findChild<QPushButton*>(u"sendButton"_s);
    auto* status = root.window().findChild<QLabel*>(u"responseStatus"_s);
    if (!url || !send || !status) qFatal("the main window is not as expected");

    // --- keystrokes --------------------------------------------------------------------------
    const auto typing = [&](int count) {
        std::vector<double> cpu;
        url->setFocus();
        for (int i = 0; i < count; ++i) {
            settle();
            const double before = bench::threadCpuMs();
            QTest::keyClick(url, Qt::Key_A);
            settle();
            cpu.push_back(bench::threadCpuMs() - before);
        }
        return cpu;
    };
    provider.updateBody(QString());
    const std::vector<double> plainKeys = typing(repeats);
    QString body = u"[\n"_s;
    for (int i = 0; body.size() < 4 * 1024 * 1024; ++i)
        body += u"  {\"id\": %1, \"name\": \"customer %1\", \"active\": true},\n"_s.arg(i);
    body += u"  {}\n]\n"_s;
    provider.updateBody(body);
    settle(200);
    const std::vector<double> bodyKeys = typing(repeats);
    provider.updateBody(QString());
    settle(200);

    // --- send to status painted ---------------------------------------------------------------
    std::vector<double> sendToStatus;
    provider.updateUrl(server.url("/small"));
    for (int i = 0; i < repeats; ++i) {
        settle(20);
        PaintWatch watch(status);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(send, Qt::LeftButton);
        // Waits as the program's own event loop does, asleep until something arrives: a
        // loop polling without pause would hold one of the two cores that the network
        // thread and the server's thread share while the answer is on its way.
        QTimer wake;  // bounds each sleep, so the deadline below is seen
        wake.start(20);
        while (!(provider.response() && !provider.isLoading() && watch.painted &&
                 status->text() == u"Status: 200"_s) &&
               clock.elapsed() < 10'000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (clock.elapsed() >= 10'000) qFatal("no answer within 10 s");
        sendToStatus.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    // --- 1,000 tabs ----------------------------------------------------------------------------
    settle(200);
    malloc_trim(0);
    const std::size_t heapBefore = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i) provider.addNewTab();
    settle(500);
    const std::size_t heapAfter = mallinfo2().uordblks;
    const double perTabKb = double(heapAfter - heapBefore) / 1000.0 / 1024.0;

    std::vector<double> switchMs;
    const QList<QAbstractButton*> entries =
        root.window().findChildren<QAbstractButton*>(u"requestTabEntry"_s);
    for (int i = 0; i < repeats; ++i) {
        QAbstractButton* entry = entries.value(int(entries.size()) - 1 - i * 7);
        if (!entry || !entry->isVisible()) continue;
        settle();
        PaintWatch watch(url);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(entry, Qt::LeftButton);
        while (!watch.painted && clock.elapsed() < 5'000) QApplication::processEvents();
        switchMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    if (switchMs.empty()) {
        // Entries off screen: switch through the provider, as a click on one would.
        const QList<RequestTab> tabs = provider.tabs();
        for (int i = 0; i < repeats; ++i) {
            settle();
            PaintWatch watch(url);
            QElapsedTimer clock;
            clock.start();
            provider.setActiveTab(tabs.at(int(tabs.size()) - 1 - i * 7).id);
            while (!watch.painted && clock.elapsed() < 5'000) QApplication::processEvents();
            switchMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }

    bench::printHeader();
    bench::printMedians("URL keystroke, 4 MB body, UI-thread CPU", bodyKeys, plainKeys, "ms", 0.2,
                        "no body");
    bench::printMedians("Send to status painted, small answer", sendToStatus, {}, "ms", 1.5);
    bench::printRow("1,000 tabs: heap per open tab", perTabKb, std::nullopt, "KB", 8);
    bench::printMedians("1,000 tabs: tab switch to window painted", switchMs, {}, "ms", 16);
    provider.waitForStores();
    return 0;
}
