#pragma once

#include <QWidget>

class RequestProvider;

// Temporary stand-in until the real view lands.
class ResponseViewer final : public QWidget {
    Q_OBJECT
public:
    explicit ResponseViewer(RequestProvider& provider, QWidget* parent = nullptr);
};
