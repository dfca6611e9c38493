#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The rows of one key/value table (query parameters, headers, and the form tables built
// on them) as an item model: one line per row, no widget per row, so a table of tens of
// thousands of rows costs its strings and nothing more.
//
// The columns are data: each one is a check box ("Enabled"), a text cell (key, value and
// any further text), a choice among fixed entries, or the delete button. A table that
// needs another kind of column (a file chosen with a dialog) adds a column of that kind
// and a delegate that edits it; the rows keep one text per column, so nothing else moves.
class KeyValueModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyValueModel)

public:
    enum class ColumnKind { enabled, text, choice, remove };
    struct Column {
        ColumnKind kind = ColumnKind::text;
        QString name;           // the hint in an empty cell and the name told to AT
        QStringList choices;    // ColumnKind::choice: the entries, the first one the default
        bool readOnly = false;  // a text shown, not typed in (a name the URL gives)
    };
    struct Row {
        bool enabled = true;
        QStringList cells;  // one text per column (empty for the enabled and delete columns)
        bool operator==(const Row& other) const = default;
    };

    // A short note about what a row does when sent (empty: none), shown in its last text
    // cell; the full text is its tooltip and is told to assistive technology.
    struct Hint {
        QString shown;
        QString full;
    };
    using HintOf = std::function<Hint(const Row& row)>;
    static constexpr int kHintRole = Qt::UserRole + 1;  // the shown text, on the last text cell

    explicit KeyValueModel(QList<Column> columns, QObject* parent = nullptr);
    void setHint(HintOf hint) { _hint = std::move(hint); }
    ~KeyValueModel() override;

    [[nodiscard]] const QList<Column>& columns() const { return _columns; }
    [[nodiscard]] const QList<Row>& rows() const { return _rows; }
    // The first column of `kind`, or -1.
    [[nodiscard]] int columnOf(ColumnKind kind) const;
    // The column named `name`, or -1.
    [[nodiscard]] int columnNamed(const QString& name) const;
    // A row with every column at its default (choices take their first entry), enabled.
    [[nodiscard]] Row emptyRow() const;

    // Replaces every row at once (one reset, no per-row signals).
    void setRows(QList<Row> rows);
    void appendRow(Row row);
    void removeRowAt(int row);

    // QAbstractItemModel
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

Q_SIGNALS:
    // The user changed a row's text or check box (not emitted by setRows/appendRow).
    void rowsEdited();

private:
    [[nodiscard]] Hint _hintOf(const QModelIndex& index) const;

    QList<Column> _columns;
    QList<Row> _rows;
    HintOf _hint;
    int _lastText = -1;
};
