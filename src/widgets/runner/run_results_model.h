#pragma once

#include <QAbstractTableModel>

struct RunExchange;
struct RunResult;

// The rows of a runner tab: one per finished request and iteration, in the order they
// finished, read straight from the run's result (nothing is copied). The view appends a
// row per exchangeFinished and resets when the tab gets a new run.
class RunResultsModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunResultsModel)

public:
    enum Column { iteration, method, name, status, time, size, tests, columnCount_ };
    enum Role { FailedRole = Qt::UserRole + 1 };

    explicit RunResultsModel(QObject* parent = nullptr);

    // `result` is borrowed: it must stay valid until the next setResult (null: no rows).
    void setResult(const RunResult* result);
    // The result has grown to `count` exchanges.
    void grewTo(int count);
    [[nodiscard]] const RunExchange* exchangeAt(int row) const;

    // What the Status and Tests columns say for an exchange.
    [[nodiscard]] static QString statusText(const RunExchange& exchange);
    [[nodiscard]] static QString testsText(const RunExchange& exchange);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    const RunResult* _result = nullptr;
    int _rows = 0;
};
