/*
 * Shows one tab's run and keeps the page in step with it. The provider's signals carry a tab id,
 * and those of other tabs are dropped. A started run goes through _rebind, which points the model
 * at the new result; exchange signals only arm a timer, whose _redraw adds the rows and refreshes
 * texts, bar and buttons together; a finished run is redrawn at once. The run is looked up from
 * the provider each time it is needed and may be null. Selecting a row fills the detail page, and
 * exports write the result the tab holds at that moment.
 */
#include "widgets/runner/runner_view.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "providers/run_provider.h"
#include "runner/collection_run.h"
#include "runner/run_reports.h"
#include "widgets/common/file_dialogs.h"
#include "widgets/common/text_color.h"
#include "widgets/interchange/import_notice.h"
#include "widgets/runner/exchange_detail.h"
#include "widgets/runner/run_results_model.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// 999 gives "999 ms", 1500 gives "1.5 s".
QString seconds(qint64 ms) {
    return ms < 1000 ? u"%1 ms"_s.arg(ms) : u"%1 s"_s.arg(double(ms) / 1000.0, 0, 'f', 1);
}

QString plural(qsizetype n, const QString& one, const QString& many) {
    return n == 1 ? QString(u"1 "_s + one) : QString(QString::number(n) + u' ' + many);
}

// A file name from the run's name: no separators or characters a file system refuses.
QString fileStem(const QString& name) {
    QString stem;
    // Other characters turn into dashes, and runs of dashes shrink to one: "My API / v2!" becomes
    // "My-API---v2-", then "My-API-v2-". The shrinking loops because one pass over three dashes
    // still leaves two.
    for (const QChar c : name) stem += (c.isLetterOrNumber() || c == u'-' || c == u'_') ? c : u'-';
    while (stem.contains(u"--"_s)) stem.replace(u"--"_s, u"-"_s);
    // At most one dash is left at each end by now, so removing a single character is enough. A
    // name with nothing usable in it falls back to "run".
    stem = stem.mid(stem.startsWith(u'-') ? 1 : 0);
    if (stem.endsWith(u'-')) stem.chop(1);
    return (stem.isEmpty() ? u"run"_s : stem) + u"-results"_s;
}

}  // namespace

RunnerView::RunnerView(RunProvider& runs, QString tabId, QWidget* parent)
    : QWidget(parent),
      _runs(runs),
      _tabId(std::move(tabId)),
      _model(new RunResultsModel(this)),
      _redrawTimer(new QTimer(this)) {
    setObjectName(u"runnerView"_s);
    setAutoFillBackground(true);

    _title = new QLabel(this);
    _title->setObjectName(u"runTitle"_s);
    _title->setFont(look::uiFont(16, QFont::DemiBold));
    _state = new QLabel(this);
    _state->setObjectName(u"runState"_s);
    _state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _state->setAccessibleName(u"Run state"_s);

    _stop = new QPushButton(u"Stop"_s, this);
    _stop->setObjectName(u"runStop"_s);
    _again = new QPushButton(u"Run Failed Again"_s, this);
    _again->setObjectName(u"runFailedAgain"_s);
    _export = new QPushButton(u"Export Results…"_s, this);
    _export->setObjectName(u"runExport"_s);
    auto* exportMenu = new QMenu(_export);
    exportMenu->setObjectName(u"runExportMenu"_s);
    exportMenu->addAction(u"JSON Report…"_s, this, [this] { _chooseExport(false); });
    exportMenu->addAction(u"JUnit XML Report…"_s, this, [this] { _chooseExport(true); });
    _export->setMenu(exportMenu);

    _progress = new QProgressBar(this);
    _progress->setObjectName(u"runProgress"_s);
    _progress->setAccessibleName(u"Run progress"_s);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(6);

    _table = new QTreeView(this);
    _table->setObjectName(u"runResults"_s);
    _table->setAccessibleName(u"Run results"_s);
    // The model has to be set before the columns are configured, since the header has no sections
    // without it, and before the selection model is connected below, since setModel installs a new
    // one.
    _table->setModel(_model);
    _table->setRootIsDecorated(false);
    _table->setUniformRowHeights(true);
    _table->setAllColumnsShowFocus(true);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->header()->setStretchLastSection(false);
    _table->header()->setSectionResizeMode(QHeaderView::Interactive);
    // The name column takes the width the others leave. The last section's own stretching is off,
    // or the Tests column would compete for that space.
    _table->header()->setSectionResizeMode(RunResultsModel::name, QHeaderView::Stretch);
    _table->setColumnWidth(RunResultsModel::iteration, 80);
    _table->setColumnWidth(RunResultsModel::method, 80);
    _table->setColumnWidth(RunResultsModel::status, 100);
    _table->setColumnWidth(RunResultsModel::time, 80);
    _table->setColumnWidth(RunResultsModel::size, 90);
    _table->setColumnWidth(RunResultsModel::tests, 150);

    // The exchange's page is made when a row is first selected: a run opens at once.
    _hint = new QLabel(u"Select a row to see its request, response and tests."_s, this);
    _hint->setObjectName(u"runDetailHint"_s);
    _hint->setAlignment(Qt::AlignCenter);
    setTextColor(_hint, QColor::fromRgba(look::kCaption));

    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 12, 12, 8);
    head->setSpacing(8);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(_title);
    names->addWidget(_state);
    head->addLayout(names, 1);
    head->addWidget(_stop);
    head->addWidget(_again);
    head->addWidget(_export);

    _split = new QSplitter(Qt::Vertical, this);
    _split->setChildrenCollapsible(false);
    _split->addWidget(_table);
    _split->addWidget(_hint);
    _split->setStretchFactor(0, 1);
    _split->setStretchFactor(1, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(head);
    column->addWidget(_progress);
    column->addWidget(_split, 1);

    _redrawTimer->setSingleShot(true);
    _redrawTimer->setInterval(kRedrawMs);
    connect(_redrawTimer, &QTimer::timeout, this, &RunnerView::_redraw);

    connect(_stop, &QPushButton::clicked, this, [this] { _runs.stop(_tabId); });
    connect(_again, &QPushButton::clicked, this, [this] { _runs.runFailedAgain(_tabId); });
    connect(_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &RunnerView::_showSelected);
    connect(&_runs, &RunProvider::runStarted, this, [this](const QString& id) {
        if (id == _tabId) _rebind();
    });
    connect(&_runs, &RunProvider::exchangeStarted, this,
            [this](const QString& id, int iteration, int item) {
                if (id != _tabId) return;
                const CollectionRun* run = _runs.run(_tabId);
                // The item number indexes the plan, so it is checked against the plan's size
                // before the name is read.
                if (!run || item < 0 || item >= run->plan().items.size()) return;
                _current = u"\u201c%1\u201d"_s.arg(run->plan().items.at(item).name);
                if (run->iterationCount() > 1)
                    _current +=
                        u", iteration %1 of %2"_s.arg(iteration + 1).arg(run->iterationCount());
                _scheduleRedraw();
            });
    connect(&_runs, &RunProvider::exchangeFinished, this, [this](const QString& id, int) {
        if (id != _tabId) return;
        // Rows go in with the texts, a batch per redraw: each insertion repaints the table,
        // and a repaint per answer would cost more than the answers themselves.
        _scheduleRedraw();
    });
    connect(&_runs, &RunProvider::runFinished, this, [this](const QString& id) {
        if (id != _tabId) return;
        _current.clear();
        if (const CollectionRun* run = _runs.run(_tabId))
            _model->grewTo(int(run->result().exchanges.size()));
        // The redraw below covers whatever the pending one would have shown.
        _redrawTimer->stop();
        _redraw();
    });
    // Comes last because it redraws, which touches the widgets made above. It also picks up a run
    // that was already there when the view was made.
    _rebind();
}

