/*
 * Derives counts and verdicts from the records of a run; nothing is cached, so each call walks the
 * lists again. RunResult::totals() sorts every exchange into answered, failed or skipped, and
 * averageResponseMs() relies on that split to recover the answered count. hasFailure() judges a
 * single exchange from its outcome, tests and script errors.
 */
#include "runner/run_records.h"

#include <algorithm>

int RunExchange::passedCount() const {
    return int(std::count_if(tests.cbegin(), tests.cend(),
                             [](const ScriptTestResult& t) { return t.passed && !t.skipped; }));
}

int RunExchange::failedCount() const {
    return int(std::count_if(tests.cbegin(), tests.cend(),
                             [](const ScriptTestResult& t) { return !t.passed && !t.skipped; }));
}

bool RunExchange::hasFailure() const {
    // Being skipped or stopped is no failure in itself, but a failed test or script error recorded
    // in such an exchange still makes it one.
    return outcome == Outcome::failed || outcome == Outcome::scriptFailed || failedCount() > 0 ||
           !scriptErrors.isEmpty();
}

QString runOutcomeName(RunExchange::Outcome outcome) {
    switch (outcome) {
        case RunExchange::Outcome::answered:
            return QStringLiteral("answered");
        case RunExchange::Outcome::failed:
            return QStringLiteral("failed");
        case RunExchange::Outcome::skipped:
            return QStringLiteral("skipped");
        case RunExchange::Outcome::scriptFailed:
            return QStringLiteral("scriptFailed");
        case RunExchange::Outcome::stopped:
            return QStringLiteral("stopped");
    }
    return {};
}

qint64 RunTotals::averageResponseMs() const {
    // Only answered exchanges add to totalResponseMs, so only they may divide it: 5 requests with
    // 1 failed, 1 skipped and 900 ms give 900 / 3 = 300. The division drops fractions.
    const int answered = requests - failedRequests - skippedRequests;
    return answered > 0 ? totalResponseMs / answered : 0;
}

RunTotals RunResult::totals() const {
    RunTotals t;
    int lastIteration = -1;
    for (const RunExchange& ex : exchanges) {
        // Counts changes of iteration, so exchanges must be grouped by iteration: 0, 0, 1 gives 2.
        // Starting from -1 makes iteration 0 count.
        if (ex.iteration != lastIteration) {
            ++t.iterations;
            lastIteration = ex.iteration;
        }
        ++t.requests;
        switch (ex.outcome) {
            case RunExchange::Outcome::answered:
                t.totalResponseMs += ex.responseTimeMs;
                break;
            case RunExchange::Outcome::skipped:
            case RunExchange::Outcome::stopped:
                // Stopped requests have no total of their own and are counted as skipped.
                ++t.skippedRequests;
                break;
            case RunExchange::Outcome::failed:
            case RunExchange::Outcome::scriptFailed:
                ++t.failedRequests;
                break;
        }
        for (const ScriptTestResult& test : ex.tests) {
            ++t.tests;
            if (test.skipped) {
                ++t.skippedTests;
            } else if (!test.passed) {
                ++t.failedTests;
            }
        }
        t.scriptErrors += int(ex.scriptErrors.size());
    }
    return t;
}
