#pragma once

#include <QSyntaxHighlighter>

class EnvironmentProvider;
class QPlainTextEdit;

// Tints `{{name}}` in the request body as VariableTint does in line edits, block by block,
// and shows the resolved value in a tooltip. A block without "{{" costs one search.
// Re-highlights when the variables in force change. Owned by the editor's document; the
// provider is borrowed and must outlive the editor.
class VariableHighlighter final : public QSyntaxHighlighter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VariableHighlighter)

public:
    static VariableHighlighter* attach(QPlainTextEdit* editor,
                                       const EnvironmentProvider& environments);

protected:
    void highlightBlock(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VariableHighlighter(QPlainTextEdit* editor, const EnvironmentProvider& environments);
    void _recolour();

    QPlainTextEdit* _editor;
    const EnvironmentProvider& _environments;
};
