#pragma once

#include "models/ordered_map.h"
#include "models/request_tab.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RequestProvider;

// The common body of the two map editors (query parameters and headers): a list of
// key/value rows plus an add button, kept in step with one map of the active request.
//
// Rows are built from the map when another request tab becomes active, when the page is
// shown again (reload), and when the map was replaced elsewhere so that it no longer is
// what the rows stand for. The rows' own writes never rebuild them, so the user's focus,
// caret and not-yet-meaningful rows (an empty key, a repeated key) survive.
// Every edit rebuilds the whole map from the rows and hands it to the subclass.
class KeyValueEditor : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyValueEditor)

public:
    ~KeyValueEditor() override;

    // Builds the rows anew from the active request: the page is being shown again.
    void reload();

protected:
    struct Look {
        QString addLabel;   // "Add Param" / "Add Header"
        QString emptyText;  // shown while there are no rows; empty shows nothing
        bool outlined;      // outlined rounded boxes, else plain fields with an underline
    };

    // The provider is borrowed and must outlive the view. Subclasses call _initControllers()
    // at the end of their constructor, once _map() can be called.
    KeyValueEditor(RequestProvider& provider, Look look, QWidget* parent);

    // The active request's map that this editor shows.
    [[nodiscard]] virtual const OrderedMap& _map() const = 0;
    // The request field this editor shows, for the change signal.
    [[nodiscard]] virtual TabField _field() const = 0;
    // Runs after each edit of a row's key or value and after a row was deleted.
    virtual void _rowsEdited() = 0;
    // Runs when the add button is pressed.
    virtual void _addPressed() = 0;

    // Drops every row and builds one per entry of _map(), without writing anything back.
    void _initControllers();
    // Appends an empty row; nothing is written, since an empty key adds nothing to the map.
    void _appendEmptyRow();
    // The map the rows stand for: empty keys skipped, keys as typed, a repeated key takes
    // the later value at the place of its first occurrence.
    [[nodiscard]] OrderedMap _mapFromRows() const;
    [[nodiscard]] bool _isUpdating() const { return _updating; }

    void changeEvent(QEvent* event) override;

    RequestProvider& _provider;

private:
    struct Row {
        QWidget* line;
        QLineEdit* key;
        QLineEdit* value;
    };

    void _redraw();
    void _appendRow(const QString& key, const QString& value);
    void _deleteRow(QWidget* line);
    void _showRowsOrEmpty();
    void _applyFieldStyle(QLineEdit* field) const;
    // The plus icon in the button's text colour, redrawn when the theme changes it.
    void _tintAddButton();

    Look _look;
    QList<Row> _rows;
    std::optional<QString> _lastTabId;
    bool _updating = false;

    QPushButton* _addButton;
    QScrollArea* _scrollArea;
    QWidget* _rowsHost;
    QVBoxLayout* _rowsLayout;
    QLabel* _emptyLabel;  // null when the look has no empty text
    QColor _addIconColor;
};
