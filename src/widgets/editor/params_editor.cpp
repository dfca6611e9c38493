#include "widgets/editor/params_editor.h"

#include "providers/request_provider.h"

using namespace Qt::StringLiterals;

ParamsEditor::ParamsEditor(RequestProvider& provider, QWidget* parent)
    : KeyValueEditor(provider,
                     Look{.addLabel = u"Add Param"_s,
                          .emptyText = u"No query parameters. Click \"Add Param\" to add one."_s,
                          .outlined = true},
                     parent) {
    setAccessibleName(u"Params"_s);
    _initControllers();
}

ParamsEditor::~ParamsEditor() = default;

const OrderedMap& ParamsEditor::_map() const {
    return _provider.request().params;
}

void ParamsEditor::_updateParams() {
    if (_isUpdating()) return;
    _provider.updateParams(_mapFromRows());
}

void ParamsEditor::_addParam() {
    _appendEmptyRow();
}
