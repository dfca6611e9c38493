#pragma once

#include "widgets/editor/key_value_editor.h"

class RequestProvider;

// The "Params" page: the active request's query parameters as key/value rows. The rows
// are separate from the URL's own query; the two are joined only when the request is sent.
class ParamsEditor final : public MapEditor {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParamsEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit ParamsEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~ParamsEditor() override;

protected:
    [[nodiscard]] const OrderedMap& _map() const override;
    [[nodiscard]] const QStringList& _disabled() const override;
    [[nodiscard]] TabFields _fields() const override { return TabField::params; }
    void _writeMap(const OrderedMap& map, const QStringList& disabled) override;
};
