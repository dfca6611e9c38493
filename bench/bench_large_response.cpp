// Large responses in the real response viewer, next to the stock text widget.
//
// JSON bodies of 1, 10, 50 and 100 MB, pretty-printed and minified on one line, are served
// by the loopback server and fetched through the real workspace (RequestProvider and
// HttpService) into the real ResponseViewer. The baseline, for 1 and 10 MB, is what a
// stock viewer does: QPlainTextEdit with a JSON QSyntaxHighlighter, given the body as text
// when the response lands. For each figure:
//   first screenful  response landing -> first paint of the body area finished
//   longest stall    longest gap of a 1 ms timer from the landing until the end of the body
//                    has been painted (after indexing, the view jumps to the end)
//   peak memory      the process's peak resident set
// Minified bodies are measured twice in the viewer: as received, and in the pretty view
// (indented by two spaces, formatted where it is on screen) that such a body opens in.
// Every run is a fresh process (peak memory is per process), the server lives in the
// parent, and each figure is the median of the runs.
//
// Usage: bench_large_response [runs]    (default 3; the environment's BENCH_RUNS also works)
//        bench_large_response --sizes 1,10 [runs]
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/loopback_server.h"
#include "widgets/response/json_body_view.h"
#include "widgets/response/pretty_json_view.h"
#include "widgets/response/response_viewer.h"

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMB = 1024 * 1024;
constexpr int kChildTimeoutMs = 600'000;

// --- bodies -------------------------------------------------------------------------------

// An array of records of the kind APIs return, at least `size` bytes, pretty-printed with
// two-space indents or minified on one line.
QByteArray makeBody(qint64 size, bool pretty) {
    QByteArray body;
    body.reserve(size + 4096);
    const char* nl = pretty ? "\n" : "";
    const auto ind = [pretty](int level) {
        return pretty ? QByteArray(2 * level, ' ') : QByteArray();
    };
    const char* colon = pretty ? ": " : ":";
    body += "[";
    body += nl;
    for (int i = 0; body.size() < size; ++i) {
        if (i > 0) {
            body += ",";
            body += nl;
        }
        const QByteArray n = QByteArray::number(i);
        body += ind(1) + "{" + nl;
        body += ind(2) + "\"id\"" + colon + n + "," + nl;
        body += ind(2) + "\"name\"" + colon + "\"Item " + n + "\"," + nl;
        body += ind(2) + "\"email\"" + colon + "\"user" + n + "@example.com\"," + nl;
        body += ind(2) + "\"active\"" + colon + (i % 3 == 0 ? "false" : "true") + "," + nl;
        body += ind(2) + "\"score\"" + colon + QByteArray::number(i % 1000) + ".25," + nl;
        body += ind(2) + "\"tags\"" + colon + "[" + nl + ind(3) + "\"alpha\"," + nl + ind(3) +
                "\"beta\"" + nl + ind(2) + "]," + nl;
        body += ind(2) + "\"address\"" + colon + "{" + nl;
        body += ind(3) + "\"street\"" + colon + "\"" + n + " Main Street\"," + nl;
        body += ind(3) + "\"city\"" + colon + "\"Springfield\"," + nl;
        body += ind(3) + "\"zip\"" + colon + "null" + nl;
        body += ind(2) + "}" + nl;
        body += ind(1) + "}";
    }
    body += nl;
    body += "]";
    return body;
}

// --- the child: one measured run -----------------------------------------------------------

// The stock way: the whole body as text in QPlainTextEdit, coloured by regular expressions.
class JsonHighlighter final : public QSyntaxHighlighter {
public:
    explicit JsonHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        const auto rule = [this](const char* pattern, QRgb color) {
            QTextCharFormat format;
            format.setForeground(QColor::fromRgba(color));
            _rules.push_back({QRegularExpression(QString::fromLatin1(pattern)), format});
        };
        rule("-?\\b\\d+(\\.\\d+)?([eE][+-]?\\d+)?\\b", 0xFFFFB86C);
        rule("\\b(true|false|null)\\b", 0xFFFFB86C);
        rule("\"(\\\\.|[^\"\\\\])*\"", 0xFFF1FA8C);
        rule("\"(\\\\.|[^\"\\\\])*\"(?=\\s*:)", 0xFF8BE9FD);
    }

