#pragma once

#include "runner/run_records.h"

#include <QString>

#include <cstdio>

class CollectionRun;

// What brindlewick-run prints while a run goes on and after it. On a terminal: a live
// progress line, failures as they come and a summary table, in colour unless asked not
// to (--no-color, NO_COLOR). Anywhere else (a CI log, a pipe): plain lines, one per
// exchange and one per failed test, no colour and no cursor movement.
class CliReporter final {
public:
    struct Style {
        bool terminal = false;
        bool color = false;
        bool verbose = false;
    };
    CliReporter(const CollectionRun& run, Style style, std::FILE* out);

    // The style for `out` given the options and the environment (NO_COLOR).
    [[nodiscard]] static Style styleFor(std::FILE* out, bool noColor, bool verbose);

    void started();
    void exchangeStarted(int iteration, int itemIndex);
    void exchangeFinished(int index);
    void finished();

    // The summary alone, from a result: for tests of its layout.
    [[nodiscard]] static QString summary(const RunPlan& plan, const RunResult& result, Style style);

private:
    void _print(const QString& text);
    void _clearProgress();
    [[nodiscard]] QString _paint(const QString& text, const char* code) const;

    const CollectionRun& _run;
    Style _style;
    std::FILE* _out;
    bool _progressShown = false;
    int _lastIteration = -1;
};
