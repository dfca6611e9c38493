#pragma once

#include "models/history_item.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>

// The rows of the history pane: a heading row for each day label, followed by one tile
// row per entry of that day. HistoryList hands in the rows whole when it regroups (handing
// in the same rows again changes nothing, so a redraw does not disturb the view), and
// inserts and removes single runs when entries come and go.
class HistoryListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryListModel)

public:
    struct Row {
        bool isHeading = false;
        QString label;     // headings only
        HistoryItem item;  // tiles only
        bool operator==(const Row& other) const = default;
    };

    enum Role {
        IsHeadingRole = Qt::UserRole + 1,
        MethodRole,
        UrlRole,
        StatusTextRole,   // the status in decimal; empty when the entry has none
        StatusColorRole,  // green for 200 to 299, red otherwise; invalid when no status
    };

    explicit HistoryListModel(QObject* parent = nullptr);

    void setRows(QList<Row> rows);
    void insertRowsAt(int row, QList<Row> rows);
    void removeRowsAt(int row, int count);
    [[nodiscard]] const QList<Row>& rows() const { return _rows; }
    // The entry shown on `row`, or nullptr for headings and rows out of range.
    [[nodiscard]] const HistoryItem* itemAt(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    [[nodiscard]] static QColor statusColor(int status);

private:
    QList<Row> _rows;
};
