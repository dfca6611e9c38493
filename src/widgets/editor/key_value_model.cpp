/*
 * Stores the table's rows and answers the view by column kind. Rows change through setRows,
 * appendRow, removeRowAt and setData, each announced with the signals item views rely on; only
 * removeRowAt and setData also emit rowsEdited, which tells the editor to write the request.
 * setRows and appendRow pad short rows, so later code can count on one text per column. An
 * optional hint function adds a note to the last text column, worked out anew each time it is
 * asked for.
 */
#include "widgets/editor/key_value_model.h"

using namespace Qt::StringLiterals;

KeyValueModel::KeyValueModel(QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), _columns(std::move(columns)) {
    // Ends on the last text column, 2 for Enabled, Key, Value, Delete row; with none it stays -1,
    // which matches no cell.
    for (int c = 0; c < _columns.size(); ++c)
        if (_columns.at(c).kind == ColumnKind::text) _lastText = c;
}

KeyValueModel::Hint KeyValueModel::_hintOf(const QModelIndex& index) const {
    // Calling an empty std::function throws, so _hint is tested first.
    if (!_hint || index.column() != _lastText) return {};
    return _hint(_rows.at(index.row()));
}

KeyValueModel::~KeyValueModel() = default;

int KeyValueModel::columnOf(ColumnKind kind) const {
    for (int c = 0; c < _columns.size(); ++c)
        if (_columns.at(c).kind == kind) return c;
    return -1;
}

int KeyValueModel::columnNamed(const QString& name) const {
    for (int c = 0; c < _columns.size(); ++c)
        if (_columns.at(c).name == name) return c;
    return -1;
}

KeyValueModel::Row KeyValueModel::emptyRow() const {
    Row row;
    row.cells.reserve(_columns.size());
    // value(0) gives an empty text for a choice column without entries, where at(0) would be out
    // of range.
    for (const Column& c : _columns)
        row.cells.append(c.kind == ColumnKind::choice ? c.choices.value(0) : QString());
    return row;
}

void KeyValueModel::setRows(QList<Row> rows) {
    beginResetModel();
    _rows = std::move(rows);
    // setData writes cells by column number, which needs every slot to exist: a row of two texts
    // in a table of four columns gets two empty ones.
    for (Row& r : _rows)
        while (r.cells.size() < _columns.size()) r.cells.append(QString());
    endResetModel();
}

void KeyValueModel::appendRow(Row row) {
    while (row.cells.size() < _columns.size()) row.cells.append(QString());
    // The new row's number is the size before appending; views must hear of it through
    // beginInsertRows before the list changes.
    const int at = static_cast<int>(_rows.size());
    beginInsertRows({}, at, at);
    _rows.append(std::move(row));
    endInsertRows();
}

void KeyValueModel::removeRowAt(int row) {
    if (row < 0 || row >= _rows.size()) return;
    beginRemoveRows({}, row, row);
    _rows.removeAt(row);
    endRemoveRows();
    // Sent after endRemoveRows, so a listener that reads rows() finds the row gone.
    Q_EMIT rowsEdited();
}

int KeyValueModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a cell taken as parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

int KeyValueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_columns.size());
}

QVariant KeyValueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const Row& row = _rows.at(index.row());
    const Column& column = _columns.at(index.column());
    switch (column.kind) {
        case ColumnKind::enabled:
            if (role == Qt::CheckStateRole) return row.enabled ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) return column.name;
            return {};
        case ColumnKind::remove:
            if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) return column.name;
            return {};
        case ColumnKind::text:
        case ColumnKind::choice:
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return row.cells.value(index.column());
            // The screen reader says the text, or the column's name for an empty cell.
            if (role == Qt::AccessibleTextRole) {
                const QString text = row.cells.value(index.column());
                return text.isEmpty() ? column.name : text;
            }
            if (role == Qt::AccessibleDescriptionRole) {
                const Hint hint = _hintOf(index);
                // A column named Value with the full hint X reads "Value: X".
                return hint.full.isEmpty() ? column.name : column.name + u": "_s + hint.full;
            }
            if (role == Qt::ToolTipRole) {
                const QString full = _hintOf(index).full;
                return full.isEmpty() ? QVariant() : QVariant(full);
            }
            if (role == kHintRole) {
                const QString shown = _hintOf(index).shown;
                return shown.isEmpty() ? QVariant() : QVariant(shown);
            }
            return {};
    }
    return {};
}

QVariant KeyValueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= _columns.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return _columns.at(section).name;
    return {};
}

Qt::ItemFlags KeyValueModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (_columns.at(index.column()).kind) {
        case ColumnKind::enabled:
            return base | Qt::ItemIsUserCheckable;
        case ColumnKind::remove:
            return base;
        case ColumnKind::text:
        case ColumnKind::choice:
            // Without ItemIsEditable the view opens no editor, which is what keeps a readOnly
            // column from being typed in.
            return _columns.at(index.column()).readOnly ? base : base | Qt::ItemIsEditable;
    }
    return base;
}

bool KeyValueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= _rows.size()) return false;
    Row& row = _rows[index.row()];
    const Column& column = _columns.at(index.column());
    if (column.kind == ColumnKind::enabled && role == Qt::CheckStateRole) {
        const bool enabled = value.value<Qt::CheckState>() == Qt::Checked;
        // An unchanged value counts as success but sends no signals, so the request is not written
        // again.
        if (enabled == row.enabled) return true;
        row.enabled = enabled;
    } else if ((column.kind == ColumnKind::text || column.kind == ColumnKind::choice) &&
               !column.readOnly && role == Qt::EditRole) {
        const QString text = value.toString();
        if (row.cells.value(index.column()) == text) return true;
        row.cells[index.column()] = text;
    } else {
        // A read-only cell, a delete column or an unexpected role is refused with nothing changed.
        return false;
    }
    // A key typed can change the row's hint, drawn in another cell of the row.
    if (_hint)
        Q_EMIT dataChanged(this->index(index.row(), 0),
                           this->index(index.row(), static_cast<int>(_columns.size()) - 1));
    else
        Q_EMIT dataChanged(index, index, {role});
    // The row already holds the new value here, so rowsEdited listeners can read rows() directly.
    Q_EMIT rowsEdited();
    return true;
}
