#pragma once

#include <QWidget>

#include <optional>

class GraphqlQueryEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RequestProvider;

// The "GraphQL" body: the query, its variables as JSON (marked in place while they are not
// a JSON object; Send then says why instead of sending) and an optional operation name.
// "Fetch Schema" asks the URL's server for its schema; once it came, the query editor
// offers the names of types and fields as they are typed (and on Ctrl+Space).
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
    void _showSchemaState();

    RequestProvider& _provider;
    GraphqlQueryEdit* _query;
    QPushButton* _fetchSchema;
    QLabel* _schemaState;
    QPlainTextEdit* _variables;
    QLabel* _variablesError;
    QLineEdit* _operationName;
    QString _schemaError;  // why the last fetch for the URL shown failed
    bool _isUpdating = false;
};
