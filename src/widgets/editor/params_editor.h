#pragma once

#include "widgets/editor/key_value_editor.h"

class RequestProvider;

// The "Params" page: the active request's query parameters as key/value rows. The rows
// are separate from the URL's own query; the two are joined only when the request is sent.
class ParamsEditor final : public KeyValueEditor {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParamsEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit ParamsEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~ParamsEditor() override;

protected:
    [[nodiscard]] const OrderedMap& _map() const override;
    [[nodiscard]] TabField _field() const override { return TabField::params; }
    void _rowsEdited() override { _updateParams(); }
    void _addPressed() override { _addParam(); }

private:
    void _updateParams();
    void _addParam();
};
