/*
 * Edits the environments and their variables directly in the provider, with no step to confirm or
 * cancel. The list on the left chooses whose variables the table shows: _fillList rebuilds it and
 * calls _fillTable, which creates the rows through _appendRow. A user's change to a cell travels
 * the other way, through itemChanged to _writeBack, which hands over the whole table. _loading
 * separates the two directions, so it must be set whenever code rather than the user fills cells.
 * Two delegates change only how cells are painted and operated; the items keep the real values.
 */
#include "widgets/editor/environments_dialog.h"

#include "models/variable.h"
#include "providers/environment_provider.h"
#include "widgets/common/secret_field.h"
#include "widgets/interchange/interchange_actions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Set on the list items of environments only; the Globals item has no such data, and _currentId
// tells it apart by that.
constexpr int kIdRole = Qt::UserRole;
constexpr int kLockedRole = Qt::UserRole + 1;  // a sealed value this run cannot open
// A fixed number of dots, so the length of a secret does not show.
const QString kMask = u"••••••"_s;

// Reads the tick from the secret column of the same row, so an index in any column will do.
bool isSecretRow(const QModelIndex& index) {
    return index.siblingAtColumn(EnvironmentsDialog::secretColumn).data(Qt::CheckStateRole) ==
           Qt::Checked;
}

// The value column: a secret shows as dots and is typed as a password, unless revealed
// for the whole table or, while it is edited, by its field's own toggle.
class ValueDelegate final : public QStyledItemDelegate {
public:
    ValueDelegate(const EnvironmentsDialog& dialog, QObject* parent)
        : QStyledItemDelegate(parent), _dialog(dialog) {}

    // The field's toggle starts from the table-wide setting and can then be switched for this one
    // edit.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && isSecretRow(index))
            secret_field::addRevealToggle(line)->setChecked(_dialog.secretsShown());
        return editor;
    }

protected:
    // Replaces only the text to be painted; the item keeps its own, which _writeBack reads. A
    // secret that is empty and not locked stays blank, while a locked one shows dots even if its
    // text is empty, so that it does not look unset.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!isSecretRow(index) || _dialog.secretsShown()) return;
        option->text =
            index.data(kLockedRole).isValid() || !option->text.isEmpty() ? kMask : QString();
    }

private:
    const EnvironmentsDialog& _dialog;
};

// The Enabled and Secret columns: the box drawn in the middle of its cell, and a click
// anywhere in the cell ticks it, so that the target is the cell and not the 13-pixel box.
class CheckCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The cell's own background and selection, then the box alone, centred.
        QStyleOptionViewItem cell = opt;
        // Without this flag the style draws no box of its own, which would otherwise appear at its
        // usual place beside the centred one.
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        cell.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        QStyleOptionViewItem box = opt;
        // Only the size of this rectangle is used; the position is replaced by the centre of the
        // cell.
        const QRect square =
            style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        box.rect = QRect(QPoint(0, 0), square.size());
        box.rect.moveCenter(opt.rect.center());
        // The state flags exclude one another, so all are cleared before one is set. A partly
        // checked state is drawn as off.
        box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
        box.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    }

    // Returning true marks the event as handled, false leaves it to the view. Cells that are
    // disabled or not checkable are left alone.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
            return false;
        switch (event->type()) {
            // The left press is only consumed; the tick changes on release. A double click has two
            // releases, so an unticked box goes on and off again.
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            case QEvent::MouseButtonRelease: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() != Qt::LeftButton ||
                    !option.rect.contains(mouse->position().toPoint()))
                    return false;
                const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                // Writing through the model raises the table's itemChanged, and that is how a tick
                // reaches _writeBack.
                return model->setData(index, checked ? Qt::Unchecked : Qt::Checked,
                                      Qt::CheckStateRole);
            }
            default:
                // Space and Select still tick the current cell.
                return QStyledItemDelegate::editorEvent(event, model, option, index);
        }
    }
};

}  // namespace

