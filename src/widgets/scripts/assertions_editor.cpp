/*
 * Edits a request's assertions as rows of a key-value table. The request stores words for the
 * source and the operator while the table shows names, so rowsOf translates towards the table and
 * assertionsOf back again. Each edit converts all rows and hands the complete list to the
 * provider; _rowsShowRequest makes the same conversion to tell whether table and request agree.
 */
#include "widgets/scripts/assertions_editor.h"

#include "providers/request_provider.h"

using namespace Qt::StringLiterals;

namespace {

// These numbers index both a row's cells and the list from columns(), so the two must keep the
// same order.
enum Column { kEnabled = 0, kSource, kProperty, kOperator, kExpected, kRemove, kColumns };

QList<KeyValueModel::Column> columns() {
    using Kind = KeyValueModel::ColumnKind;
    return {{.kind = Kind::enabled, .name = u"Enabled"_s, .choices = {}},
            {.kind = Kind::choice, .name = u"Source"_s, .choices = Assertion::sourceNames()},
            {.kind = Kind::text, .name = u"Header name or JSON path"_s, .choices = {}},
            {.kind = Kind::choice, .name = u"Operator"_s, .choices = Assertion::operatorNames()},
            {.kind = Kind::text, .name = u"Expected"_s, .choices = {}},
            {.kind = Kind::remove, .name = u"Delete row"_s, .choices = {}}};
}

// A shown name back to its stored word; an unknown word (a newer program's) is kept.
QString idOf(const QString& shown, const QStringList& names, const QStringList& ids) {
    // The two lists are parallel: the position found in one is used in the other, so they need
    // equal length and order.
    const qsizetype i = names.indexOf(shown);
    return i >= 0 ? ids.at(i) : shown;
}

QString nameOf(const QString& id, const QStringList& names, const QStringList& ids) {
    const qsizetype i = ids.indexOf(id);
    return i >= 0 ? names.at(i) : id;
}

}  // namespace

AssertionsEditor::AssertionsEditor(RequestProvider& provider, QWidget* parent)
    : KeyValueEditor(provider,
                     Look{.addLabel = u"Add Assertion"_s,
                          .emptyText = u"Check the response without a script: add an assertion, "
                                       "for example Status Code equals 200."_s,
                          .outlined = false,
                          .tableName = u"Assertions"_s,
                          .columns = columns()},
                     parent) {
    setAccessibleName(u"Assertions"_s);
    _initControllers();
}

AssertionsEditor::~AssertionsEditor() = default;

// A row with neither property nor expected value is left out, unless its operator is "exists",
// which needs no value to compare with. Cells are read with value(), which gives an empty string
// for a cell the row does not have.
QList<Assertion> AssertionsEditor::assertionsOf(const QList<Row>& rows) {
    QList<Assertion> out;
    for (const Row& row : rows) {
        Assertion a;
        a.enabled = row.enabled;
        a.source = idOf(row.cells.value(kSource), Assertion::sourceNames(), Assertion::sources());
        a.property = row.cells.value(kProperty);
        a.op = idOf(row.cells.value(kOperator), Assertion::operatorNames(), Assertion::operators());
        a.expected = row.cells.value(kExpected);
        // A row just added (nothing typed) asserts nothing yet.
        if (a.expected.isEmpty() && a.property.isEmpty() && a.op != u"exists") continue;
        out.append(a);
    }
    return out;
}

QList<KeyValueEditor::Row> AssertionsEditor::rowsOf(const QList<Assertion>& assertions) {
    QList<Row> rows;
    for (const Assertion& a : assertions) {
        Row row;
        row.enabled = a.enabled;
        // Makes room for all six columns, so the assignments below stay in range. The cells for
        // the check box and the delete button remain empty; the enabled state travels in
        // row.enabled.
        row.cells.resize(kColumns);
        row.cells[kSource] = nameOf(a.source, Assertion::sourceNames(), Assertion::sources());
        row.cells[kProperty] = a.property;
        row.cells[kOperator] = nameOf(a.op, Assertion::operatorNames(), Assertion::operators());
        row.cells[kExpected] = a.expected;
        rows.append(row);
    }
    return rows;
}

QList<KeyValueEditor::Row> AssertionsEditor::_rowsFromRequest() const {
    return rowsOf(_provider.request().assertions);
}

bool AssertionsEditor::_rowsShowRequest(const QList<Row>& rows) const {
    // Compares assertions rather than rows, so a blank row just added does not count as a
    // difference from the request.
    return assertionsOf(rows) == _provider.request().assertions;
}

void AssertionsEditor::_rowsEdited() {
    _provider.updateAssertions(assertionsOf(model().rows()));
}