RunnerView::~RunnerView() = default;

void RunnerView::_rebind() {
    const CollectionRun* run = _runs.run(_tabId);
    _model->setResult(run ? &run->result() : nullptr);
    // Resetting the model clears the table's current row without emitting currentChanged, so
    // _showSelected is not called and the detail would go on showing an exchange of the previous
    // result.
    if (_detail) _detail->display(nullptr);
    _current.clear();
    _redraw();
}

void RunnerView::_scheduleRedraw() {
    // A timer already running is not restarted: answers arriving faster than the interval would
    // otherwise push the redraw back again and again, and the page would stand still until they
    // paused.
    if (!_redrawTimer->isActive()) _redrawTimer->start();
}

// Builds the line from parts that apply, joined by dots, for example "Finished in 1.5 s · 4
// requests · 1 skipped · average 120 ms · 7/9 tests passed". Request totals wait for the end of
// the run, while tests and script errors are counted as they come in. Without a run the text is
// empty.
QString RunnerView::stateText() const {
    const CollectionRun* run = _runs.run(_tabId);
    if (!run) return {};
    const RunResult& result = run->result();
    const RunTotals totals = result.totals();
    const qsizetype done = result.exchanges.size();
    QStringList parts;
    if (run->isRunning() || !result.finished) {
        // The request under way is counted too: with 2 exchanges done of 5 expected this reads
        // "Running 3 of 5".
        parts << u"Running %1 of %2"_s.arg(done + (run->isRunning() ? 1 : 0))
                     .arg(std::max<qsizetype>(run->expectedCount(), done));
        if (!_current.isEmpty()) parts << _current;
    } else if (result.bailed) {
        // Asked before `stopped`, so a run with both flags set names the failure as its reason.
        parts << u"Stopped at the first failure after %1"_s.arg(seconds(result.durationMs));
    } else if (result.stopped) {
        parts << u"Stopped after %1"_s.arg(seconds(result.durationMs));
    } else {
        parts << u"Finished in %1"_s.arg(seconds(result.durationMs));
    }
    if (!run->isRunning() && result.finished) {
        parts << plural(totals.requests, u"request"_s, u"requests"_s);
        if (totals.failedRequests > 0) parts << u"%1 not sent"_s.arg(totals.failedRequests);
        if (totals.skippedRequests > 0) parts << u"%1 skipped"_s.arg(totals.skippedRequests);
        // With nothing but skipped requests there is no response time to average.
        if (totals.requests > totals.skippedRequests)
            parts << u"average %1 ms"_s.arg(totals.averageResponseMs());
    }
    if (totals.tests > 0) {
        // Skipped tests count on neither side: 10 tests with 2 failed and 1 skipped give "7/9
        // tests passed".
        parts << u"%1/%2 tests passed"_s
                     .arg(totals.tests - totals.failedTests - totals.skippedTests)
                     .arg(totals.tests - totals.skippedTests);
    }
    if (totals.scriptErrors > 0)
        parts << plural(totals.scriptErrors, u"script error"_s, u"script errors"_s);
    return parts.join(u"  ·  "_s);
}

