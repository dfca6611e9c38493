#pragma once

#include <QWidget>

class RequestProvider;

// Temporary stand-in until the real view lands.
class AuthEditor final : public QWidget {
    Q_OBJECT
public:
    explicit AuthEditor(RequestProvider& provider, QWidget* parent = nullptr);
};
