/*
 * Colours variable references in a plain-text editor and answers hover events with the text that
 * VariableTint builds. Qt calls highlightBlock for blocks that change, while a change of scope or
 * palette goes through _recolour, which runs the whole document again. The scope is read from the
 * provider at each use, so no variable is cached here.
 */
#include "widgets/editor/variable_highlighter.h"

#include "look/palette.h"
#include "models/variable_resolver.h"
#include "providers/environment_provider.h"
#include "widgets/editor/variable_tint.h"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolTip>

VariableHighlighter* VariableHighlighter::attach(QPlainTextEdit* editor,
                                                 const EnvironmentProvider& environments) {
    return new VariableHighlighter(editor, environments);
}

VariableHighlighter::VariableHighlighter(QPlainTextEdit* editor,
                                         const EnvironmentProvider& environments)
    : QSyntaxHighlighter(editor->document()), _editor(editor), _environments(environments) {
    // Tooltip events of a scroll area arrive at its viewport, palette changes at the editor
    // itself, hence two filters.
    editor->viewport()->installEventFilter(this);
    editor->installEventFilter(this);  // for a change of theme
    connect(&environments, &EnvironmentProvider::scopeChanged, this,
            &VariableHighlighter::_recolour);
}

void VariableHighlighter::highlightBlock(const QString& text) {
    // Qt drops a block's old formats before this call, so returning early also clears the tint of
    // a deleted reference.
    if (!text.contains(u"{{")) return;
    const VariableScope& scope = _environments.scope();
    for (const variables::Reference& r : variables::references(text)) {
        setFormat(int(r.start), int(r.length),
                  look::variableColor(scope.find(r.name) != nullptr, _editor->palette()));
    }
}

void VariableHighlighter::_recolour() {
    // Only a body that holds a reference has anything to re-colour.
    if (_editor->document()->find(QStringLiteral("{{")).isNull()) return;
    rehighlight();
}

bool VariableHighlighter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _editor && event->type() == QEvent::PaletteChange) {
        _recolour();
    } else if (watched != _editor && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QTextCursor cursor = _editor->cursorForPosition(help->pos());
        const QTextBlock block = cursor.block();
        // The cursor counts from the start of the document, tooltipAt from the start of the block:
        // cursor 127 in a block that starts at 120 gives 7.
        const QString tip = VariableTint::tooltipAt(
            block.text(), cursor.position() - block.position(), _environments.scope());
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, _editor);
            return true;
        }
    }
    return QSyntaxHighlighter::eventFilter(watched, event);
}
