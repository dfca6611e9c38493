/*
 * Colours variable references in a line edit by sending it an input-method event that carries only
 * text formats. Changes of text, scope or palette all lead to _retint, which rebuilds the whole
 * list from the current text. Hover events go through tooltipAt and describe, which hold no state,
 * so other editors can use them for their own text.
 */
#include "widgets/editor/variable_tint.h"

#include "look/palette.h"
#include "models/variable_resolver.h"
#include "providers/environment_provider.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTextCharFormat>
#include <QToolTip>

using namespace Qt::StringLiterals;

VariableTint* VariableTint::attach(QLineEdit* field, const EnvironmentProvider& environments) {
    return new VariableTint(field, environments);
}

VariableTint::VariableTint(QLineEdit* field, const EnvironmentProvider& environments)
    : QObject(field), _field(field), _environments(environments) {
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, &VariableTint::_retint);
    connect(&environments, &EnvironmentProvider::scopeChanged, this, &VariableTint::_retint);
    // textChanged does not fire for text the field already holds, so that text is tinted here.
    _retint();
}

QString VariableTint::describe(const QString& name, const VariableScope& scope) {
    const VariableScope::Entry* entry = scope.find(name);
    if (!entry) return name + u": no such variable in force"_s;
    // The mask is six dots whatever the value, so it does not show how long the secret is.
    return name + u" = "_s + (entry->secret ? u"••••••"_s : entry->value);
}

QString VariableTint::tooltipAt(const QString& text, qsizetype position,
                                const VariableScope& scope) {
    if (!text.contains(u"{{")) return {};
    for (const variables::Reference& r : variables::references(text)) {
        // The end is exclusive: a reference at 5 with length 8 covers positions 5 to 12.
        if (position >= r.start && position < r.start + r.length) return describe(r.name, scope);
        // Relies on the references being listed from left to right.
        if (r.start > position) break;
    }
    return {};
}

void VariableTint::_retint() {
    // When _formats is filled but the text has no "{{" left, the last reference has just gone: the
    // code then goes on and sends an empty list, which removes the old tints.
    const QString text = _field->text();
    // Most fields hold no reference: leave them without any formats at all.
    if (_formats.isEmpty() && !text.contains(u"{{")) return;
    const VariableScope& scope = _environments.scope();
    QList<QInputMethodEvent::Attribute> attributes;
    // With the caret at 10, a reference at 4 is sent with start -6.
    const int cursor = _field->cursorPosition();
    _formats.clear();
    for (const variables::Reference& r : variables::references(text)) {
        QTextCharFormat format;
        format.setForeground(look::variableColor(scope.find(r.name) != nullptr, _field->palette()));
        // Positions are relative to the caret, as for text that an input method composes.
        attributes.append(QInputMethodEvent::Attribute(
            QInputMethodEvent::TextFormat, int(r.start) - cursor, int(r.length), format));
        _formats.append({int(r.start), int(r.length), format});
    }
    // Preedit and commit text are both empty, so the event changes formats only and does not set
    // off textChanged again.
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(_field, &event);
}

bool VariableTint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip =
            tooltipAt(_field->text(), _field->cursorPositionAt(help->pos()), _environments.scope());
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, _field);
            return true;
        }
    } else if (watched == _field && event->type() == QEvent::PaletteChange) {
        // The stored formats hold colours worked out from the old palette, so they have to be
        // built again.
        _retint();
    }
    return QObject::eventFilter(watched, event);
}
