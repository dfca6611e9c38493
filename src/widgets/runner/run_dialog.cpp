/*
 * Asks how a run should go and turns the answers into a plan and options. The constructor fills
 * the form from the given plan and the environment set, then wires the widgets to two methods:
 * `setDataFile`, through which every change of data file passes, and `_updateRunButton`, which
 * decides whether the run may start. Pressing Run emits `confirmed` and closes the dialog. `plan`
 * and `options` hold no results of their own but read the widgets and the loaded rows at the
 * moment they are called.
 */
#include "widgets/runner/run_dialog.h"

#include "look/palette.h"
#include "providers/environment_provider.h"
#include "runner/iteration_data.h"
#include "runner/run_plan.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/file_dialogs.h"
#include "widgets/common/text_color.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Set on request rows only. A row without this data is a folder, which is how the tree walks below
// tell the two apart.
constexpr int kIdRole = Qt::UserRole + 1;
// Also the ceiling for the number of iterations taken from a data file's rows.
constexpr int kMostIterations = 100000;
// 600,000 ms, which is ten minutes.
constexpr int kLongestDelayMs = 10 * 60 * 1000;

// A spin box's text field carries the name too: that is what a screen reader lands on.
void name(QSpinBox* box, const QString& text) {
    box->setAccessibleName(text);
    if (auto* field = box->findChild<QLineEdit*>()) field->setAccessibleName(text);
}
}  // namespace

RunDialog::RunDialog(RunPlan plan, const EnvironmentProvider& environments, QWidget* parent)
    : QDialog(parent), _plan(std::move(plan)), _environments(environments) {
    setObjectName(u"runDialog"_s);
    setWindowTitle(u"Run \u201c%1\u201d"_s.arg(_plan.name));
    setModal(true);
    setMinimumWidth(480);

    _environment = new QComboBox(this);
    _environment->setObjectName(u"runEnvironment"_s);
    _environment->setAccessibleName(u"Environment"_s);
    // Added without item data, unlike the environments below, whose data is their id. It stays
    // selected when no environment matches the active one.
    _environment->addItem(u"No environment"_s);
    const EnvironmentSet& set = _environments.set();
    for (const Environment& env : set.environments) {
        _environment->addItem(env.name, env.id);
        // The item just added is the last one, hence `count() - 1`. This avoids working out the
        // offset that the "No environment" entry causes.
        if (set.activeEnvironmentId == env.id)
            _environment->setCurrentIndex(_environment->count() - 1);
    }

    _iterations = new QSpinBox(this);
    _iterations->setObjectName(u"runIterations"_s);
    _iterations->setRange(1, kMostIterations);
    name(_iterations, u"Iterations"_s);

    _delay = new QSpinBox(this);
    _delay->setObjectName(u"runDelay"_s);
    _delay->setRange(0, kLongestDelayMs);
    _delay->setSingleStep(100);
    _delay->setSuffix(u" ms"_s);
    name(_delay, u"Delay between requests"_s);

    _dataPath = new QLineEdit(this);
    _dataPath->setObjectName(u"runDataFile"_s);
    _dataPath->setMaxLength(kNoLengthLimit);
    _dataPath->setPlaceholderText(u"None (CSV or JSON)"_s);
    _dataPath->setAccessibleName(u"Data file"_s);
    _dataPath->setClearButtonEnabled(true);
    auto* choose = new QPushButton(u"Choose…"_s, this);
    choose->setObjectName(u"runChooseDataFile"_s);
    choose->setAccessibleName(u"Choose data file"_s);
    _dataStatus = new QLabel(this);
    _dataStatus->setObjectName(u"runDataStatus"_s);
    _dataStatus->setWordWrap(true);
    _dataStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Takes no room in the form until `setDataFile` has something to report.
    _dataStatus->hide();
    auto* dataRow = new QHBoxLayout;
    dataRow->addWidget(_dataPath, 1);
    dataRow->addWidget(choose);
    auto* dataColumn = new QVBoxLayout;
    dataColumn->setSpacing(4);
    dataColumn->addLayout(dataRow);
    dataColumn->addWidget(_dataStatus);

    _stopOnFailure = new QCheckBox(u"Stop on first failure"_s, this);
    _stopOnFailure->setObjectName(u"runStopOnFailure"_s);
    _stopOnFailure->setAccessibleName(u"Stop on first failure"_s);

    // Off unless asked: a run changes none of the user's variables by itself.
    _keepVariables = new QCheckBox(u"Keep variable values"_s, this);
    _keepVariables->setObjectName(u"runKeepVariables"_s);
    _keepVariables->setAccessibleName(u"Keep variable values"_s);
    _keepVariables->setToolTip(
        u"Put the values the scripts set into the environment and the globals after the run"_s);

    auto* form = new QFormLayout;
    form->addRow(u"&Environment:"_s, _environment);
    form->addRow(u"&Iterations:"_s, _iterations);
    form->addRow(u"&Delay:"_s, _delay);
    auto* dataLabel = new QLabel(u"Data &file:"_s, this);
    dataLabel->setBuddy(_dataPath);
    form->addRow(dataLabel, dataColumn);
    form->addRow(_stopOnFailure);
    form->addRow(_keepVariables);

    _requests = new QTreeWidget(this);
    _requests->setObjectName(u"runRequests"_s);
    _requests->setAccessibleName(u"Requests to run"_s);
    _requests->setHeaderHidden(true);
    _requests->setUniformRowHeights(true);
    _requests->setRootIsDecorated(true);
    _requests->setMinimumHeight(180);
    // Must run before `itemChanged` is connected further down. Each row's check state raises that
    // signal, and its handler uses `_count` and `_run`, which are not created yet.
    _fillRequests();
    _count = new QLabel(this);
    _count->setObjectName(u"runRequestCount"_s);
    setTextColor(_count, QColor::fromRgba(look::kCaption));

    auto* cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setFlat(true);
    _run = new QPushButton(u"Run"_s, this);
    _run->setObjectName(u"runStart"_s);
    _run->setProperty("variant", u"filled"_s);
    _run->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_count, 1);
    buttons->addWidget(cancel);
    buttons->addWidget(_run);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    layout->addLayout(form);
    auto* requestsTitle = new QLabel(u"&Requests:"_s, this);
    requestsTitle->setBuddy(_requests);
    layout->addWidget(requestsTitle);
    layout->addWidget(_requests, 1);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_run, &QPushButton::clicked, this, [this] {
        if (!_run->isEnabled()) return;
        // Emitted before the dialog closes, so a directly connected slot can still read `plan()`
        // and `options()` from it.
        Q_EMIT confirmed();
        accept();
    });
    connect(choose, &QPushButton::clicked, this, &RunDialog::_chooseDataFile);
    // Fires on Enter and again when the field loses focus, so the same path can arrive twice.
    // `setDataFile` returns early for the repeat.
    connect(_dataPath, &QLineEdit::editingFinished, this,
            [this] { setDataFile(_dataPath->text().trimmed()); });
    // The clear button empties the field without finishing the edit.
    connect(_dataPath, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) setDataFile({});
    });
    connect(_requests, &QTreeWidget::itemChanged, this, &RunDialog::_updateRunButton);
    // Gives the count its first text and settles whether Run is enabled, as no signal has done so
    // yet. A plan without items starts with "0 requests" and Run disabled.
    _updateRunButton();
}

