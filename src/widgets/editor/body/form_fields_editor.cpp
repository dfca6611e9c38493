/*
 * Binds the general key/value editor to the form fields of the active request: the overrides read
 * the rows and the unticked keys from the provider and write both back together.
 */
#include "widgets/editor/body/form_fields_editor.h"

#include "providers/request_provider.h"

using namespace Qt::StringLiterals;

FormFieldsEditor::FormFieldsEditor(RequestProvider& provider, QWidget* parent)
    : MapEditor(provider,
                Look{.addLabel = u"Add Field"_s,
                     .emptyText = u"No form fields. Click \"Add Field\" to add one."_s,
                     .outlined = true,
                     .tableName = u"Form Fields"_s},
                parent) {
    setObjectName(u"formFieldsEditor"_s);
    setAccessibleName(u"Form fields"_s);
    // Runs here because virtual calls made from the base constructor would not reach the overrides
    // below.
    _initControllers();
}

FormFieldsEditor::~FormFieldsEditor() = default;

const OrderedMap& FormFieldsEditor::_map() const {
    return _provider.request().formFields;
}

const QStringList& FormFieldsEditor::_disabled() const {
    return _provider.request().disabledFormFields;
}

void FormFieldsEditor::_writeMap(const OrderedMap& map, const QStringList& disabled) {
    _provider.updateFormFields(map, disabled);
}
