/*
 * Writes the progress and the results of a run as text. The run's signals drive it in order: the
 * title, then a start and a finish for an exchange, then the summary. The Style chosen at
 * construction decides between a live terminal line and plain output. Finished text goes through
 * one print method, which first erases the progress line; a shared flag records whether that line
 * is on screen. The summary is built from the plan and the result alone, without the reporter's
 * own state.
 */
#include "cli/cli_reporter.h"

#include "runner/collection_run.h"

#include <QStringList>

#include <unistd.h>

namespace {

// Steps by 1024: 1023 gives "1023 B" and 1536 gives "1.5 kB".
QString size(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024) return QStringLiteral("%1 kB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// Switches to seconds from 1000 ms on: 999 gives "999 ms" and 1500 gives "1.5 s".
QString duration(qint64 ms) {
    if (ms < 1000) return QStringLiteral("%1 ms").arg(ms);
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
}

// An exchange without an answer shows its error text. Otherwise the reason is what follows the
// second space of the last hop's status line: "HTTP/1.1 404 Not Found" gives "Not Found". A status
// line without a reason leaves just the code, then size and time.
QString statusText(const RunExchange& ex) {
    if (ex.outcome != RunExchange::Outcome::answered) return ex.error;
    QString reason;
    if (ex.response.details && !ex.response.details->hops.isEmpty()) {
        reason = QString::fromUtf8(
            ex.response.details->hops.last().statusLine.split(' ').mid(2).join(' '));
    }
    return QStringLiteral("%1%2, %3, %4")
        .arg(ex.response.statusCode)
        .arg(reason.isEmpty() ? QString() : u" "_qs + reason)
        .arg(size(ex.sizeBytes), duration(ex.responseTimeMs));
}

QString displayName(const RunExchange& ex) {
    QStringList parts = ex.folderPath;
    parts.append(ex.name);
    return parts.join(QStringLiteral(" / "));
}

}  // namespace

CliReporter::CliReporter(const CollectionRun& run, Style style, std::FILE* out)
    : _run(run), _style(style), _out(out) {}

// Colour needs a terminal, no --no-color, an empty or unset NO_COLOR and a TERM other than "dumb".
// The progress line depends on the terminal alone, so it stays when colour is off.
CliReporter::Style CliReporter::styleFor(std::FILE* out, bool noColor, bool verbose) {
    Style style;
    style.terminal = ::isatty(::fileno(out)) == 1;
    const QByteArray noColorEnv = qgetenv("NO_COLOR");
    style.color = style.terminal && !noColor && noColorEnv.isEmpty() &&
                  qgetenv("TERM") != QByteArrayLiteral("dumb");
    style.verbose = verbose;
    return style;
}

// The code is a terminal colour attribute: 1 bold, 2 dim, 31 red, 32 green. Without colour the
// text comes back unchanged, so callers need not test the style.
QString CliReporter::_paint(const QString& text, const char* code) const {
    if (!_style.color) return text;
    return QStringLiteral("\x1b[%1m%2\x1b[0m").arg(QLatin1StringView(code), text);
}

// The progress line has no newline, so it must be erased before other text is written. The flush
// makes each piece show at once, also in a pipe or a log file.
void CliReporter::_print(const QString& text) {
    _clearProgress();
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), _out);
    std::fflush(_out);
}

// Returns to the first column and erases the row. The flag is set only on a terminal, so these
// control codes do not reach a log or a pipe.
void CliReporter::_clearProgress() {
    if (!_progressShown) return;
    std::fputs("\r\x1b[2K", _out);
    _progressShown = false;
}

void CliReporter::started() {
    _print(QStringLiteral("%1\n\n").arg(_paint(_run.plan().name, "1")));
}

void CliReporter::exchangeStarted(int iteration, int itemIndex) {
    // Iterations count from 0 and the last one starts at -1, so the first also gets its heading. A
    // run of one iteration has none.
    if (iteration != _lastIteration && _run.iterationCount() > 1) {
        _lastIteration = iteration;
        _print(
            _paint(QStringLiteral("Iteration %1/%2").arg(iteration + 1).arg(_run.iterationCount()),
                   "2") +
            u'\n');
    }
    if (!_style.terminal) return;
    const RunItem& item = _run.plan().items.at(itemIndex);
    // The current exchange is not in the result yet, so finished exchanges plus one is its
    // position.
    const int done = int(_run.result().exchanges.size());
    QString line = QStringLiteral("[%1/%2] %3 %4")
                       .arg(done + 1)
                       .arg(_run.expectedCount())
                       .arg(item.request.method, item.name);
    // Cut to 77 characters and an ellipsis, 78 in all, to fit an 80-column row. A line that
    // wrapped would not be erased whole, since the erase code clears a single row.
    if (line.size() > 78) line = line.left(77) + u'…';
    _clearProgress();
    std::fputs(line.toUtf8().constData(), _out);
    std::fflush(_out);
    _progressShown = true;
}

