#pragma once

#include "runner/run_records.h"

#include <QByteArray>
#include <QString>

// The reports CI systems read, written from a run's result (finished or stopped part way).
namespace run_reports {

// JUnit XML: one <testsuite> per request and iteration, one <testcase> per test (a
// request without tests gets one for its answer), <failure> with the message, times in
// seconds.
[[nodiscard]] QByteArray junitXml(const RunResult& result);

// JSON: the run, its totals, and every exchange with its request as sent, response
// (status, headers, timings, size), tests and errors.
[[nodiscard]] QByteArray json(const RunResult& result);

// Writes a report atomically; false with `*error` set when it cannot be written.
bool write(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace run_reports
