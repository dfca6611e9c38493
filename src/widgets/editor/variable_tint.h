#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTextLayout>

class EnvironmentProvider;
class QLineEdit;
class QPoint;
class QWidget;
class VariableScope;

// Tints every `{{name}}` in one line edit (the accent for a variable in force, red for an
// unknown name) and shows the resolved value when the pointer rests on one (secrets
// masked). The formats are handed to the field as input-method text formats, which the
// field draws itself: no repaint of its own, no copy of the text, and the caret,
// selection and undo stack are left alone.
//
// Re-tints after every change of the text and at once when the variables in force change
// (EnvironmentProvider::scopeChanged), so a switch of environment shows in the next frame.
// Owned by the field (its child); the provider is borrowed and must outlive the field.
class VariableTint final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VariableTint)

public:
    static VariableTint* attach(QLineEdit* field, const EnvironmentProvider& environments);

    // "name = value", "name = ••••••" for a secret, or "name: no such variable in force".
    [[nodiscard]] static QString describe(const QString& name, const VariableScope& scope);

    // The tooltip text for the reference at character `position` of `text`, or empty.
    [[nodiscard]] static QString tooltipAt(const QString& text, qsizetype position,
                                           const VariableScope& scope);

    // The tints last handed to the field, in text positions.
    [[nodiscard]] const QList<QTextLayout::FormatRange>& formats() const { return _formats; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VariableTint(QLineEdit* field, const EnvironmentProvider& environments);
    void _retint();

    QLineEdit* _field;
    const EnvironmentProvider& _environments;
    QList<QTextLayout::FormatRange> _formats;
};
