/*
 * Binds the shared map editor to the active request's params and disabledParams: both are read
 * from the provider on each call, and edits go back through updateParams().
 */
#include "widgets/editor/params_editor.h"

#include "providers/request_provider.h"

using namespace Qt::StringLiterals;

ParamsEditor::ParamsEditor(RequestProvider& provider, QWidget* parent)
    : MapEditor(provider,
                Look{.addLabel = u"Add Param"_s,
                     .emptyText = u"No query parameters. Click \"Add Param\" to add one."_s,
                     .outlined = true,
                     .tableName = u"Query Parameters"_s},
                parent) {
    setAccessibleName(u"Params"_s);
    // Virtual calls made from here reach this class's overrides; from the base constructor they
    // would not.
    _initControllers();
}

ParamsEditor::~ParamsEditor() = default;

const OrderedMap& ParamsEditor::_map() const {
    return _provider.request().params;
}

const QStringList& ParamsEditor::_disabled() const {
    return _provider.request().disabledParams;
}

void ParamsEditor::_writeMap(const OrderedMap& map, const QStringList& disabled) {
    _provider.updateParams(map, disabled);
}
