#pragma once

#include <QWidget>

class RequestProvider;

// Temporary stand-in until the real view lands.
class RequestTabs final : public QWidget {
    Q_OBJECT
public:
    explicit RequestTabs(RequestProvider& provider, QWidget* parent = nullptr);
};
