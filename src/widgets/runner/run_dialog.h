#pragma once

#include "runner/run_records.h"

#include <QDialog>

#include <optional>

class EnvironmentProvider;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// "Run Folder…": what a run of one folder (or of the whole tree) takes. The environment
// (the active one first), the iterations, a delay between requests, an optional data file
// (CSV with a header row or a JSON array of objects, one iteration per row; a file that
// cannot be used says why under its field and keeps "Run" off), "Stop on first failure",
// and the requests to include, all checked, grouped by their folders. Confirming emits
// `confirmed`; plan() and options() then hold the choice.
class RunDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunDialog)

public:
    // `plan` is everything the folder holds; the environments are borrowed and must
    // outlive the dialog.
    RunDialog(RunPlan plan, const EnvironmentProvider& environments, QWidget* parent = nullptr);

    // The requests left checked, in their order.
    [[nodiscard]] RunPlan plan() const;
    [[nodiscard]] RunOptions options() const;
    // The environment chosen, and whether the run keeps what its scripts set.
    [[nodiscard]] std::optional<QString> environmentId() const;
    [[nodiscard]] bool keepVariables() const;

    // Reads the data file at `path` (empty: none), as choosing or typing it does.
    void setDataFile(const QString& path);
    [[nodiscard]] QString dataError() const;

Q_SIGNALS:
    void confirmed();

private:
    void _fillRequests();
    void _chooseDataFile();
    void _updateRunButton();
    [[nodiscard]] int _checkedCount() const;

    RunPlan _plan;
    const EnvironmentProvider& _environments;
    QComboBox* _environment;
    QSpinBox* _iterations;
    QSpinBox* _delay;
    QLineEdit* _dataPath;
    QLabel* _dataStatus;
    QCheckBox* _stopOnFailure;
    QCheckBox* _keepVariables;
    QTreeWidget* _requests;
    QLabel* _count;
    QPushButton* _run;
    QList<IterationRow> _rows;
    QString _dataError;
    QString _loadedPath;
};