void RunDialog::_fillRequests() {
    // Folders as the items' paths name them; a request directly in the run's folder sits
    // at the top.
    QHash<QString, QTreeWidgetItem*> folders;
    // Returns the tree item for a folder path and creates the missing levels on the way down. An
    // empty path skips the loop and gives null, which the caller takes as the top of the tree.
    const auto folderItem = [&](const QStringList& path) -> QTreeWidgetItem* {
        QTreeWidgetItem* parent = nullptr;
        for (qsizetype depth = 1; depth <= path.size(); ++depth) {
            // The key is the whole path down to this depth, not just the folder's name, so two
            // folders called "Login" under different parents stay separate. Joining with a control
            // character keeps a folder named "a/b" apart from a folder "b" inside "a".
            const QString key = path.mid(0, depth).join(QChar(u'\x1f'));
            // A reference into the hash: a new key starts as null, and the assignment below stores
            // the item for later requests in the same folder. No other key is inserted while the
            // reference is in use.
            QTreeWidgetItem*& found = folders[key];
            if (!found) {
                found = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(_requests);
                found->setText(0, path.at(depth - 1));
                // With auto-tristate, ticking a folder ticks everything under it, and a folder
                // whose children differ shows as partly checked.
                found->setFlags(found->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
                found->setCheckState(0, Qt::Checked);
                found->setExpanded(true);
            }
            parent = found;
        }
        return parent;
    };
    for (const RunItem& item : std::as_const(_plan.items)) {
        QTreeWidgetItem* parent = folderItem(item.folderPath);
        auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(_requests);
        row->setText(0, item.request.method + u"  "_s + item.name);
        row->setData(0, kIdRole, item.id);
        // A request row is plainly on or off, so only the folders get the automatic state.
        row->setFlags((row->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        row->setCheckState(0, Qt::Checked);
    }
}

int RunDialog::_checkedCount() const {
    int count = 0;
    // The walk visits folders as well, and these are skipped for want of an id. A folder with
    // three requests, two of them checked, counts as 2.
    for (QTreeWidgetItemIterator it(_requests); *it; ++it)
        if (!(*it)->data(0, kIdRole).isNull() && (*it)->checkState(0) == Qt::Checked) ++count;
    return count;
}

// Run needs at least one checked request and a data file without error; having no data file counts
// as no error. Call this after any change to the checks or to `_dataError`.
void RunDialog::_updateRunButton() {
    const int checked = _checkedCount();
    _count->setText(checked == 1 ? u"1 request"_s : u"%1 requests"_s.arg(checked));
    _run->setEnabled(checked > 0 && _dataError.isEmpty());
}

void RunDialog::_chooseDataFile() {
    // On the heap because `open()` below returns at once, while the dialog is still showing. It
    // deletes itself on closing.
    auto* dialog = new QFileDialog(this, u"Choose Data File"_s, QString(),
                                   u"Data files (*.csv *.json);;All files (*)"_s);
    dialog->setObjectName(u"runDataFileDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!path.isEmpty()) setDataFile(path);
    });
    dialog->open();
    // Runs once control is back in the event loop, after the dialog has been opened. Passing the
    // dialog as context drops the call if it is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] { file_dialogs::applyLook(*dialog); });
}

void RunDialog::setDataFile(const QString& path) {
    // The same path has already been dealt with if it is empty, failed, or gave rows. Reading it
    // again would also reset the iterations: after a file of 5 rows the user may have typed 2, and
    // a mere loss of focus must not turn that back into 5.
    if (path == _loadedPath && (path.isEmpty() || !_dataError.isEmpty() || !_rows.isEmpty())) {
        // The field may hold other text than the path in force, for instance when the user types
        // something and then picks the loaded file again in the file dialog.
        if (_dataPath->text().trimmed() != path) _dataPath->setText(path);
        return;
    }
    // Stored before the field is changed. Emptying the field raises `textChanged`, which calls
    // this method again, and the nested call must find the path already in force to return at
    // once.
    _loadedPath = path;
    if (_dataPath->text().trimmed() != path) _dataPath->setText(path);
    // For an empty path this is the whole reset. The iterations box keeps its number.
    _rows.clear();
    _dataError.clear();
    if (path.isEmpty()) {
        _dataStatus->hide();
    } else {
        IterationData data = iteration_data::read(path);
        // A readable file without rows counts as an error too, which keeps Run disabled.
        if (data.error.isEmpty() && data.rows.isEmpty()) data.error = u"The file holds no rows."_s;
        _dataError = data.error;
        _rows = std::move(data.rows);
        if (_dataError.isEmpty()) {
            // Kept as qsizetype until it has been capped, so the narrowing to int cannot overflow:
            // 250,000 rows set the box to 100,000, while the status still names 250,000.
            const qsizetype n = _rows.size();
            _dataStatus->setText(n == 1 ? u"1 row: one iteration"_s
                                        : u"%1 rows: one iteration each"_s.arg(n));
            setTextColor(_dataStatus, QColor::fromRgba(look::kCaption));
            // Each row is an iteration, as on the command line; the user may still ask
            // for another number.
            _iterations->setValue(int(std::min<qsizetype>(n, kMostIterations)));
        } else {
            _dataStatus->setText(_dataError);
            setTextColor(_dataStatus, QColor::fromRgba(look::kAlertRed));
        }
        // Renewed with each text, so that a screen reader does not announce the status of an
        // earlier file.
        _dataStatus->setAccessibleName(_dataStatus->text());
        _dataStatus->show();
    }
    // Last, because the button's state depends on the `_dataError` settled above, including when
    // it has just been cleared.
    _updateRunButton();
}

// The chosen id is looked up again in the current set, so an id the set does not find gives
// nullopt rather than a stale id.
std::optional<QString> RunDialog::environmentId() const {
    const QString id = _environment->currentData().toString();
    return _environments.set().find(id) ? std::optional(id) : std::nullopt;
}

bool RunDialog::keepVariables() const {
    return _keepVariables->isChecked();
}

QString RunDialog::dataError() const {
    return _dataError;
}

RunPlan RunDialog::plan() const {
    QSet<QString> include;
    // Uses the same test as `_checkedCount`. The two must stay in step, or the number shown beside
    // Run would differ from what runs.
    for (QTreeWidgetItemIterator it(_requests); *it; ++it) {
        const QVariant id = (*it)->data(0, kIdRole);
        if (!id.isNull() && (*it)->checkState(0) == Qt::Checked) include.insert(id.toString());
    }
    // `_plan` itself stays whole, so requests unchecked now can be checked again and a later call
    // includes them.
    return run_plan::only(_plan, include);
}

RunOptions RunDialog::options() const {
    RunOptions options;
    const EnvironmentSet& set = _environments.set();
    // If the set finds no such environment, the name and variables keep their defaults, while the
    // globals below are passed on either way.
    if (const Environment* env = set.find(_environment->currentData().toString())) {
        options.environment = env->variables;
        options.environmentName = env->name;
    }
    options.globals = set.globals;
    // Taken from the box, not from the rows: a file of 3 rows with the box changed to 5 hands over
    // 5 iterations and 3 rows.
    options.iterations = _iterations->value();
    options.data = _rows;
    options.delayMs = _delay->value();
    options.bail = _stopOnFailure->isChecked();
    return options;
}
