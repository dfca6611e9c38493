#include "widgets/editor/body/form_fields_editor.h"

#include "providers/request_provider.h"

using namespace Qt::StringLiterals;

FormFieldsEditor::FormFieldsEditor(RequestProvider& provider, QWidget* parent)
    : KeyValueEditor(provider,
                     Look{.addLabel = u"Add Field"_s,
                          .emptyText = u"No form fields. Click \"Add Field\" to add one."_s,
                          .outlined = true},
                     parent) {
    setObjectName(u"formFieldsEditor"_s);
    setAccessibleName(u"Form fields"_s);
    _initControllers();
}

FormFieldsEditor::~FormFieldsEditor() = default;

const OrderedMap& FormFieldsEditor::_map() const {
    return _provider.request().formFields;
}

void FormFieldsEditor::_rowsEdited() {
    if (_isUpdating()) return;
    _provider.updateFormFields(_mapFromRows());
}