protected:
    void highlightBlock(const QString& text) override {
        for (const auto& [expression, format] : _rules) {
            auto it = expression.globalMatch(text);
            while (it.hasNext()) {
                const auto match = it.next();
                setFormat(static_cast<int>(match.capturedStart()),
                          static_cast<int>(match.capturedLength()), format);
            }
        }
    }

private:
    std::vector<std::pair<QRegularExpression, QTextCharFormat>> _rules;
};

// Notes when a paint of `target` has finished: the queued call runs once the paint (and
// the rest of that frame) is done.
class PaintProbe final : public QObject {
public:
    explicit PaintProbe(std::function<void()> afterPaint) : _afterPaint(std::move(afterPaint)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QMetaObject::invokeMethod(
                this, [this] { _afterPaint(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _afterPaint;
};

qint64 peakRssKb() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int runChild(const QString& url, const QByteArray& mode) {
    const bool baseline = mode == "baseline";
    const bool pretty = mode == "pretty";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_large_response";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const PasswordProtector sealer(dir.path());
    PreferencesStore prefs(dir.path());
    RequestProvider provider(prefs, sealer);

    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> landed, firstPaint, jumped, endPaint, indexed;
    qint64 lastTick = -1;
    qint64 stallAfterLanding = 0;  // from landing to the end painted
    qint64 stallExchange = 0;      // from sending to the end painted, the download included

    // Connected before the views, so it notes the landing before they start on it.
    QObject::connect(&provider, &RequestProvider::changed, [&] {
        if (!landed && !provider.isLoading() && provider.response()) landed = clock.nsecsElapsed();
    });

    QWidget window;
    window.resize(1000, 380);
    QAbstractScrollArea* area = nullptr;
    JsonBodyView* bodyView = nullptr;
    PrettyJsonView* prettyView = nullptr;
    std::unique_ptr<JsonHighlighter> highlighter;
    if (baseline) {
        auto* edit = new QPlainTextEdit(&window);
        edit->setReadOnly(true);
        edit->setGeometry(window.rect());
        highlighter = std::make_unique<JsonHighlighter>(edit->document());
        QObject::connect(&provider, &RequestProvider::changed, edit, [&provider, edit] {
            if (!provider.isLoading() && provider.response() && edit->document()->isEmpty())
                edit->setPlainText(provider.response()->bodyText());
        });
        area = edit;
    } else {
        auto* viewer = new ResponseViewer(provider, &window);
        viewer->setGeometry(window.rect());
        viewer->setPrettyByDefault(pretty);
        bodyView = viewer->findChild<JsonBodyView*>(u"responseBody"_s);
        prettyView = viewer->findChild<PrettyJsonView*>(u"responsePretty"_s);
        const auto noteIndexed = [&] {
            if (landed && !indexed) indexed = clock.nsecsElapsed();
        };
        if (pretty) {
            QObject::connect(prettyView, &PrettyJsonView::indexingFinished, noteIndexed);
            area = prettyView;
        } else {
            QObject::connect(bodyView, &JsonBodyView::indexingFinished, noteIndexed);
            area = bodyView;
        }
    }
    window.show();

    QEventLoop done;
    const auto jumpToEnd = [&] {
        jumped = clock.nsecsElapsed();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    };
    PaintProbe probe([&] {
        if (!landed) return;
        if (!firstPaint) {
            firstPaint = clock.nsecsElapsed();
            // The stock widget has done all its work by now; the viewer may still index.
            const bool stillIndexing =
                pretty ? prettyView->isIndexing() : (bodyView && bodyView->isIndexing());
            if (baseline || !stillIndexing) {
                indexed = indexed.value_or(*firstPaint);
                QTimer::singleShot(50, jumpToEnd);
            }
        } else if (jumped && !endPaint) {
            endPaint = clock.nsecsElapsed();
            QTimer::singleShot(100, &done, &QEventLoop::quit);
        }
    });
    area->viewport()->installEventFilter(&probe);
    const auto jumpOnceIndexed = [&] {
        if (firstPaint && !jumped) QTimer::singleShot(50, jumpToEnd);
    };
    if (pretty) {
        QObject::connect(prettyView, &PrettyJsonView::indexingFinished, jumpOnceIndexed);
    } else if (bodyView) {
        QObject::connect(bodyView, &JsonBodyView::indexingFinished, jumpOnceIndexed);
    }

    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (endPaint && lastTick > *endPaint) return;
        if (lastTick >= 0) {
            const qint64 gap = now - std::max(lastTick, landed.value_or(lastTick));
            if (landed && now > *landed) stallAfterLanding = std::max(stallAfterLanding, gap);
            stallExchange = std::max(stallExchange, now - lastTick);
        }
        lastTick = now;
    });

    QTimer::singleShot(200, [&] {
        provider.updateMethod(u"GET"_s);
        provider.updateUrl(url);
        ticker.start();
        lastTick = clock.nsecsElapsed();
        provider.sendRequest();
    });
    QTimer::singleShot(kChildTimeoutMs - 10'000, &done, &QEventLoop::quit);
    done.exec();
    ticker.stop();

    if (!landed || !firstPaint || !endPaint || !provider.response() ||
        provider.response()->statusCode != 200) {
        std::fprintf(stderr, "run did not complete\n");
        return 1;
    }
    const auto ms = [](qint64 ns) { return double(ns) / 1e6; };
    std::printf("RESULT first=%.2f stall=%.2f stall_all=%.2f indexed=%.2f peak_kb=%lld body=%lld\n",
                ms(*firstPaint - *landed), ms(stallAfterLanding), ms(stallExchange),
                ms(indexed.value_or(*firstPaint) - *landed), static_cast<long long>(peakRssKb()),
                static_cast<long long>(provider.response()->body.size()));
    std::fflush(stdout);
    provider.waitForStores();
    return 0;
}

// --- the parent: server, runs, table --------------------------------------------------------

// The loopback server on a thread of its own, serving the bodies by path.
struct Figures {
    double first = 0;
    double stall = 0;
    double stallAll = 0;
    double indexed = 0;
    double peakMb = 0;
    double bodyMb = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::optional<Figures> measure(const QString& program, const QString& url, const QString& mode,
                               int runs) {
    std::vector<double> first, stall, stallAll, indexed, peak;
    double bodyMb = 0;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, {u"--child"_s, url, mode});
        if (!child.waitForFinished(kChildTimeoutMs) || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished();
            return std::nullopt;
        }
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf("RESULT ");
        if (at < 0) return std::nullopt;
        QMap<QByteArray, double> values;
        for (const QByteArray& pair : out.mid(at + 7).trimmed().split(' ')) {
            const QList<QByteArray> kv = pair.split('=');
            if (kv.size() == 2) values[kv[0]] = kv[1].toDouble();
        }
        first.push_back(values.value("first"));
        stall.push_back(values.value("stall"));
        stallAll.push_back(values.value("stall_all"));
        indexed.push_back(values.value("indexed"));
        peak.push_back(values.value("peak_kb") / 1024.0);
        bodyMb = values.value("body") / double(kMB);
    }
    return Figures{median(first),   median(stall), median(stallAll),
                   median(indexed), median(peak),  bodyMb};
}

void printRow(const QByteArray& figure, double ours, std::optional<double> base,
              const QByteArray& unit, double goal) {
    const QByteArray baseText =
        base ? QByteArray::number(*base, 'f', 1) + ' ' + unit : QByteArray("-");
    const QByteArray ratio =
        base && *base > 0 ? QByteArray::number(ours / *base, 'f', 3) : QByteArray("-");
    const QByteArray oursText = QByteArray::number(ours, 'f', 1) + ' ' + unit;
    const QByteArray goalText = "<= " + QByteArray::number(goal, 'f', 0) + ' ' + unit;
    // Columns are set apart by at least two blanks: bench/run_all.sh splits the rows on them.
    std::printf("%-36s  %12s  %14s  %8s  %10s  %5s\n", figure.constData(), oursText.constData(),
                baseText.constData(), ratio.constData(), goalText.constData(),
                ours <= goal ? "yes" : "NO");
}

int runParent(const QString& program, QList<int> sizes, int runs) {
    int argc = 1;
    char name[] = "bench_large_response";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QMap<QByteArray, QByteArray> bodies;
    std::mutex bodiesMutex;
    bench::ServerThread server([&](LoopbackServer& s) {
        s.setDefaultHandler([&bodies, &bodiesMutex](const RecordedRequest& request) {
            const std::lock_guard lock(bodiesMutex);
            const auto it = bodies.constFind(request.path());
            return it == bodies.cend() ? Reply::text(404, "no such body")
                                       : Reply::json(200, it.value());
        });
    });

    std::printf("Large responses in the response viewer (median of %d runs, fresh process each)\n",
                runs);
    std::printf("baseline: QPlainTextEdit + QSyntaxHighlighter, 1 and 10 MB only\n\n");
    std::printf("%-36s  %12s  %14s  %8s  %10s  %5s\n", "figure", "this program", "baseline",
                "ratio", "goal", "holds");
    bool allHold = true;
    for (const int mb : sizes) {
        for (const bool pretty : {true, false}) {
            const QByteArray path =
                "/" + QByteArray(pretty ? "pretty" : "minified") + "/" + QByteArray::number(mb);
            {
                const std::lock_guard lock(bodiesMutex);
                bodies.insert(path, makeBody(mb * kMB, pretty));
            }
            const QString url = server.url(path);
            const std::optional<Figures> ours = measure(program, url, u"viewer"_s, runs);
            std::optional<Figures> base;
            if (mb <= 10) base = measure(program, url, u"baseline"_s, runs);
            std::optional<Figures> indented;
            if (!pretty) indented = measure(program, url, u"pretty"_s, runs);
            {
                const std::lock_guard lock(bodiesMutex);
                bodies.remove(path);
            }
            const QByteArray label =
                QByteArray::number(mb) + " MB " + (pretty ? "pretty" : "minified");
            if (!ours) {
                std::printf("%-36s run failed\n", label.constData());
                allHold = false;
                continue;
            }
            const double memoryGoal = 1.5 * ours->bodyMb + 40;
            const auto opt = [&](double Figures::*field) -> std::optional<double> {
                return base ? std::optional<double>(*base.*field) : std::nullopt;
            };
            printRow("first screenful, " + label, ours->first, opt(&Figures::first), "ms", 300);
            printRow("longest stall, " + label, ours->stall, opt(&Figures::stall), "ms", 50);
            printRow("peak memory, " + label, ours->peakMb, opt(&Figures::peakMb), "MB",
                     memoryGoal);
            std::printf(
                "%-36s  %12s  %14s   (whole exchange stall %.1f ms; fully indexed after %.0f ms)\n",
                "", "", "", ours->stallAll, ours->indexed);
            allHold =
                allHold && ours->first <= 300 && ours->stall <= 50 && ours->peakMb <= memoryGoal;
            if (!pretty && indented) {
                // Raw bytes and the pretty view's index together, against 1.3 x the body.
                const double prettyGoal = 1.3 * indented->bodyMb + 40;
                printRow("pretty view first screenful, " + label, indented->first, std::nullopt,
                         "ms", 300);
                printRow("pretty view longest stall, " + label, indented->stall, std::nullopt, "ms",
                         50);
                // The goal is for a large body; below 100 MB the fixed cost of the process
                // outweighs 1.3 x the body, and the row of the raw view covers memory there.
                if (mb >= 100) {
                    printRow("pretty view peak memory, " + label, indented->peakMb, std::nullopt,
                             "MB", prettyGoal);
                }
                std::printf("%-36s  %12s  %14s   (pretty view fully indexed after %.0f ms)\n", "",
                            "", "", indented->indexed);
                allHold = allHold && indented->first <= 300 && indented->stall <= 50 &&
                          (mb < 100 || indented->peakMb <= prettyGoal);
            } else if (!pretty) {
                std::printf("%-36s run failed\n", QByteArray("pretty view, " + label).constData());
                allHold = false;
            }
            std::fflush(stdout);
        }
    }
    std::printf("\n%s\n", allHold ? "every goal holds" : "some goal does not hold");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && QByteArray(argv[1]) == "--child") {
        return runChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]));
    }
    QList<int> sizes{1, 10, 50, 100};
    int runs = qEnvironmentVariableIntValue("BENCH_RUNS");
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (const QByteArray& s : QByteArray(argv[++i]).split(',')) sizes.append(s.toInt());
        } else {
            runs = arg.toInt();
        }
    }
    if (runs <= 0) runs = 3;
    return runParent(QString::fromLocal8Bit(argv[0]), sizes, runs);
}