void CliReporter::exchangeFinished(int index) {
    const RunExchange& ex = _run.result().exchanges.at(index);
    const bool bad = ex.hasFailure();
    QString text;
    // Skipped and stopped are tested before failure, so such an exchange is marked SKIP and not
    // FAIL.
    const QString mark =
        ex.outcome == RunExchange::Outcome::skipped || ex.outcome == RunExchange::Outcome::stopped
            ? _paint(QStringLiteral("SKIP"), "2")
        : bad ? _paint(QStringLiteral("FAIL"), "31")
              : _paint(QStringLiteral("PASS"), "32");
    // An exchange that was not sent may have no method of its own; the plan's is shown then. The
    // texts go into one arg() call, so a "%1" inside a name is not taken for a placeholder.
    text += QStringLiteral("%1 %2 %3 [%4]\n")
                .arg(mark,
                     ex.sent.method.isEmpty() ? _run.plan().items.at(ex.itemIndex).request.method
                                              : ex.sent.method,
                     displayName(ex), statusText(ex));
    if (_style.verbose) {
        text += QStringLiteral("     %1\n").arg(ex.sent.url);
        for (const auto& [k, v] : ex.sent.headers)
            text += QStringLiteral("     > %1: %2\n").arg(k, v);
        if (ex.response.details) {
            // With several hops only the last one's headers are listed, and with none the loop
            // runs over an empty list.
            for (const auto& [k, v] : ex.response.details->hops.isEmpty()
                                          ? QList<QPair<QByteArray, QByteArray>>()
                                          : ex.response.details->hops.last().headers) {
                text += QStringLiteral("     < %1: %2\n")
                            .arg(QString::fromUtf8(k), QString::fromUtf8(v));
            }
            // The timings are divided by 1000 to be shown in milliseconds: 2500 prints as 2.5 ms.
            const ResponseTiming& t = ex.response.details->timing;
            text += QStringLiteral(
                        "     dns %1 ms, connect %2 ms, tls %3 ms, wait %4 ms, download %5 ms%6\n")
                        .arg(double(t.dns) / 1000.0, 0, 'f', 1)
                        .arg(double(t.connect) / 1000.0, 0, 'f', 1)
                        .arg(double(t.tls) / 1000.0, 0, 'f', 1)
                        .arg(double(t.wait) / 1000.0, 0, 'f', 1)
                        .arg(double(t.download) / 1000.0, 0, 'f', 1)
                        .arg(ex.response.details->reusedConnection
                                 ? QStringLiteral(", connection reused")
                                 : QString());
        }
    }
    // Failed tests are always added to the text; passed and skipped ones need --verbose.
    for (const ScriptTestResult& t : ex.tests) {
        if (t.skipped) {
            if (_style.verbose)
                text += QStringLiteral("  %1 %2\n").arg(_paint(u"skip"_qs, "2"), t.name);
        } else if (t.passed) {
            if (_style.verbose)
                text += QStringLiteral("  %1 %2\n").arg(_paint(u"pass"_qs, "32"), t.name);
        } else {
            text +=
                QStringLiteral("  %1 %2: %3\n").arg(_paint(u"fail"_qs, "31"), t.name, t.message);
        }
    }
    for (const ScriptError& e : ex.scriptErrors) {
        text += QStringLiteral("  %1 %2\n").arg(_paint(u"error"_qs, "31"), e.text());
    }
    if (_style.verbose) {
        for (const ScriptConsoleEntry& c : ex.console) {
            text += QStringLiteral("  console.%1: %2\n").arg(c.level, c.text);
        }
    }
    // On a terminal only what needs reading stays on screen; the progress line tells the rest.
    if (_style.terminal && !bad && !_style.verbose) return;
    _print(text);
}

void CliReporter::finished() {
    _clearProgress();
    _print(u"\n"_qs + summary(_run.plan(), _run.result(), _style));
}

