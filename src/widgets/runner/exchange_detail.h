#pragma once

#include <QWidget>

class JsonBodyView;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class ResponseHeadersView;
class ScriptConsoleView;
class ScriptResultsView;
struct RunExchange;

// The lower half of a runner tab: one exchange of the run as it went. "Request" (the
// method, URL, headers and body as sent), "Response" (status, time and size over the
// body, or why there was none), "Headers", "Tests" and "Console".
class ExchangeDetail final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExchangeDetail)

public:
    explicit ExchangeDetail(QWidget* parent = nullptr);
    ~ExchangeDetail() override;

    // Null shows the hint to pick a row. Read at once: nothing of it is kept.
    void display(const RunExchange* exchange);

    [[nodiscard]] QTabWidget* tabs() const { return _tabs; }
    [[nodiscard]] QString requestText() const;
    [[nodiscard]] QString summaryText() const;
    [[nodiscard]] ScriptResultsView* tests() const { return _tests; }
    [[nodiscard]] JsonBodyView* body() const { return _body; }

private:
    QTabWidget* _tabs;
    QLabel* _hint;
    QPlainTextEdit* _request;
    QLabel* _summary;
    JsonBodyView* _body;
    ResponseHeadersView* _headers;
    ScriptResultsView* _tests;
    ScriptConsoleView* _console;
};
