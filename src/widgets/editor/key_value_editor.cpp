/*
 * Shows one part of the active request as table rows and writes the user's edits back to it. Rows
 * are loaded by _initControllers, reached from reload() or from the provider's two signals through
 * _redraw, which rebuilds only when the rows no longer match. Edits travel the other way: the
 * model emits rowsEdited, the subclass's _rowsEdited runs, and a MapEditor turns all rows into a
 * map and a list of disabled keys. _updating blocks that second path while rows are being loaded.
 * Subclasses start the first load themselves.
 */
#include "widgets/editor/key_value_editor.h"

#include "look/fonts.h"
#include "look/icons.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/common/text_color.h"
#include "widgets/editor/key_value_table.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The order matters: _keyColumn takes the first text column and _valueColumn the next one, here 1
// and 2.
QList<KeyValueModel::Column> KeyValueEditor::standardColumns() {
    return {{.kind = ColumnKind::enabled, .name = u"Enabled"_s, .choices = {}},
            {.kind = ColumnKind::text, .name = u"Key"_s, .choices = {}},
            {.kind = ColumnKind::text, .name = u"Value"_s, .choices = {}},
            {.kind = ColumnKind::remove, .name = u"Delete row"_s, .choices = {}}};
}

// Members are initialised in declaration order, so _look has to stay declared ahead of _model,
// _addButton and _emptyLabel, which read it, and _model ahead of _table.
KeyValueEditor::KeyValueEditor(RequestProvider& provider, Look look, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _look(std::move(look)),
      _model(new KeyValueModel(_look.columns, this)),
      _addButton(new QPushButton(_look.addLabel, this)),
      _table(new KeyValueTable(*_model, this)),
      _emptyLabel(_look.emptyText.isEmpty() ? nullptr : new QLabel(_look.emptyText, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    header->addStretch(1);
    _addButton->setObjectName(u"addRowButton"_s);
    _addButton->setAccessibleName(_look.addLabel);
    _addButton->setFlat(true);
    // In a dialog an auto-default button can be pressed by Enter meant for another field.
    _addButton->setAutoDefault(false);
    _addButton->setCursor(Qt::PointingHandCursor);
    _addButton->setFont(look::uiFont(13, QFont::Medium));
    // The theme's text-button colour (the palette's link colour): the accent itself is too
    // dark to read on the dark theme's background.
    _addButton->setStyleSheet(
        u"QPushButton { color: palette(link); border: none; padding: 6px 10px;"
        " border-radius: 6px; background: transparent; }"
        "QPushButton:hover, QPushButton:focus { background: rgba(127, 127, 127, 36); }"_s);
    _tintAddButton();
    header->addWidget(_addButton);
    column->addLayout(header);
    // A table whose rows come from elsewhere (the URL's path) has nothing to add.
    if (_look.addLabel.isEmpty()) _addButton->hide();
    connect(_addButton, &QPushButton::clicked, this, [this] {
        _addPressed();
        // Typing goes on in the row just made.
        if (_model->rowCount() > 0) _table->editCell(_model->rowCount() - 1, _keyColumn());
    });

    _table->setObjectName(u"keyValueTable"_s);
    _table->setAccessibleName(_look.tableName);
    // The view does not own its delegate, so the delegate gets the table as its parent.
    _table->setItemDelegate(
        new KeyValueDelegate(*_model, _look.outlined, _provider.environments(), _table));
    column->addWidget(_table, 1);
    connect(_table, &KeyValueTable::removeRequested, this, [this](int row) {
        // Read before the removal, which can move the current cell. Deleting row 4 of rows 0 to 4
        // leaves four rows, so the current row becomes min(4, 3) = 3.
        const int column = _table->currentIndex().column();
        _model->removeRowAt(row);
        _showRowsOrEmpty();
        // The keyboard stays in the table, on the row that took the deleted one's place.
        if (_model->rowCount() > 0)
            _table->setCurrentIndex(_model->index(qMin(row, _model->rowCount() - 1), column));
    });
    connect(_model, &KeyValueModel::rowsEdited, this, [this] {
        if (!_updating) _rowsEdited();
    });

    if (_emptyLabel) {
        _emptyLabel->setObjectName(u"emptyText"_s);
        _emptyLabel->setAlignment(Qt::AlignCenter);
        _emptyLabel->setWordWrap(true);
        setTextColor(_emptyLabel, QColor::fromRgba(look::kCaption));
        column->addWidget(_emptyLabel, 1);
    }

    connect(&_provider, &RequestProvider::activeTabChanged, this, &KeyValueEditor::_redraw);
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                // A change in a background tab is skipped, as its rows are built when it becomes
                // active.
                if (fields & _fields() && id == _provider.activeTabId()) _redraw();
            });
}

