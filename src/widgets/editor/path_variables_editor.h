#pragma once

#include "widgets/editor/key_value_editor.h"

class RequestProvider;

// The "Path Variables" table under the query parameters: one row per ":name" segment of
// the URL's path, the name as the URL has it (not typed here) and its value. The rows
// follow the URL as it is typed; the values are kept in the request's path variables.
class PathVariablesEditor final : public KeyValueEditor {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PathVariablesEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit PathVariablesEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~PathVariablesEditor() override;

protected:
    [[nodiscard]] QList<Row> _rowsFromRequest() const override;
    [[nodiscard]] bool _rowsShowRequest(const QList<Row>& rows) const override;
    [[nodiscard]] TabFields _fields() const override;
    void _rowsEdited() override;
    void _addPressed() override {}
};
