#pragma once

// Drives the key/value tables (Params, Headers) the way a user does: a click on a cell opens
// its field, a click on the waste bin deletes the row, a click on the box switches it.
#include "widgets/editor/key_value_model.h"
#include "widgets/editor/key_value_table.h"

#include <QLineEdit>
#include <QtTest>

namespace kv {

// The visible table under `root` (the first one when several are shown).
inline KeyValueTable* table(const QWidget& root) {
    for (KeyValueTable* t : root.findChildren<KeyValueTable*>())
        if (t->isVisible()) return t;
    return nullptr;
}

inline KeyValueModel& model(const QWidget& root) {
    return *qobject_cast<KeyValueModel*>(table(root)->model());
}

inline int column(const QWidget& root, const QString& name) {
    return model(root).columnNamed(name);
}

// "key=value" for each row shown, in order; "-key=value" for a row switched off.
inline QStringList rows(const QWidget& root) {
    QStringList out;
    KeyValueTable* t = table(root);
    if (!t) return out;
    const KeyValueModel& m = model(root);
    const int k = m.columnNamed(QStringLiteral("Key"));
    const int v = m.columnNamed(QStringLiteral("Value"));
    for (const KeyValueModel::Row& r : m.rows())
        out << (r.enabled ? QString() : QStringLiteral("-")) + r.cells.at(k) + u'=' + r.cells.at(v);
    return out;
}

inline int rowCount(const QWidget& root) {
    KeyValueTable* t = table(root);
    return t ? t->model()->rowCount() : 0;
}

inline void clickCell(const QWidget& root, int row, const QString& columnName) {
    KeyValueTable* t = table(root);
    const QRect cell = t->cellRect(row, column(root, columnName));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
}

// Clicks the cell and returns the field that opened in it (the focused line edit).
inline QLineEdit* field(const QWidget& root, int row, const QString& columnName) {
    clickCell(root, row, columnName);
    KeyValueTable* t = table(root);
    return qobject_cast<QLineEdit*>(
        t->indexWidget(t->model()->index(row, column(root, columnName))));
}

inline void deleteRow(const QWidget& root, int row) {
    clickCell(root, row, QStringLiteral("Delete row"));
}

inline void toggle(const QWidget& root, int row) {
    clickCell(root, row, QStringLiteral("Enabled"));
}

}  // namespace kv