KeyValueEditor::~KeyValueEditor() = default;

// Looks past columns of other kinds for the next text column, and gives -1 when the key is the
// only one.
int KeyValueEditor::_valueColumn() const {
    const int key = _keyColumn();
    for (int c = key + 1; c < _model->columnCount(); ++c)
        if (_model->columns().at(c).kind == ColumnKind::text) return c;
    return -1;
}

void KeyValueEditor::reload() {
    _initControllers();
}

// The tab id is compared too: two tabs can hold equal maps, and a row with an empty key left in
// one would otherwise stay on screen for the other.
void KeyValueEditor::_redraw() {
    // The rows' own writes leave the two equal, so this rebuilds only for another tab or a
    // part replaced elsewhere (a sample, an opened request). Rows left standing over a
    // replaced map would show entries that are not sent, and the next edit would write
    // them back over the new map.
    if (_lastTabId != _provider.activeTabId() || !_rowsShowRequest(_model->rows()))
        _initControllers();
}

void KeyValueEditor::_initControllers() {
    _updating = true;
    _model->setRows(_rowsFromRequest());
    _lastTabId = _provider.activeTabId();
    _updating = false;
    _showRowsOrEmpty();
}

void KeyValueEditor::_appendEmptyRow() {
    _model->appendRow(_model->emptyRow());
    _showRowsOrEmpty();
}

void KeyValueEditor::_tintAddButton() {
    const QColor link = palette().color(QPalette::Link);
    // _addIconColor starts out invalid, so the first call does draw the icon.
    if (link == _addIconColor) return;
    _addIconColor = link;
    _addButton->setIcon(look::icon(look::Icon::plus, link, 16));
}

void KeyValueEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) _tintAddButton();
}

void KeyValueEditor::_showRowsOrEmpty() {
    // With no empty text the table stays visible even at zero rows.
    if (!_emptyLabel) return;
    const bool empty = _model->rowCount() == 0;
    _table->setVisible(!empty);
    _emptyLabel->setVisible(empty);
}

// With four columns, key column 1 and value column 2, the entry a = 1 becomes the cells "", "a",
// "1", "". Both column numbers must lie below `columns`, since the cells are indexed directly.
QList<KeyValueModel::Row> KeyValueEditor::rowsOfMap(const OrderedMap& map,
                                                    const QStringList& disabled, int keyColumn,
                                                    int valueColumn, int columns) {
    const QSet<QString> off(disabled.cbegin(), disabled.cend());
    QList<Row> rows;
    rows.reserve(map.size());
    for (const auto& [key, value] : map) {
        Row row;
        row.enabled = !off.contains(key);
        row.cells.resize(columns);
        row.cells[keyColumn] = key;
        row.cells[valueColumn] = value;
        rows.append(std::move(row));
    }
    return rows;
}

OrderedMap KeyValueEditor::mapOfRows(const QList<Row>& rows, int keyColumn, int valueColumn,
                                     QStringList* disabled) {
    QList<OrderedMap::Switchable> entries;
    entries.reserve(rows.size());
    for (const Row& row : rows) {
        const QString& key = row.cells.at(keyColumn);
        if (!key.isEmpty()) entries.append({key, row.cells.at(valueColumn), row.enabled});
    }
    return OrderedMap::fromSwitchable(entries, disabled);
}

// ---- MapEditor -------------------------------------------------------------------------

MapEditor::~MapEditor() = default;

QList<KeyValueModel::Row> MapEditor::_rowsFromRequest() const {
    return rowsOfMap(_map(), _disabled(), _keyColumn(), _valueColumn(), model().columnCount());
}

// Compares what the rows stand for, not the rows: a = 1 followed by a row with an empty key still
// matches a map of a = 1. The && makes mapOfRows fill `disabled` before it is compared.
bool MapEditor::_rowsShowRequest(const QList<Row>& rows) const {
    QStringList disabled;
    return mapOfRows(rows, _keyColumn(), _valueColumn(), &disabled) == _map() &&
           disabled == _disabled();
}

void MapEditor::_rowsEdited() {
    if (_isUpdating()) return;
    QStringList disabled;
    const OrderedMap map = mapOfRows(model().rows(), _keyColumn(), _valueColumn(), &disabled);
    _writeMap(map, disabled);
}
