// Find and copy in the response body view, on bodies of 100 MB and 10 MB.
//
//   find, first hit     query set -> the first hit selected and scrolled to (the search
//                       runs on its own thread; this is when the window shows it)
//   find, count of all  query set -> every hit counted
//   find, longest stall longest gap of a 1 ms timer while the search runs
//   copy 10 MB          longest gap of a 1 ms timer from Ctrl+A until the text is on the
//                       clipboard, the clipboard's own call included; beside it that call
//                       alone with the same text
//
// Usage: bench_response_tools [runs]    (default 3)
#include "text/body_search.h"
#include "widgets/response/find_bar.h"
#include "widgets/response/json_body_view.h"

#include "bench_table.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMB = 1024 * 1024;

// Records of the kind APIs return, minified on one line, at least `size` bytes.
QByteArray minifiedBody(qint64 size) {
    QByteArray body;
    body.reserve(size + 4096);
    body += '[';
    for (int i = 0; body.size() < size; ++i) {
        if (i > 0) body += ',';
        const QByteArray n = QByteArray::number(i);
        body += "{\"id\":" + n + ",\"name\":\"Item " + n + "\",\"email\":\"user" + n +
                "@example.com\",\"active\":" + (i % 3 ? "true" : "false") +
                ",\"address\":{\"street\":\"" + n + " Main Street\",\"city\":\"Springfield\"}}";
    }
    body += ']';
    return body;
}

struct FindFigures {
    double firstHit = 0;
    double count = 0;
    double stall = 0;
    qint64 hits = 0;
};

// One search on a fresh bar over `view`'s body, timed against a 1 ms ticker.
std::optional<FindFigures> timeFind(JsonBodyView& view, FindBar& bar,
                                    const BodySearch::Query& query) {
    bar.setQuery({});
    QElapsedTimer clock;
    std::optional<qint64> first, done;
    qint64 last = -1;
    qint64 stall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0) stall = std::max(stall, now - last);
        last = now;
        if (!first && bar.currentHit() >= 0) first = now;
    });
    QSignalSpy finished(&bar, &FindBar::finished);
    ticker.start();
    clock.start();
    last = 0;
    bar.setQuery(query);
    if (bar.currentHit() >= 0) first = clock.nsecsElapsed();
    if (bar.isSearching() && !finished.wait(60'000)) return std::nullopt;
    done = clock.nsecsElapsed();
    // The first hit was scrolled to in the delivery that brought it: once the loop is back.
    QTest::qWait(5);
    ticker.stop();
    if (!first) first = done;
    Q_UNUSED(view);
    return FindFigures{double(*first) / 1e6, double(*done) / 1e6, double(stall) / 1e6,
                       bar.hitCount()};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view = new JsonBodyView(&window);
    auto* bar = new FindBar(*view, &window);
    column->addWidget(bar);
    column->addWidget(view, 1);
    window.resize(1000, 500);
    window.show();
    bar->open();

    std::printf("Find and copy in the body view (median of %d runs)\n\n", runs);
    bench::printHeader();

    const QByteArray big = minifiedBody(100 * kMB);
    view->setBody(big);
    QSignalSpy indexed(view, &JsonBodyView::indexingFinished);
    if (view->isIndexing()) indexed.wait(120'000);

    struct Case {
        QByteArray label;
        BodySearch::Query query;
        bool goals;
    };
    const std::vector<Case> cases = {
        {"100 MB, a word in every record", {u"springfield"_s, false, false, false}, true},
        {"100 MB, whole word, match case", {u"Item"_s, true, true, false}, true},
        {"100 MB, regular expression", {u"user\\d+7@"_s, false, false, true}, false},
    };
    bool allHold = true;
    for (const Case& c : cases) {
        std::vector<double> first, count, stall;
        qint64 hits = 0;
        for (int i = 0; i < runs; ++i) {
            const std::optional<FindFigures> f = timeFind(*view, *bar, c.query);
            if (!f) continue;
            first.push_back(f->firstHit);
            count.push_back(f->count);
            stall.push_back(f->stall);
            hits = f->hits;
        }
        const auto goal = [&](double g) {
            return c.goals ? std::optional<double>(g) : std::nullopt;
        };
        bench::printMedians("find first hit, " + c.label, first, {}, "ms", goal(200));
        bench::printMedians("find count of all, " + c.label, count, {}, "ms", goal(1000));
        bench::printMedians("find longest stall, " + c.label, stall, {}, "ms", goal(50));
        std::printf("%-44s (%lld hits)\n", "", static_cast<long long>(hits));
        if (c.goals && !first.empty()) {
            allHold = allHold && bench::median(first) <= 200 && bench::median(count) <= 1000 &&
                      bench::median(stall) <= 50;
        }
    }
    bar->close();

    // Select all and copy of 10 MB.
    const QByteArray ten = minifiedBody(10 * kMB);
    view->setBody(ten);
    if (view->isIndexing()) QSignalSpy(view, &JsonBodyView::indexingFinished).wait(60'000);
    view->setFocus();
    std::vector<double> stalls, inside;
    for (int i = 0; i < runs; ++i) {
        QApplication::clipboard()->clear();
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 stall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            stall = std::max(stall, now - last);
            last = now;
        });
        ticker.start();
        clock.start();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        stall = std::max(stall, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
        if (!QTest::qWaitFor([] { return !QApplication::clipboard()->text().isEmpty(); }, 30'000))
            continue;
        QTest::qWait(5);
        ticker.stop();
        stalls.push_back(double(stall) / 1e6);
        // The clipboard call alone, with the same text, for comparison.
        const QString text = QString::fromUtf8(ten);
        QApplication::clipboard()->clear();
        clock.restart();
        QApplication::clipboard()->setText(text);
        inside.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    bench::printMedians("select all + copy 10 MB, longest stall", stalls, inside, "ms", 100,
                        "clipboard call");
    allHold = allHold && bench::median(stalls) <= 100;
    std::printf("\n%s\n", allHold ? "every goal holds" : "some goal does not hold");
    return 0;
}
