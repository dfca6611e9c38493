#pragma once

#include <QWidget>

class RequestProvider;

// Temporary stand-in until the real view lands.
class RequestTabBar final : public QWidget {
    Q_OBJECT
public:
    explicit RequestTabBar(RequestProvider& provider, QWidget* parent = nullptr);
};
