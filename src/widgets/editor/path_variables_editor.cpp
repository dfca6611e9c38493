/*
 * Builds the rows of a two-column table from the names found in the active request's URL and looks
 * up each name's value in the request's stored path variables. Edits travel the other way:
 * _rowsEdited() collects the rows and hands them to the provider as one new map.
 */
#include "widgets/editor/path_variables_editor.h"

#include "models/path_variables.h"
#include "providers/request_provider.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kNameColumn = 0;
constexpr int kValueColumn = 1;

}  // namespace

PathVariablesEditor::PathVariablesEditor(RequestProvider& provider, QWidget* parent)
    : KeyValueEditor(
          provider,
          Look{.addLabel = {},
               .emptyText = {},
               .outlined = true,
               .tableName = u"Path Variables"_s,
               .columns =
                   {{.kind = ColumnKind::text, .name = u"Key"_s, .choices = {}, .readOnly = true},
                    {.kind = ColumnKind::text,
                     .name = u"Value"_s,
                     .choices = {},
                     .readOnly = false}}},
          parent) {
    setAccessibleName(u"Path Variables"_s);
    _initControllers();
}

PathVariablesEditor::~PathVariablesEditor() = default;

QList<KeyValueEditor::Row> PathVariablesEditor::_rowsFromRequest() const {
    const RequestModel& request = _provider.request();
    QList<Row> rows;
    for (const QString& name : path_variables::names(request.url)) {
        // A name without a stored value gets an empty cell: for ":id" with nothing stored, the row
        // is {"id", ""}.
        rows.append(Row{.enabled = true,
                        .cells = {name, request.pathVariables.value(name).value_or(QString())}});
    }
    return rows;
}

bool PathVariablesEditor::_rowsShowRequest(const QList<Row>& rows) const {
    return rows == _rowsFromRequest();
}

TabFields PathVariablesEditor::_fields() const {
    // The URL counts as well, because it decides which rows exist; the path variables only supply
    // their values.
    return TabFields(TabField::url) | TabField::pathVariables;
}

void PathVariablesEditor::_rowsEdited() {
    if (_isUpdating()) return;
    // The names the URL has now, each with its value: a name the URL no longer has is not
    // carried into the stored request or an export.
    QList<OrderedMap::Entry> entries;
    for (const Row& row : model().rows())
        entries.append({row.cells.at(kNameColumn), row.cells.at(kValueColumn)});
    _provider.updatePathVariables(OrderedMap::fromUniqueEntries(std::move(entries)));
}
