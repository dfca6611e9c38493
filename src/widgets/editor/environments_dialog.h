#pragma once

#include <QDialog>

#include <algorithm>
#include <optional>

class EnvironmentProvider;
class QCheckBox;
class QListWidget;
class QPushButton;
class QTableWidget;
struct Variable;

// Settings → "Environments…" and the selector's last item: the global variables and the
// environments, each edited in a table of enabled, name, value and secret. Secret values
// show as dots unless "Show secret values" is ticked; while one is edited it is typed as
// a password. Every edit goes to the provider at once (and so to disk, sealed).
class EnvironmentsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvironmentsDialog)

public:
    enum Column { enabledColumn, nameColumn, valueColumn, secretColumn };

    // Opens the dialog window-modal over `parent` and returns it; it deletes itself when
    // closed. The provider is borrowed and must outlive the dialog.
    static EnvironmentsDialog* open(EnvironmentProvider& environments, QWidget* parent);

    EnvironmentsDialog(EnvironmentProvider& environments, QWidget* parent = nullptr);
    ~EnvironmentsDialog() override;

    [[nodiscard]] QListWidget* environmentList() const { return _list; }
    [[nodiscard]] QTableWidget* variableTable() const { return _table; }
    [[nodiscard]] bool secretsShown() const;

private:
    // nullopt: the globals.
    [[nodiscard]] std::optional<QString> _currentId() const;
    void _fillList(const std::optional<QString>& select);
    // Rows of the list and the table as tall as the editor's fields, at any font size: the
    // stock row fits the text and no more.
    [[nodiscard]] int _rowHeight() const { return std::max(32, fontMetrics().height() + 16); }
    void _fillTable();
    void _appendRow(const Variable& variable);
    void _writeBack();
    void _addEnvironment();
    void _renameEnvironment();
    void _removeEnvironment();

    EnvironmentProvider& _environments;
    QListWidget* _list;
    QTableWidget* _table;
    QPushButton* _renameButton;
    QPushButton* _removeButton;
    QCheckBox* _showSecrets;
    bool _loading = false;
};
