/*
 * Holds the history pane's rows as one flat list and answers the view's questions about them by
 * role. Each change runs between the matching begin and end calls, which keeps attached views in
 * step. The inserting and removing methods take row numbers as given, so the caller must pass ones
 * that fit the list, while itemAt and data check theirs.
 */
#include "widgets/sidebar/history_list_model.h"

#include "look/palette.h"

using namespace Qt::StringLiterals;

HistoryListModel::HistoryListModel(QObject* parent) : QAbstractListModel(parent) {}

void HistoryListModel::setRows(QList<Row> rows) {
    // A reset makes views drop their current item, so equal rows return before it.
    if (rows == _rows) return;
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

void HistoryListModel::insertRowsAt(int row, QList<Row> rows) {
    if (rows.isEmpty()) return;
    // The last row is inclusive: 3 rows put in at row 1 are announced as 1 to 3.
    beginInsertRows({}, row, row + int(rows.size()) - 1);
    // Blank rows open the whole gap first, so the rows below shift once, however many come in.
    _rows.insert(row, rows.size(), Row{});
    std::move(rows.begin(), rows.end(), _rows.begin() + row);
    endInsertRows();
}

void HistoryListModel::removeRowsAt(int row, int count) {
    if (count <= 0) return;
    beginRemoveRows({}, row, row + count - 1);
    _rows.remove(row, count);
    endRemoveRows();
}

const HistoryItem* HistoryListModel::itemAt(int row) const {
    if (row < 0 || row >= _rows.size() || _rows.at(row).isHeading) return nullptr;
    // Points into _rows, so it holds only until the rows next change; copy whatever must last
    // longer.
    return &_rows.at(row).item;
}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QColor HistoryListModel::statusColor(int status) {
    return look::statusColor(status);
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    // Turns away invalid, foreign and out-of-range indexes, which keeps the lookup below within
    // the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = _rows.at(index.row());
    if (row.isHeading) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return row.label;
            case IsHeadingRole:
                return true;
            default:
                return {};
        }
    }
    const HistoryItem& item = row.item;
    const QString status = item.responseStatus ? QString::number(*item.responseStatus) : QString();
    switch (role) {
        case Qt::DisplayRole:
        case UrlRole:
            return item.request.url;
        case Qt::AccessibleTextRole: {
            QString text = item.request.method + u' ' + item.request.url;
            if (!status.isEmpty()) text += u", status "_s + status;
            return text;
        }
        case IsHeadingRole:
            return false;
        case MethodRole:
            return item.request.method;
        case StatusTextRole:
            return status;
        case StatusColorRole:
            return item.responseStatus ? QVariant(statusColor(*item.responseStatus)) : QVariant();
        default:
            return {};
    }
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Headings are shown but take no focus or clicks.
    if (_rows.at(index.row()).isHeading) return Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
