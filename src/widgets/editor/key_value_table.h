#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class EnvironmentProvider;
class KeyValueModel;
class QLineEdit;

// Draws and edits the cells of a key/value table: text cells as outlined boxes (or plain
// fields with an underline) showing the column's name as a hint while empty, the check
// box of the enabled column, and the delete button's waste bin. A text cell is edited in
// a line edit that writes every keystroke back to the model (and so to the request), and
// whose `{{variables}}` are tinted as in every other field.
//
// A table with another kind of cell (a file chosen with a dialog) derives from this and
// answers createEditor / paint for its own columns, leaving the rest here.
class KeyValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyValueDelegate)

public:
    // The model and the environments are borrowed and must outlive the delegate.
    KeyValueDelegate(const KeyValueModel& model, bool outlined,
                     const EnvironmentProvider& environments, QObject* parent);
    ~KeyValueDelegate() override;

    static constexpr int kRowHeight = 42;
    // The part of a cell that is drawn as its field (and that its editor covers).
    [[nodiscard]] static QRect fieldRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
    [[nodiscard]] QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // Clicks and keys on check boxes and delete buttons are the table's (KeyValueTable).
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

protected:
    [[nodiscard]] const KeyValueModel& _model() const { return _rows; }

private:
    const KeyValueModel& _rows;
    bool _outlined;
    const EnvironmentProvider& _environments;
};

// The view of a key/value table. One line per row; no widget exists for a row, only an
// editor in the cell being typed in, so thousands of rows cost no more than their text.
//
// Keyboard: Tab enters the table and leaves it; the arrow keys move between cells; typing
// in a text cell, F2, Return or a click starts editing it; while editing, Tab and
// Shift+Tab go to the next and previous cell. Space (or a click) switches the check box
// of a row; Delete, or Space/Return on the waste bin, deletes the current row.
class KeyValueTable final : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyValueTable)

public:
    // The model is borrowed and must outlive the view.
    KeyValueTable(KeyValueModel& model, QWidget* parent);
    ~KeyValueTable() override;

    // Starts editing the cell of `row`, `column` (scrolled into view, focused), with the
    // caret at the end of its text.
    void editCell(int row, int column);
    // The visual rectangle of a cell, in viewport coordinates.
    [[nodiscard]] QRect cellRect(int row, int column) const;

Q_SIGNALS:
    // The user asked to delete `row`.
    void removeRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Space, Return or a click on a cell that is not typed in: switch, delete or edit.
    void _activate(const QModelIndex& index);
    // The field open in `index`, if it is a line edit.
    [[nodiscard]] QLineEdit* _field(const QModelIndex& index) const;

    KeyValueModel& _rows;
    QPersistentModelIndex _pressed;
};