// Returns at once, while the dialog is still open. The dialog deletes itself on closing, so the
// caller must not delete it or use the pointer after that. The environments provider is held by
// reference and has to live as long as the dialog.
EnvironmentsDialog* EnvironmentsDialog::open(EnvironmentProvider& environments, QWidget* parent) {
    auto* dialog = new EnvironmentsDialog(environments, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qualified because the static open of this class hides the inherited one.
    dialog->QDialog::open();
    return dialog;
}

EnvironmentsDialog::EnvironmentsDialog(EnvironmentProvider& environments, QWidget* parent)
    : QDialog(parent),
      _environments(environments),
      _list(new QListWidget(this)),
      _table(new QTableWidget(0, 4, this)),
      _renameButton(new QPushButton(u"Rename…"_s, this)),
      _removeButton(new QPushButton(u"Remove"_s, this)),
      _showSecrets(new QCheckBox(u"Show secret values"_s, this)) {
    setObjectName(u"environmentsDialog"_s);
    setWindowTitle(u"Environments"_s);
    setAccessibleName(u"Environments"_s);
    resize(820, 460);

    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    outer->addLayout(columns, 1);

    auto* left = new QVBoxLayout;
    _list->setObjectName(u"environmentList"_s);
    _list->setAccessibleName(u"Environments"_s);
    _list->setFixedWidth(220);
    left->addWidget(_list, 1);
    auto* listButtons = new QHBoxLayout;
    auto* addButton = new QPushButton(u"Add…"_s, this);
    addButton->setObjectName(u"addEnvironmentButton"_s);
    _renameButton->setObjectName(u"renameEnvironmentButton"_s);
    _removeButton->setObjectName(u"removeEnvironmentButton"_s);
    // The program's own buttons, not the stock bevelled ones.
    for (QPushButton* b : {addButton, _renameButton, _removeButton}) {
        b->setProperty("variant", u"outlined"_s);
        listButtons->addWidget(b);
    }
    left->addLayout(listButtons);
    // Below the others: the list's width holds three buttons.
    auto* exportButton = new QPushButton(u"Export…"_s, this);
    exportButton->setObjectName(u"exportEnvironmentButton"_s);
    exportButton->setProperty("variant", u"outlined"_s);
    left->addWidget(exportButton);
    connect(exportButton, &QPushButton::clicked, this,
            [this] { interchange_actions::exportEnvironment(_environments, _currentId(), this); });
    columns->addLayout(left);

    auto* right = new QVBoxLayout;
    _table->setObjectName(u"variableTable"_s);
    _table->setAccessibleName(u"Variables"_s);
    _table->setHorizontalHeaderLabels({u"Enabled"_s, u"Name"_s, u"Value"_s, u"Secret"_s});
    _table->verticalHeader()->hide();
    _table->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    _table->horizontalHeader()->setSectionResizeMode(valueColumn, QHeaderView::Stretch);
    _table->horizontalHeader()->setSectionResizeMode(enabledColumn, QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(secretColumn, QHeaderView::ResizeToContents);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A view does not take ownership of its delegates, so the table is passed as their parent to
    // have them deleted with it. ValueDelegate keeps a reference to this dialog and asks
    // secretsShown when it paints or opens an editor.
    _table->setItemDelegateForColumn(valueColumn, new ValueDelegate(*this, _table));
    for (const int column : {int(enabledColumn), int(secretColumn)})
        _table->setItemDelegateForColumn(column, new CheckCellDelegate(_table));
    _table->verticalHeader()->setDefaultSectionSize(_rowHeight());
    _table->horizontalHeader()->setMinimumSectionSize(56);
    _list->setSpacing(2);
    right->addWidget(_table, 1);
    auto* tableButtons = new QHBoxLayout;
    auto* addVariable = new QPushButton(u"Add Variable"_s, this);
    addVariable->setObjectName(u"addVariableButton"_s);
    auto* removeVariable = new QPushButton(u"Remove Variable"_s, this);
    removeVariable->setObjectName(u"removeVariableButton"_s);
    _showSecrets->setObjectName(u"showSecretsBox"_s);
    for (QPushButton* b : {addVariable, removeVariable}) b->setProperty("variant", u"outlined"_s);
    tableButtons->addWidget(addVariable);
    tableButtons->addWidget(removeVariable);
    tableButtons->addStretch(1);
    tableButtons->addWidget(_showSecrets);
    right->addLayout(tableButtons);
    auto* hint = new QLabel(
        u"Write {{name}} in the URL, parameters, headers, body or auth fields. A variable of "
        "the active environment wins over a global one; secret values are stored sealed."_s,
        this);
    hint->setWordWrap(true);
    hint->setTextFormat(Qt::PlainText);
    right->addWidget(hint);
    columns->addLayout(right, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Return closes the dialog, unless it finishes editing a cell or presses the
    // button that has the focus.
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setProperty("variant", u"filled"_s);
    close->setIcon(QIcon());
    // The box has polished its button already: the variant's rule is picked up anew.
    close->style()->unpolish(close);
    close->style()->polish(close);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Switching the list needs no saving step, since edits were written back as they were made.
    connect(_list, &QListWidget::currentRowChanged, this, [this] { _fillTable(); });
    connect(addButton, &QPushButton::clicked, this, &EnvironmentsDialog::_addEnvironment);
    connect(_renameButton, &QPushButton::clicked, this, &EnvironmentsDialog::_renameEnvironment);
    connect(_removeButton, &QPushButton::clicked, this, &EnvironmentsDialog::_removeEnvironment);
    // _appendRow suppresses the write, so the empty variable stays in the table alone until a cell
    // changes; the name cell is opened for typing right away.
    connect(addVariable, &QPushButton::clicked, this, [this] {
        _appendRow(Variable{});
        _table->setCurrentCell(_table->rowCount() - 1, nameColumn);
        _table->editItem(_table->item(_table->rowCount() - 1, nameColumn));
    });
    // Removing a row raises no itemChanged, so the write is called for here. currentRow is -1 when
    // no cell is current.
    connect(removeVariable, &QPushButton::clicked, this, [this] {
        const int row = _table->currentRow();
        if (row < 0) return;
        _table->removeRow(row);
        _writeBack();
    });
    // Only a repaint is needed, as the masking happens while painting and the items do not change.
    connect(_showSecrets, &QCheckBox::toggled, _table->viewport(), qOverload<>(&QWidget::update));
    // The locked data has to go before _writeBack runs, or the old sealed value would be sent
    // along with the new text. The blocker is there because setData would raise itemChanged again
    // from within this handler. Closing the editor with the text unchanged raises no signal, so
    // the sealed value is kept in that case.
    connect(_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (_loading) return;
        if (item->column() == valueColumn) {
            // A value typed over a sealed one that could not be opened replaces it.
            const QSignalBlocker block(_table);
            item->setData(kLockedRole, QVariant());
        }
        // The tick decides how the value cell beside it is painted, and that cell has not changed
        // itself, so the whole viewport is repainted.
        if (item->column() == secretColumn) _table->viewport()->update();
        _writeBack();
    });

    const Environment* active = _environments.activeEnvironment();
    _fillList(active ? std::optional(active->id) : std::nullopt);
}

EnvironmentsDialog::~EnvironmentsDialog() = default;

bool EnvironmentsDialog::secretsShown() const {
    return _showSecrets->isChecked();
}

// An empty result stands for the globals, or for no current item; _writeBack and the export pass
// it on in that sense.
std::optional<QString> EnvironmentsDialog::_currentId() const {
    const QListWidgetItem* item = _list->currentItem();
    if (!item || !item->data(kIdRole).isValid()) return std::nullopt;
    return item->data(kIdRole).toString();
}

// Rebuilds the list and selects the environment with the given id. Signals are blocked because
// clearing and selecting would each refill the table for an intermediate row; the single
// _fillTable at the end replaces them, and also covers a row number that stays the same while its
// content differs.
void EnvironmentsDialog::_fillList(const std::optional<QString>& select) {
    {
        const QSignalBlocker block(_list);
        _list->clear();
        _list->addItem(u"Globals"_s);
        _list->item(0)->setSizeHint(QSize(0, _rowHeight()));
        // Globals is selected first, so it remains the choice when select is empty or matches no
        // environment.
        _list->setCurrentRow(0);
        const Environment* active = _environments.activeEnvironment();
        for (const Environment& e : _environments.set().environments) {
            auto* item = new QListWidgetItem(
                active && active->id == e.id ? e.name + u"  (active)"_s : e.name, _list);
            item->setData(kIdRole, e.id);
            item->setSizeHint(QSize(0, _rowHeight()));
            if (select == e.id) _list->setCurrentItem(item);
        }
    }
    _fillTable();
}

// Rename and Remove apply to environments only, so they are disabled for the globals. _loading
// covers the entire refill: with three variables, a write after the first row would replace them
// with one.
void EnvironmentsDialog::_fillTable() {
    const std::optional<QString> id = _currentId();
    _renameButton->setEnabled(id.has_value());
    _removeButton->setEnabled(id.has_value());
    const Environment* env = id ? _environments.set().find(*id) : nullptr;
    const QList<Variable>& variables = env ? env->variables : _environments.set().globals;
    _loading = true;
    _table->setRowCount(0);
    for (const Variable& v : variables) _appendRow(v);
    _loading = false;
}

void EnvironmentsDialog::_appendRow(const Variable& variable) {
    // The previous value is restored rather than false: called from _fillTable it must stay true
    // for the rows still to come, while after Add Variable it returns to false. Until all four
    // cells are set, _writeBack must not run, as it uses each item without a null check.
    const bool wasLoading = std::exchange(_loading, true);
    const int row = _table->rowCount();
    _table->insertRow(row);
    auto* enabled = new QTableWidgetItem;
    // Leaving out ItemIsEditable means the cell can be ticked but opens no text editor.
    enabled->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    enabled->setCheckState(variable.enabled ? Qt::Checked : Qt::Unchecked);
    auto* secret = new QTableWidgetItem;
    secret->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    secret->setCheckState(variable.secret ? Qt::Checked : Qt::Unchecked);
    auto* value = new QTableWidgetItem(variable.value);
    // The sealed value travels in its own role, apart from the text, so that _writeBack can return
    // it unchanged.
    if (variable.lockedValue) value->setData(kLockedRole, *variable.lockedValue);
    _table->setItem(row, enabledColumn, enabled);
    _table->setItem(row, nameColumn, new QTableWidgetItem(variable.name));
    _table->setItem(row, valueColumn, value);
    _table->setItem(row, secretColumn, secret);
    _loading = wasLoading;
}

// Replaces the complete variable list of the current environment or the globals, in row order and
// including rows without a name. Names are trimmed but values are not, since spaces may belong to
// a value: a name typed as " host " is stored as "host".
void EnvironmentsDialog::_writeBack() {
    QList<Variable> variables;
    for (int row = 0; row < _table->rowCount(); ++row) {
        const QTableWidgetItem* value = _table->item(row, valueColumn);
        Variable v{.name = _table->item(row, nameColumn)->text().trimmed(),
                   .value = value->text(),
                   .secret = _table->item(row, secretColumn)->checkState() == Qt::Checked,
                   .enabled = _table->item(row, enabledColumn)->checkState() == Qt::Checked};
        // Carries the sealed value through edits made elsewhere in the table; without it, ticking
        // a box in another row would lose it.
        if (value->data(kLockedRole).isValid()) v.lockedValue = value->data(kLockedRole).toString();
        variables.append(std::move(v));
    }
    _environments.setVariables(_currentId(), variables);
}

void EnvironmentsDialog::_addEnvironment() {
    bool ok = false;
    const QString name = QInputDialog::getText(this, u"Add Environment"_s, u"Environment name"_s,
                                               QLineEdit::Normal, u"New Environment"_s, &ok)
                             .trimmed();
    // Cancelling and a name of spaces only both end here without a change.
    if (!ok || name.isEmpty()) return;
    // The id that addEnvironment returns is passed on as the selection, so the table goes straight
    // to that environment.
    _fillList(_environments.addEnvironment(name));
}

void EnvironmentsDialog::_renameEnvironment() {
    const std::optional<QString> id = _currentId();
    const Environment* env = id ? _environments.set().find(*id) : nullptr;
    if (!env) return;
    bool ok = false;
    // Starts from the stored name, not from the list item's text, which may carry the "(active)"
    // suffix.
    const QString name = QInputDialog::getText(this, u"Rename Environment"_s, u"Environment name"_s,
                                               QLineEdit::Normal, env->name, &ok)
                             .trimmed();
    if (!ok || name.isEmpty()) return;
    _environments.renameEnvironment(*id, name);
    // The id does not change with the name, so the same environment is selected again after the
    // rebuild.
    _fillList(id);
}

void EnvironmentsDialog::_removeEnvironment() {
    const std::optional<QString> id = _currentId();
    const Environment* env = id ? _environments.set().find(*id) : nullptr;
    if (!env) return;
    // Closing the question without an answer counts as No; only an explicit Yes removes anything.
    if (QMessageBox::question(this, u"Remove Environment"_s,
                              u"Remove the environment “"_s + env->name +
                                  u"” and its variables?"_s) != QMessageBox::Yes)
        return;
    _environments.removeEnvironment(*id);
    // The id just removed can no longer be selected, so the dialog goes back to the globals.
    _fillList(std::nullopt);
}
