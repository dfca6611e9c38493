#pragma once

#include <QWidget>

class RequestProvider;

// Temporary stand-in until the real view lands.
class Sidebar final : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(RequestProvider& provider, QWidget* parent = nullptr);
};
