#pragma once

#include "models/assertion.h"
#include "widgets/editor/key_value_editor.h"

// The "Assertions" editor tab: checks of the response that need no script, one row each:
// what is read (Status Code, a Header by name, a JSON Body path, the Body Text, Response
// Time, Response Size), how it is compared (equals, not equals, contains, matches, less
// than, greater than, exists) and the expected value ({{variables}} allowed). Every edit
// is written back at once; rows still without an expected value wait unsaved.
class AssertionsEditor final : public KeyValueEditor {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AssertionsEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit AssertionsEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~AssertionsEditor() override;

    // The assertions that rows stand for (rows not yet meaningful left out).
    [[nodiscard]] static QList<Assertion> assertionsOf(const QList<Row>& rows);
    [[nodiscard]] static QList<Row> rowsOf(const QList<Assertion>& assertions);

protected:
    [[nodiscard]] QList<Row> _rowsFromRequest() const override;
    [[nodiscard]] bool _rowsShowRequest(const QList<Row>& rows) const override;
    [[nodiscard]] TabFields _fields() const override { return TabField::scripts; }
    void _rowsEdited() override;
    void _addPressed() override { _appendEmptyRow(); }
};
