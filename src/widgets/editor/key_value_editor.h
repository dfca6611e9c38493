#pragma once

#include "models/ordered_map.h"
#include "models/request_tab.h"
#include "widgets/editor/key_value_model.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

class KeyValueTable;
class QLabel;
class QPushButton;
class RequestProvider;

// The common body of the key/value editors (query parameters, headers, and the form
// tables built on them): a table of rows plus an add button, kept in step with one part
// of the active request.
//
//   request ──_rowsFromRequest──► KeyValueModel ◄──edits── KeyValueTable (one view, no
//      ▲                              │                    widget per row; an editor
//      └──────── _writeRows ◄─────────┘ rowsEdited         only in the cell being typed in)
//
// Rows are built from the request when another request tab becomes active, when the page
// is shown again (reload), and when the request's part was replaced elsewhere so that it
// no longer is what the rows stand for. The rows' own writes never rebuild them, so the
// user's focus, caret and not-yet-meaningful rows (an empty key, a repeated key) survive.
// Every edit (each keystroke, a check box, a delete) hands all rows to _writeRows.
class KeyValueEditor : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyValueEditor)

public:
    using Row = KeyValueModel::Row;
    using Column = KeyValueModel::Column;
    using ColumnKind = KeyValueModel::ColumnKind;

    ~KeyValueEditor() override;

    // Builds the rows anew from the active request: the page is being shown again.
    void reload();

    [[nodiscard]] KeyValueModel& model() const { return *_model; }
    [[nodiscard]] KeyValueTable& table() const { return *_table; }

    // Rows of a map editor: every entry of `map` in order, the keys in `disabled` unchecked.
    [[nodiscard]] static QList<Row> rowsOfMap(const OrderedMap& map, const QStringList& disabled,
                                              int keyColumn, int valueColumn, int columns);
    // The map such rows stand for, and in `disabled` (map order) the keys that are off.
    // Empty keys are skipped, keys kept as typed; a repeated key takes the later value at
    // the place of its first occurrence, except that a row switched on wins over rows
    // switched off (so switching off a duplicate never silences the one that is on).
    // Linear in the number of rows.
    [[nodiscard]] static OrderedMap mapOfRows(const QList<Row>& rows, int keyColumn,
                                              int valueColumn, QStringList* disabled);

protected:
    struct Look {
        QString addLabel;   // "Add Param" / "Add Header"
        QString emptyText;  // shown while there are no rows; empty shows nothing
        bool outlined;      // outlined rounded boxes, else plain fields with an underline
        QString tableName;  // the table's name for assistive technology
        // Enabled, Key, Value, Delete row unless a subclass needs more.
        QList<Column> columns = standardColumns();
    };
    [[nodiscard]] static QList<Column> standardColumns();

    // The provider is borrowed and must outlive the view. Subclasses call _initControllers()
    // at the end of their constructor, once the virtual readers can be called.
    KeyValueEditor(RequestProvider& provider, Look look, QWidget* parent);

    // The rows that the active request's part stands for.
    [[nodiscard]] virtual QList<Row> _rowsFromRequest() const = 0;
    // Whether the rows shown still stand for the request's part (then no rebuild).
    [[nodiscard]] virtual bool _rowsShowRequest(const QList<Row>& rows) const = 0;
    // The request fields this editor shows, for the change signal.
    [[nodiscard]] virtual TabFields _fields() const = 0;
    // Writes `rows` back; runs after each edit of a row and after a row was deleted.
    virtual void _rowsEdited() = 0;
    // Runs when the add button is pressed.
    virtual void _addPressed() = 0;

    // Drops every row and builds them from _rowsFromRequest(), without writing anything.
    void _initControllers();
    // Appends an empty row; nothing is written, since an empty key adds nothing.
    void _appendEmptyRow();
    [[nodiscard]] bool _isUpdating() const { return _updating; }
    [[nodiscard]] int _keyColumn() const { return _model->columnOf(ColumnKind::text); }
    [[nodiscard]] int _valueColumn() const;

    void changeEvent(QEvent* event) override;

    RequestProvider& _provider;

private:
    void _redraw();
    void _showRowsOrEmpty();
    // The plus icon in the button's text colour, redrawn when the theme changes it.
    void _tintAddButton();

    Look _look;
    std::optional<QString> _lastTabId;
    bool _updating = false;

    KeyValueModel* _model;  // owned by this widget (QObject child)
    QPushButton* _addButton;
    KeyValueTable* _table;
    QLabel* _emptyLabel;  // null when the look has no empty text
    QColor _addIconColor;
};

// A key/value editor over one map of the request and its list of keys switched off.
class MapEditor : public KeyValueEditor {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapEditor)

public:
    ~MapEditor() override;

protected:
    using KeyValueEditor::KeyValueEditor;

    [[nodiscard]] virtual const OrderedMap& _map() const = 0;
    [[nodiscard]] virtual const QStringList& _disabled() const = 0;
    // Writes the map the rows stand for.
    virtual void _writeMap(const OrderedMap& map, const QStringList& disabled) = 0;

    [[nodiscard]] QList<Row> _rowsFromRequest() const override;
    [[nodiscard]] bool _rowsShowRequest(const QList<Row>& rows) const override;
    void _rowsEdited() override;
    void _addPressed() override { _appendEmptyRow(); }
};
