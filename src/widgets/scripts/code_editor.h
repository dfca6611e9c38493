#pragma once

#include <QPlainTextEdit>

// A plain-text editor for JavaScript: line numbers in a gutter, keywords, strings,
// numbers and comments coloured, and one line that can be marked as where an error was.
class CodeEditor final : public QPlainTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeEditor)

public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // Marks `line` (1-based; 0 clears) with `message` as its tooltip.
    void markError(int line, const QString& message = {});
    [[nodiscard]] int markedLine() const { return _errorLine; }
    [[nodiscard]] int gutterWidth() const;
    void paintGutter(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _updateGutter(const QRect& rect, int dy);
    void _applyMark();

    QWidget* _gutter;
    int _errorLine = 0;
    QString _errorMessage;
};
