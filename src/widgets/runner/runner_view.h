#pragma once

#include <QString>
#include <QWidget>

class ExchangeDetail;
class QLabel;
class QProgressBar;
class QSplitter;
class QPushButton;
class QTimer;
class QTreeView;
class RunProvider;
class RunResultsModel;

// The page of one runner tab: the run's name and state, a progress bar, Stop, "Run Failed
// Again" and "Export Results…" (JSON or JUnit XML, from the engine's report writers); the
// table of exchanges filling in as they finish; and below it the exchange of the selected
// row. It follows the provider's signals for its own tab only, and during a run adds the
// new rows and redraws the texts at most every kRedrawMs, so a thousand answers a second
// cost the window a repaint every kRedrawMs, not one per answer.
class RunnerView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunnerView)

public:
    static constexpr int kRedrawMs = 50;

    // The provider is borrowed and must outlive the view.
    RunnerView(RunProvider& runs, QString tabId, QWidget* parent = nullptr);
    ~RunnerView() override;

    [[nodiscard]] const QString& tabId() const { return _tabId; }
    [[nodiscard]] QTreeView* table() const { return _table; }
    [[nodiscard]] RunResultsModel* model() const { return _model; }
    // The selected row's exchange; null until a row was first selected.
    [[nodiscard]] ExchangeDetail* detail() const { return _detail; }
    [[nodiscard]] QProgressBar* progress() const { return _progress; }
    [[nodiscard]] QString stateText() const;

    // Writes the run's results as a JUnit XML report when `path` ends in ".xml", else as
    // the JSON report; false with `*error` set when it cannot be written.
    bool exportTo(const QString& path, QString* error);

private:
    void _rebind();
    void _redraw();
    void _scheduleRedraw();
    void _showSelected();
    void _chooseExport(bool junit);

    RunProvider& _runs;
    QString _tabId;
    QLabel* _title;
    QLabel* _state;
    QProgressBar* _progress;
    QPushButton* _stop;
    QPushButton* _again;
    QPushButton* _export;
    QTreeView* _table;
    RunResultsModel* _model;
    QSplitter* _split;
    QLabel* _hint;
    ExchangeDetail* _detail = nullptr;
    QTimer* _redrawTimer;
    QString _current;  // "“Get invoice”, iteration 2 of 3" while it runs
};