void RunnerView::_redraw() {
    const CollectionRun* run = _runs.run(_tabId);
    if (run) _model->grewTo(int(run->result().exchanges.size()));
    _title->setText(run ? run->plan().name : QString());
    _title->setAccessibleName(_title->text());
    const QString state = stateText();
    // The user can select this text with the mouse, so it is left alone while it stays the same.
    if (_state->text() != state) _state->setText(state);
    const bool running = run && run->isRunning();
    const qsizetype done = run ? run->result().exchanges.size() : 0;
    const int expected = run ? std::max<int>(run->expectedCount(), int(done)) : 0;
    // The upper end is at least 1, because Qt shows a range of 0 to 0 as a busy indicator. When
    // nothing is running the value equals that upper end, so the bar is full.
    _progress->setRange(0, std::max(1, expected));
    _progress->setValue(running ? int(done) : std::max(1, expected));
    // Judged only after the run has ended. Failed tests, requests not sent and script errors turn
    // the state red; skipped requests do not.
    const bool failed =
        run && !running &&
        (run->result().totals().failedTests > 0 || run->result().totals().failedRequests > 0 ||
         run->result().totals().scriptErrors > 0);
    setTextColor(_state, QColor::fromRgba(failed ? look::kAlertRed : look::kCaption));
    _stop->setEnabled(running);
    _again->setEnabled(run && !running && !_runs.failedItems(_tabId).isEmpty());
    _export->setEnabled(run && !running && done > 0);
}

void RunnerView::_showSelected() {
    // With no current row the index is invalid and its row is -1, for which exchangeAt returns
    // null.
    const RunExchange* exchange = _model->exchangeAt(_table->currentIndex().row());
    if (!_detail) {
        if (!exchange) return;
        _detail = new ExchangeDetail;
        // The sizes are read before the swap and set again after it, so the divider stays where
        // the user put it. replaceWidget takes ownership of the new page and hands back the hint
        // without a parent, which is why it is deleted here.
        const QList<int> sizes = _split->sizes();
        delete _split->replaceWidget(1, _detail);
        _hint = nullptr;
        _split->setSizes(sizes);
    }
    _detail->display(exchange);
}

bool RunnerView::exportTo(const QString& path, QString* error) {
    const CollectionRun* run = _runs.run(_tabId);
    if (!run) {
        if (error) *error = u"There are no results to export."_s;
        return false;
    }
    // The ending of the path alone picks the format, in either case of letters; a name without
    // ".xml" gets JSON.
    const bool junit = path.endsWith(u".xml"_s, Qt::CaseInsensitive);
    const QByteArray bytes =
        junit ? run_reports::junitXml(run->result()) : run_reports::json(run->result());
    return run_reports::write(path, bytes, error);
}

void RunnerView::_chooseExport(bool junit) {
    const CollectionRun* run = _runs.run(_tabId);
    if (!run) return;
    const QString proposed = fileStem(run->plan().name) + (junit ? u".xml"_s : u".json"_s);
    auto* dialog = new QFileDialog(this, u"Export Results"_s, proposed,
                                   junit ? u"JUnit XML (*.xml)"_s : u"JSON (*.json)"_s);
    dialog->setObjectName(u"runExportDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(junit ? u"xml"_s : u"json"_s);
    // The dialog does not block, so the run may have changed by the time a file is picked;
    // exportTo looks it up again.
    connect(dialog, &QFileDialog::fileSelected, this, [this, junit](QString path) {
        if (path.isEmpty()) return;
        // The kind chosen wins over a name that says otherwise.
        const bool xml = path.endsWith(u".xml"_s, Qt::CaseInsensitive);
        // exportTo goes by the ending, so the ending must agree with the menu choice: "a.xml"
        // picked for JSON becomes "a.xml.json", and "a.json" picked for JUnit becomes
        // "a.json.xml". For JSON, "a.txt" keeps its name.
        if (junit != xml) path += junit ? u".xml"_s : u".json"_s;
        QString error;
        if (exportTo(path, &error))
            ImportNotice::show(window(), u"Results exported"_s, {path});
        else
            ImportNotice::show(window(), u"Could not export the results"_s, {error});
    });
    dialog->open();
    // Runs once control is back in the event loop, after open(). With the dialog as context, the
    // call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, dialog, [dialog] { file_dialogs::applyLook(*dialog); });
}
