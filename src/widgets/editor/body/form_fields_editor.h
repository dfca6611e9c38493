#pragma once

#include "widgets/editor/key_value_editor.h"

// The "Form URL Encoded" body: the active request's form fields as key/value rows, sent
// as application/x-www-form-urlencoded with the query's encoding rules.
class FormFieldsEditor final : public KeyValueEditor {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormFieldsEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit FormFieldsEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~FormFieldsEditor() override;

protected:
    [[nodiscard]] const OrderedMap& _map() const override;
    [[nodiscard]] TabField _field() const override { return TabField::bodyParts; }
    void _rowsEdited() override;
    void _addPressed() override { _appendEmptyRow(); }
};
