#pragma once

#include "runner/run_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A data file for a run: CSV with a header row, or a JSON array of objects. One row per
// iteration; its values become variables and pm.iterationData. Untrusted text: any bytes
// give rows or a clear error.
struct IterationData {
    QList<IterationRow> rows;
    QString error;  // "Line 3: unterminated quoted field", "Item 2 is not an object", …
};

namespace iteration_data {
constexpr qsizetype kMaxBytes = 100 * 1024 * 1024;
// JSON when the text starts with "[" or "{" (after blanks), else CSV.
[[nodiscard]] IterationData parse(const QByteArray& bytes);
// Reads the file; its error names the file when it cannot be read.
[[nodiscard]] IterationData read(const QString& path);
}  // namespace iteration_data
