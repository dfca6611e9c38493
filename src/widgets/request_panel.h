#pragma once

#include <QWidget>

class RequestProvider;

// Temporary stand-in until the real view lands.
class RequestPanel final : public QWidget {
    Q_OBJECT
public:
    explicit RequestPanel(RequestProvider& provider, QWidget* parent = nullptr);
};
