#pragma once

#include <QWidget>

class RequestProvider;

// Temporary stand-in until the real view lands.
class ParamsEditor final : public QWidget {
    Q_OBJECT
public:
    explicit ParamsEditor(RequestProvider& provider, QWidget* parent = nullptr);
};
