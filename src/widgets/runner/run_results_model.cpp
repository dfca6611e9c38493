/*
 * Shows a run's list of exchanges as a read-only table whose length is counted apart from the list
 * itself. setResult points the model at a result and resets it; as that list gets longer, grewTo
 * announces the new rows to the views, and until then they stay hidden behind _rows. data()
 * reaches an exchange through exchangeAt, which checks the row, and takes the words of the Status
 * and Tests columns from two static helpers.
 */
#include "widgets/runner/run_results_model.h"

#include "look/palette.h"
#include "runner/run_records.h"

using namespace Qt::StringLiterals;

RunResultsModel::RunResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

void RunResultsModel::setResult(const RunResult* result) {
    beginResetModel();
    _result = result;
    _rows = result ? int(result->exchanges.size()) : 0;
    endResetModel();
}

// The insertion is announced before _rows changes, as Qt requires: with 3 rows shown and a count
// of 5, rows 3 to 4 go in. The count is cut to what the result holds, so no row is promised before
// its exchange exists, and a count not above _rows does nothing, so repeated calls are harmless.
void RunResultsModel::grewTo(int count) {
    if (!_result) return;
    count = std::min(count, int(_result->exchanges.size()));
    if (count <= _rows) return;
    beginInsertRows({}, _rows, count - 1);
    _rows = count;
    endInsertRows();
}

const RunExchange* RunResultsModel::exchangeAt(int row) const {
    if (!_result || row < 0 || row >= _rows) return nullptr;
    return &_result->exchanges.at(row);
}

QString RunResultsModel::statusText(const RunExchange& e) {
    switch (e.outcome) {
        case RunExchange::Outcome::answered:
            return QString::number(e.response.statusCode);
        case RunExchange::Outcome::failed:
            return u"Not sent"_s;
        case RunExchange::Outcome::skipped:
            return u"Skipped"_s;
        case RunExchange::Outcome::scriptFailed:
            return u"Script error"_s;
        case RunExchange::Outcome::stopped:
            return u"Stopped"_s;
    }
    return {};
}

// Script errors reach the text only when there are no tests. An exchange with 2 passed tests and a
// script error reads "2 passed", and data() marks the error by painting that text red.
QString RunResultsModel::testsText(const RunExchange& e) {
    const int passed = e.passedCount();
    const int failed = e.failedCount();
    if (e.tests.isEmpty()) return e.scriptErrors.isEmpty() ? u"—"_s : u"Script error"_s;
    if (failed == 0) return u"%1 passed"_s.arg(passed);
    return u"%1 passed, %2 failed"_s.arg(passed).arg(failed);
}

// The table is flat, so a valid parent has no rows; otherwise a tree view would find the same rows
// again beneath each row.
int RunResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : _rows;
}

int RunResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant RunResultsModel::data(const QModelIndex& index, int role) const {
    const RunExchange* e = exchangeAt(index.row());
    if (!e) return {};
    const bool answered = e->outcome == RunExchange::Outcome::answered;
    if (role == FailedRole) return e->hasFailure();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
            case iteration:
                // Counted from 0 in the exchange, shown from 1.
                return e->iteration + 1;
            case method:
                return e->sent.method;
            case name:
                return e->folderPath.isEmpty() ? e->name
                                               : e->folderPath.join(u" / "_s) + u" / "_s + e->name;
            case status:
                return statusText(*e);
            case time:
                // Without an answer the cell stays empty rather than showing a 0 that looks
                // measured.
                return answered ? QVariant(u"%1 ms"_s.arg(e->responseTimeMs)) : QVariant();
            case size:
                return answered ? QVariant(u"%1 B"_s.arg(e->sizeBytes)) : QVariant();
            case tests:
                return testsText(*e);
            default:
                return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        if (index.column() == method) return look::methodColor(e->sent.method);
        // A skipped request is no failure and gets the caption colour; the other outcomes without
        // an answer are red.
        if (index.column() == status)
            return answered ? look::statusColor(e->response.statusCode)
                            : QColor::fromRgba(e->outcome == RunExchange::Outcome::skipped
                                                   ? look::kCaption
                                                   : look::kAlertRed);
        // Tested before the green case, so one failure or script error outweighs the tests that
        // passed.
        if (index.column() == tests && (e->failedCount() > 0 || !e->scriptErrors.isEmpty()))
            return QColor::fromRgba(look::kAlertRed);
        if (index.column() == tests && !e->tests.isEmpty())
            return QColor::fromRgba(look::kCountGreen);
        return {};
    }
    if (role == Qt::ToolTipRole && !e->error.isEmpty()) return e->error;
    if (role == Qt::TextAlignmentRole &&
        (index.column() == iteration || index.column() == time || index.column() == size))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant RunResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case iteration:
            return u"Iteration"_s;
        case method:
            return u"Method"_s;
        case name:
            return u"Name"_s;
        case status:
            return u"Status"_s;
        case time:
            return u"Time"_s;
        case size:
            return u"Size"_s;
        case tests:
            return u"Tests"_s;
        default:
            return {};
    }
}
