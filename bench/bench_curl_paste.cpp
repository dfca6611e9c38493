// A large curl command pasted into the URL field: 20,000 -H options (about 330 KB, the size
// that once froze the window for 15 s), with the real request panel and the Headers page
// shown. Figures:
//
//   parse   curl_import::parse of 10,000 / 20,000 / 40,000 headers, on one thread; the
//           40k / 10k ratio shows the growth (4 is linear, 16 quadratic)
//   paste   from the paste to the 20,000 rows in the Headers table, and the longest stall
//           of the event loop meanwhile (a 1 ms timer's longest gap): the command is read
//           off the UI thread, the table takes the rows in one step
//   peer    the real curl reading the same command and sending it to a loopback server
//
// Usage: bench_curl_paste [repeats]    (default 3)
#include "interchange/curl_import.h"
#include "models/json_linear_parse.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/loopback_server.h"
#include "widgets/editor/key_value_editor.h"
#include "widgets/editor/key_value_table.h"
#include "widgets/editor/request_panel.h"
#include "widgets/editor/request_tabs.h"
#include "widgets/interchange/interchange_actions.h"

#include "bench_table.h"

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString command(int headers, const QString& url) {
    QString out = u"curl '"_s + url + u"'"_s;
    out.reserve(headers * 40);
    for (int i = 0; i < headers; ++i) out += u" -H 'X-%1: v%1'"_s.arg(i, 5, 10, QChar(u'0'));
    return out;
}

double parseMs(const QString& text) {
    QElapsedTimer t;
    t.start();
    const CurlImport imported = curl_import::parse(text);
    if (!imported.request) std::printf("parse failed: %s\n", qPrintable(imported.error));
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    LoopbackServer server;
    const QString url = server.url("/paste");

    std::vector<double> p10, p20, p40, pastes, stalls, curls;
    for (int i = 0; i < repeats; ++i) {
        p10.push_back(parseMs(command(10000, url)));
        p20.push_back(parseMs(command(20000, url)));
        p40.push_back(parseMs(command(40000, url)));
        std::printf("run %d: parse 10k %.1f ms, 20k %.1f ms, 40k %.1f ms\n", i + 1, p10.back(),
                    p20.back(), p40.back());
    }
    const QString big = command(20000, url);
    std::printf("command: %lld bytes, 20000 headers\n", qlonglong(big.toUtf8().size()));

    for (int i = 0; i < repeats; ++i) {
        QTemporaryDir home;
        PasswordProtector sealer(home.path() + u"/data"_s);
        PreferencesStore prefs(home.path() + u"/config"_s);
        RequestProvider provider(prefs, sealer);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* panel = new RequestPanel(provider, provider.environments());
        auto* tabs = new RequestTabs(provider);
        layout->addWidget(panel);
        layout->addWidget(tabs, 1);
        window.resize(1200, 800);
        window.show();
        tabs->findChild<QAbstractButton*>(u"HeadersTab"_s)->click();
        app.processEvents();
        KeyValueTable* table = nullptr;
        for (KeyValueTable* t : tabs->findChildren<KeyValueTable*>())
            if (t->isVisible()) table = t;

        QElapsedTimer tick;
        double longest = 0;
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
            tick.restart();
        });
        bool done = false;
        QElapsedTimer total;
        total.start();
        tick.start();
        beat.start();
        interchange_actions::importCurl(provider, big, &window, &window, {},
                                        [&](const QString& problem) {
                                            if (!problem.isEmpty())
                                                std::printf("failed: %s\n", qPrintable(problem));
                                            done = true;
                                        });
        while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
        window.repaint();
        const double ms = double(total.nsecsElapsed()) / 1e6;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 20) app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        beat.stop();
        if (!table || table->model()->rowCount() != 20000)
            std::printf("the table shows %d rows\n", table ? table->model()->rowCount() : -1);
        pastes.push_back(ms);
        stalls.push_back(longest);
        provider.waitForStores();

        // The peer: curl reads the same command and sends it.
        QTemporaryDir scratch;
        QFile script(scratch.filePath(u"command.sh"_s));
        if (!script.open(QIODevice::WriteOnly)) return 1;
        script.write(big.toUtf8() + " -s -o /dev/null\n");
        script.close();
        const qsizetype before = server.requests().size();
        QProcess bash;
        QElapsedTimer peer;
        peer.start();
        bash.start(u"bash"_s, {script.fileName()});
        while (bash.state() != QProcess::NotRunning || server.requests().size() == before)
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        curls.push_back(double(peer.nsecsElapsed()) / 1e6);
        std::printf("run %d: paste to 20,000 rows %.1f ms, longest stall %.1f ms, curl %.1f ms\n",
                    i + 1, ms, longest, curls.back());
    }
    // The tab is stored: what every later start reads back.
    std::vector<double> stores;
    {
        const CurlImport imported = curl_import::parse(big);
        QTemporaryDir keys;
        PasswordProtector sealer(keys.path());
        for (int i = 0; i < repeats; ++i) {
            QElapsedTimer t;
            t.start();
            const std::string text = imported.request->toJson(sealer).dump();
            // Read back as the stored tabs are at start.
            const RequestModel back = RequestModel::fromJson(
                *json_linear_parse::parse(text.data(), text.data() + text.size()), sealer);
            stores.push_back(double(t.nsecsElapsed()) / 1e6);
            if (back.headers.size() != 20000)
                std::printf("read back %lld headers\n", qlonglong(back.headers.size()));
        }
    }
    bench::printHeader();
    bench::printMedians("cURL paste, 20,000 headers: to the table", pastes, curls, "ms", 1000,
                        "curl reads+sends");
    bench::printMedians("cURL paste: longest event-loop stall", stalls, {}, "ms", 100);
    bench::printRow("cURL parse growth, 40k / 10k headers", bench::median(p40) / bench::median(p10),
                    std::nullopt, "x", 6);
    bench::printMedians("cURL parse, 20,000 headers", p20, {}, "ms", std::nullopt);
    bench::printMedians("20,000-header request: store and read back", stores, {}, "ms", 500);
    return 0;
}
