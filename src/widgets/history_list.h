#pragma once

#include <QWidget>

class RequestProvider;

// Temporary stand-in until the real view lands.
class HistoryList final : public QWidget {
    Q_OBJECT
public:
    explicit HistoryList(RequestProvider& provider, QWidget* parent = nullptr);
};
