#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
struct ScriptReport;

// The "Tests" page of the response area: each test with passed or failed and why, and the
// scripts' errors with where they happened. Draws from a ScriptReport it is handed.
class ScriptResultsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptResultsView)

public:
    explicit ScriptResultsView(QWidget* parent = nullptr);
    // Null: the send had no scripts.
    void setReport(const ScriptReport* report);
    [[nodiscard]] QTreeWidget* list() const { return _list; }

private:
    QLabel* _empty;
    QTreeWidget* _list;
};

// The "Console" panel: console output, pm.sendRequest exchanges and script errors of the
// active tab's last send.
class ScriptConsoleView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptConsoleView)

public:
    explicit ScriptConsoleView(QWidget* parent = nullptr);
    void setReport(const ScriptReport* report);
    [[nodiscard]] QString text() const;

private:
    QPlainTextEdit* _log;
};
