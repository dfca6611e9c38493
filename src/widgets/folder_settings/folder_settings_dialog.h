#pragma once

#include "models/folder_settings.h"

#include <QDialog>
#include <QString>

class CodeEditor;
class FlatComboBox;
class KeyValueModel;
class KeyValueTable;
class QLineEdit;
class QTabWidget;
class QWidget;
class RequestProvider;

// "Folder Settings" of one folder, or "Workspace Settings" of the root: the headers, auth,
// scripts and collection variables every request below it gets. The dialog edits a copy;
// "Save" hands it to the provider in one change, "Cancel" (or Escape) drops it. It deletes
// itself when closed.
class FolderSettingsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderSettingsDialog)

public:
    // `folderId` empty: the workspace root. The provider is borrowed and must outlive the
    // dialog.
    FolderSettingsDialog(RequestProvider& provider, const QString& folderId, QWidget* parent);
    ~FolderSettingsDialog() override;

    // The settings as the fields now hold them.
    [[nodiscard]] FolderSettings settings() const;

    [[nodiscard]] QTabWidget* pages() const { return _pages; }

private:
    QWidget* _headersPage();
    QWidget* _authPage();
    QWidget* _scriptsPage();
    QWidget* _variablesPage();
    QWidget* _table(KeyValueModel* model, KeyValueTable*& table, const QString& addLabel,
                    const QString& name);
    void _showAuthFields();
    void _save();

    RequestProvider& _provider;
    const QString _folderId;
    FolderSettings _initial;
    QTabWidget* _pages;
    KeyValueModel* _headers;
    KeyValueTable* _headersTable = nullptr;
    KeyValueModel* _variables;
    KeyValueTable* _variablesTable = nullptr;
    FlatComboBox* _authType = nullptr;
    QWidget* _basicFields = nullptr;
    QLineEdit* _username = nullptr;
    QLineEdit* _password = nullptr;
    QWidget* _bearerFields = nullptr;
    QLineEdit* _token = nullptr;
    QWidget* _apiKeyFields = nullptr;
    QLineEdit* _apiKeyName = nullptr;
    QLineEdit* _apiKeyValue = nullptr;
    FlatComboBox* _apiKeyIn = nullptr;
    CodeEditor* _before = nullptr;
    CodeEditor* _after = nullptr;
};
