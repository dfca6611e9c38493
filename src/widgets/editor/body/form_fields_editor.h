#pragma once

#include "widgets/editor/key_value_editor.h"

// The "Form URL Encoded" body: the active request's form fields as key/value rows, each with
// its check box, sent as application/x-www-form-urlencoded with the query's encoding.
class FormFieldsEditor final : public MapEditor {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormFieldsEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit FormFieldsEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~FormFieldsEditor() override;

protected:
    [[nodiscard]] const OrderedMap& _map() const override;
    [[nodiscard]] const QStringList& _disabled() const override;
    [[nodiscard]] TabFields _fields() const override { return TabField::bodyParts; }
    void _writeMap(const OrderedMap& map, const QStringList& disabled) override;
};