QString CliReporter::summary(const RunPlan& plan, const RunResult& result, Style style) {
    const RunTotals t = result.totals();
    int testScripts = 0;
    int testScriptErrors = 0;
    int preScripts = 0;
    int preScriptErrors = 0;
    QSet<int> failedIterations;
    int sideRequests = 0;
    for (const RunExchange& ex : result.exchanges) {
        const RunItem& item = plan.items.at(ex.itemIndex);
        // Each script of the chain counts, as newman counts them.
        preScripts += int(item.beforeScripts.size());
        // Scripts after the response count only when the request went out, whether or not an
        // answer came.
        const bool sent = ex.outcome == RunExchange::Outcome::answered ||
                          ex.outcome == RunExchange::Outcome::failed;
        if (sent) testScripts += int(item.afterScripts.size());
        for (const ScriptError& e : ex.scriptErrors) {
            // The label's beginning tells which side a script error belongs to; the titles must
            // keep matching or errors move to the test-scripts row.
            if (e.label.startsWith(scriptEventTitle(ScriptEvent::beforeRequest))) {
                ++preScriptErrors;
            } else {
                ++testScriptErrors;
            }
        }
        if (ex.outcome == RunExchange::Outcome::scriptFailed) ++preScriptErrors;
        // A set, so three failing exchanges in one iteration count as one failed iteration.
        if (ex.hasFailure()) failedIterations.insert(ex.iteration);
        // pm.sendRequest exchanges are requests too, as newman counts them.
        for (const ScriptConsoleEntry& c : ex.console)
            sideRequests += c.level == u"request" ? 1 : 0;
    }
    const bool box = style.terminal;
    const QString h = box ? u"─"_qs : u"-"_qs;
    const QString v = box ? u"│"_qs : u"|"_qs;
    // The columns are 27, 12 and 12 wide, and with the two inner borders that makes 53, the width
    // of the bottom line. Rows pad to 25, 10 and 10 and wide lines to 51, each with a space on
    // both sides. Change these numbers together.
    const auto rule = [&](const QString& left, const QString& mid,
                          const QString& right) -> QString {
        return left + h.repeated(27) + mid + h.repeated(12) + mid + h.repeated(12) + right + u'\n';
    };
    const auto row = [&](const QString& name, int executed, int failed) {
        return QStringLiteral("%1 %2 %1 %3 %1 %4 %1\n")
            .arg(v, name.rightJustified(25), QString::number(executed).rightJustified(10),
                 QString::number(failed).rightJustified(10));
    };
    const auto wide = [&](const QString& text) {
        return QStringLiteral("%1 %2 %1\n").arg(v, text.leftJustified(51));
    };
    QString s;
    s += rule(box ? u"┌"_qs : u"+"_qs, box ? u"┬"_qs : u"+"_qs, box ? u"┐"_qs : u"+"_qs);
    s += QStringLiteral("%1 %2 %1 %3 %1 %4 %1\n")
             .arg(v, QString(25, u' '), u"executed"_qs.rightJustified(10),
                  u"failed"_qs.rightJustified(10));
    s += rule(box ? u"├"_qs : u"+"_qs, box ? u"┼"_qs : u"+"_qs, box ? u"┤"_qs : u"+"_qs);
    s += row(u"iterations"_qs, t.iterations, int(failedIterations.size()));
    s += row(u"requests"_qs, t.requests + sideRequests, t.failedRequests);
    s += row(u"test-scripts"_qs, testScripts, testScriptErrors);
    s += row(u"prerequest-scripts"_qs, preScripts, preScriptErrors);
    // Skipped tests are not executed ones: 10 tests with 2 skipped show 8.
    s += row(u"assertions"_qs, t.tests - t.skippedTests, t.failedTests);
    s += rule(box ? u"├"_qs : u"+"_qs, box ? u"┴"_qs : u"+"_qs, box ? u"┤"_qs : u"+"_qs);
    s += wide(QStringLiteral("total run duration: %1").arg(duration(result.durationMs)));
    s += wide(QStringLiteral("average response time: %1").arg(duration(t.averageResponseMs())));
    if (t.skippedRequests > 0 || t.skippedTests > 0) {
        s += wide(QStringLiteral("skipped: %1 requests, %2 tests")
                      .arg(t.skippedRequests)
                      .arg(t.skippedTests));
    }
    if (result.stopped) s += wide(QStringLiteral("stopped before the end"));
    if (result.bailed) s += wide(QStringLiteral("stopped at the first failure (--bail)"));
    s += (box ? u"└"_qs : u"+"_qs) + h.repeated(53) + (box ? u"┘"_qs : u"+"_qs) + u'\n';

    QStringList failures;
    for (const RunExchange& ex : result.exchanges) {
        // The iteration is named when the run got past its first one. With two iterations a
        // failure in the first reads "(iteration 1)", because the last exchange has index 1; a
        // single iteration adds nothing.
        const QString where =
            QStringLiteral("at \"%1\"%2")
                .arg(displayName(ex), result.exchanges.last().iteration > 0 || ex.iteration > 0
                                          ? QStringLiteral(" (iteration %1)").arg(ex.iteration + 1)
                                          : QString());
        if (ex.outcome == RunExchange::Outcome::failed ||
            ex.outcome == RunExchange::Outcome::scriptFailed) {
            failures.append(QStringLiteral("%1\n      %2\n      %3")
                                .arg(ex.outcome == RunExchange::Outcome::failed ? u"RequestError"_qs
                                                                                : u"ScriptError"_qs,
                                     ex.error, where));
        }
        // One exchange can give several entries: its own error, each failed test and each script
        // error.
        for (const ScriptTestResult& test : ex.tests) {
            if (test.passed || test.skipped) continue;
            failures.append(QStringLiteral("AssertionError: %1\n      %2\n      %3")
                                .arg(test.name, test.message, where));
        }
        for (const ScriptError& e : ex.scriptErrors) {
            failures.append(QStringLiteral("ScriptError\n      %1\n      %2").arg(e.text(), where));
        }
    }
    if (!failures.isEmpty()) {
        s += u'\n';
        for (qsizetype i = 0; i < failures.size(); ++i) {
            s += QStringLiteral("%1. %2\n")
                     .arg(QString::number(i + 1).rightJustified(3), failures.at(i));
        }
    }
    return s;
}
