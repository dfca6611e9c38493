#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class RequestProvider;

// The "GraphQL" body: the query, its variables as JSON (marked in place while they are not
// a JSON object; Send then says why instead of sending) and an optional operation name.
class GraphqlEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GraphqlEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit GraphqlEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~GraphqlEditor() override;

    // Loads the active request's fields again where they differ from the shown text.
    void reload();

private:
    void _markVariables();

    RequestProvider& _provider;
    QPlainTextEdit* _query;
    QPlainTextEdit* _variables;
    QLabel* _variablesError;
    QLineEdit* _operationName;
    bool _isUpdating = false;
};
