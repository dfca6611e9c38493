/*
 * Edits the headers, authorization, scripts and variables that a folder, or the whole workspace
 * when the folder id is empty, gives to its requests. The constructor copies the stored settings
 * into _initial, and the page builders fill their widgets and models from that copy. Nothing
 * reaches the provider until _save, which passes it the result of settings(). That method starts
 * from _initial again and lays the edited values over it, so _initial must stay as loaded: it is
 * what tells an untouched field from a changed one.
 */
#include "widgets/folder_settings/folder_settings_dialog.h"

#include "look/fonts.h"
#include "models/request_auth.h"
#include "models/saved_tree.h"
#include "providers/request_provider.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/common/secret_field.h"
#include "widgets/editor/key_value_editor.h"
#include "widgets/editor/key_value_model.h"
#include "widgets/editor/key_value_table.h"
#include "widgets/scripts/code_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ColumnKind = KeyValueModel::ColumnKind;

namespace {

// These texts are both what the box shows and what is stored as authType; _showAuthFields and
// settings() compare against them, so a changed wording must be changed there too.
const QStringList kFolderAuthTypes{request_auth::kInherit, u"No Auth"_s, u"Basic Auth"_s,
                                   u"Bearer Token"_s, u"API Key"_s};
// The root has no parent: its "inherit" is no auth.
const QStringList kRootAuthTypes{u"No Auth"_s, u"Basic Auth"_s, u"Bearer Token"_s, u"API Key"_s};

// Adds a caption and its field to the layout and returns the field. A secret one hides its text
// and gets a toggle to reveal it.
QLineEdit* labelledField(const QString& label, QWidget* parent, QVBoxLayout* layout,
                         bool secret = false) {
    auto* caption = new QLabel(label, parent);
    caption->setFont(look::uiFont(12, QFont::Medium));
    auto* field = new QLineEdit(parent);
    // Replaces the line edit's default cap of 32767 characters, which would cut a longer token.
    field->setMaxLength(kNoLengthLimit);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    if (secret) {
        field->setEchoMode(QLineEdit::Password);
        secret_field::addRevealToggle(field);
    }
    layout->addWidget(caption);
    layout->addWidget(field);
    return field;
}

// The order fixes the cell indexes used in the rest of the dialog: 0 is the check box, 1 the name,
// 2 the value and 3 the delete button.
QList<KeyValueModel::Column> columns(const QString& key) {
    return {{.kind = ColumnKind::enabled, .name = u"Enabled"_s, .choices = {}},
            {.kind = ColumnKind::text, .name = key, .choices = {}},
            {.kind = ColumnKind::text, .name = u"Value"_s, .choices = {}},
            {.kind = ColumnKind::remove, .name = u"Delete row"_s, .choices = {}}};
}

// Makes a container whose fields can be shown or hidden together. The layout comes back through
// the reference, so a caller that reuses one variable adds to the latest group.
QWidget* group(QWidget* parent, QVBoxLayout*& layout) {
    auto* w = new QWidget(parent);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return w;
}

}  // namespace

// Loads _initial before any page is built, because the page builders read it, as well as _folderId
// and the two models made in the initializer list.
FolderSettingsDialog::FolderSettingsDialog(RequestProvider& provider, const QString& folderId,
                                           QWidget* parent)
    : QDialog(parent),
      _provider(provider),
      _folderId(folderId),
      _pages(new QTabWidget(this)),
      _headers(new KeyValueModel(columns(u"Key"_s), this)),
      _variables(new KeyValueModel(columns(u"Variable"_s), this)) {
    // The dialog frees itself once closed, so it must be created with new and not used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    QString name;
    if (folderId.isEmpty()) {
        _initial = provider.rootSettings();
        setWindowTitle(u"Workspace Settings"_s);
    } else if (const SidebarItem* folder = saved_tree::find(provider.savedItems(), folderId)) {
        // A copy, so edits and Cancel leave the stored folder as it was.
        _initial = *folder->settings;
        name = folder->name;
        setWindowTitle(u"Folder Settings \u2014 "_s + name);
    }
    setObjectName(u"folderSettingsDialog"_s);
    resize(720, 560);

    auto* intro = new QLabel(
        folderId.isEmpty()
            ? u"Every request gets these headers, auth, scripts and variables."_s
            : u"Every request in \u201c%1\u201d gets these headers, auth, scripts and variables."_s
                  .arg(name),
        this);
    intro->setWordWrap(true);
    intro->setFont(look::uiFont(13));

    _pages->setObjectName(u"folderSettingsPages"_s);
    _pages->addTab(_headersPage(), u"Headers"_s);
    _pages->addTab(_authPage(), u"Authorization"_s);
    _pages->addTab(_scriptsPage(), u"Scripts"_s);
    _pages->addTab(_variablesPage(), u"Variables"_s);

    auto* cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setFlat(true);
    // Push buttons in a dialog are auto-default, so Return in one of the line edits would
    // otherwise press one of them.
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(u"Save"_s, this);
    save->setObjectName(u"saveButton"_s);
    save->setProperty("variant", u"filled"_s);
    save->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &FolderSettingsDialog::_save);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(intro);
    layout->addWidget(_pages, 1);
    layout->addLayout(buttons);
}

FolderSettingsDialog::~FolderSettingsDialog() = default;

// Builds a page with an add button above a table over the model. The table is handed back through
// the reference parameter; the model stays a child of the dialog.
QWidget* FolderSettingsDialog::_table(KeyValueModel* model, KeyValueTable*& table,
                                      const QString& addLabel, const QString& name) {
    auto* page = new QWidget(_pages);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    auto* add = new QPushButton(addLabel, page);
    add->setFlat(true);
    add->setAutoDefault(false);
    add->setAccessibleName(addLabel);
    auto* header = new QHBoxLayout;
    header->addStretch(1);
    header->addWidget(add);
    column->addLayout(header);
    table = new KeyValueTable(*model, page);
    table->setAccessibleName(name);
    // The table is the delegate's parent because a view does not take ownership of its delegate.
    table->setItemDelegate(new KeyValueDelegate(*model, false, _provider.environments(), table));
    column->addWidget(table, 1);
    // The table pointer is captured by value, as the reference parameter is gone when the button
    // is clicked.
    connect(add, &QPushButton::clicked, this, [model, t = table] {
        model->appendRow(model->emptyRow());
        // Opens the name cell of the new row: with three rows before, the new one has index 3,
        // which is rowCount() - 1.
        t->editCell(model->rowCount() - 1, 1);
    });
    connect(table, &KeyValueTable::removeRequested, this,
            [model](int row) { model->removeRowAt(row); });
    return page;
}

// Enabled and disabled headers share one table; settings() splits them again with mapOfRows, using
// the same name and value columns 1 and 2.
QWidget* FolderSettingsDialog::_headersPage() {
    _headers->setRows(
        KeyValueEditor::rowsOfMap(_initial.headers, _initial.disabledHeaders, 1, 2, 4));
    return _table(_headers, _headersTable, u"Add Header"_s, u"Headers"_s);
}

QWidget* FolderSettingsDialog::_variablesPage() {
    QList<KeyValueModel::Row> rows;
    for (const Variable& v : _initial.variables) {
        KeyValueModel::Row row;
        row.enabled = v.enabled;
        // Cells follow columns(): the first and last stay empty, since the check box reads
        // row.enabled and the delete column has no text. A locked value shows as an empty cell,
        // which settings() takes as untouched.
        row.cells = {QString(), v.name, v.lockedValue ? QString() : v.value, QString()};
        rows.append(row);
    }
    _variables->setRows(rows);
    return _table(_variables, _variablesTable, u"Add Variable"_s, u"Variables"_s);
}

// Builds the fields of all three auth kinds at once and fills them whatever the current type is;
// _showAuthFields then picks the group to show.
QWidget* FolderSettingsDialog::_authPage() {
    auto* page = new QWidget(_pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    auto* line = new QHBoxLayout;
    auto* caption = new QLabel(u"Auth Type: "_s, page);
    caption->setFont(look::uiFont(14, QFont::Bold));
    _authType = new FlatComboBox(page);
    _authType->setObjectName(u"folderAuthType"_s);
    _authType->setAccessibleName(u"Auth Type"_s);
    _authType->addItems(_folderId.isEmpty() ? kRootAuthTypes : kFolderAuthTypes);
    caption->setBuddy(_authType);
    line->addWidget(caption);
    line->addWidget(_authType);
    line->addStretch(1);
    layout->addLayout(line);

    // Reused for each group in turn, so fields must be added before the next call of group().
    QVBoxLayout* l = nullptr;
    _basicFields = group(page, l);
    _username = labelledField(u"Username"_s, _basicFields, l);
    _password = labelledField(u"Password"_s, _basicFields, l, true);
    layout->addWidget(_basicFields);
    _bearerFields = group(page, l);
    _token = labelledField(u"Token"_s, _bearerFields, l, true);
    layout->addWidget(_bearerFields);
    _apiKeyFields = group(page, l);
    _apiKeyName = labelledField(u"Key"_s, _apiKeyFields, l);
    _apiKeyValue = labelledField(u"Value"_s, _apiKeyFields, l, true);
    auto* inLine = new QHBoxLayout;
    auto* inCaption = new QLabel(u"Add to: "_s, _apiKeyFields);
    _apiKeyIn = new FlatComboBox(_apiKeyFields);
    _apiKeyIn->setAccessibleName(u"Add to"_s);
    // The second argument is the stored value, read back through currentData() in settings(); the
    // first is only the caption.
    _apiKeyIn->addItem(u"Header"_s, u"header"_s);
    _apiKeyIn->addItem(u"Query Params"_s, u"query"_s);
    inCaption->setBuddy(_apiKeyIn);
    inLine->addWidget(inCaption);
    inLine->addWidget(_apiKeyIn);
    inLine->addStretch(1);
    l->addLayout(inLine);
    layout->addWidget(_apiKeyFields);
    layout->addStretch(1);

    const RequestModel& a = _initial.auth;
    QString type = a.authType;
    // The root's list has no inherit entry, so it is shown as "No Auth"; settings() turns it back
    // when saving.
    if (_folderId.isEmpty() && type == request_auth::kInherit) type = u"No Auth"_s;
    const int index = _authType->findText(type);
    if (index >= 0) {
        _authType->setCurrentIndex(index);
    } else {
        // A type this dialog has no fields for (from an import or a newer program) is kept
        // until another is picked.
        _authType->addItem(type);
        _authType->setCurrentIndex(_authType->count() - 1);
    }
    _username->setText(a.authUsername.value_or(QString()));
    _password->setText(a.authPassword.value_or(QString()));
    _token->setText(a.authToken.value_or(QString()));
    _apiKeyName->setText(a.apiKeyName.value_or(QString()));
    _apiKeyValue->setText(a.apiKeyValue.value_or(QString()));
    // Anything but "query" selects Header, and saving then stores "header".
    _apiKeyIn->setCurrentIndex(a.apiKeyIn == u"query"_s ? 1 : 0);
    // Connected after the selection is made, so filling the box does not call the slot; the direct
    // call below sets the first state.
    connect(_authType, &QComboBox::currentIndexChanged, this,
            &FolderSettingsDialog::_showAuthFields);
    _showAuthFields();
    return page;
}

// A type without fields here, such as "No Auth", inherit or an unknown one, hides all three
// groups. Hidden fields keep their text, so switching back and forth while the dialog is open
// loses nothing.
void FolderSettingsDialog::_showAuthFields() {
    const QString type = _authType->currentText();
    _basicFields->setVisible(type == u"Basic Auth"_s);
    _bearerFields->setVisible(type == u"Bearer Token"_s);
    _apiKeyFields->setVisible(type == u"API Key"_s);
}

QWidget* FolderSettingsDialog::_scriptsPage() {
    auto* page = new QWidget(_pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 8, 12, 8);
    // Both editors get stretch 1 and so share the height of the page equally.
    auto addEditor = [&](const QString& title, const QString& hint, const QString& text) {
        auto* caption = new QLabel(title, page);
        caption->setFont(look::uiFont(13, QFont::Bold));
        auto* editor = new CodeEditor(page);
        editor->setAccessibleName(title);
        editor->setPlaceholderText(hint);
        editor->setPlainText(text);
        caption->setBuddy(editor);
        layout->addWidget(caption);
        layout->addWidget(editor, 1);
        return editor;
    };
    _before = addEditor(u"Before Request"_s,
                        u"Runs before each request below, before the request's own script"_s,
                        _initial.preRequestScript);
    _after = addEditor(u"After Response"_s,
                       u"Runs after each response below, before the request's own script"_s,
                       _initial.testScript);
    return page;
}

// Builds the settings from the widgets without changing the dialog. Starting from _initial carries
// over whatever has no control here.
FolderSettings FolderSettingsDialog::settings() const {
    FolderSettings s = _initial;
    // Emptied first, since mapOfRows fills it anew from the rows.
    s.disabledHeaders.clear();
    s.headers = KeyValueEditor::mapOfRows(_headers->rows(), 1, 2, &s.disabledHeaders);

    const QString type = _authType->currentText();
    RequestModel auth = _initial.auth;
    // Reverses the mapping made in _authPage: "No Auth" at the root is stored as inherit, while in
    // a folder it stays "No Auth" and so differs from inheriting.
    auth.authType = _folderId.isEmpty() && type == u"No Auth"_s ? request_auth::kInherit : type;
    // Clearing a value that was present stores an empty string, not an absent value: "bob" cleared
    // gives "", while an absent name left empty stays absent.
    auto keep = [](const QLineEdit* field, const std::optional<QString>& before) {
        // An untouched empty field keeps an absent value absent (and a locked one locked).
        return field->text().isEmpty() && !before ? before : std::optional(field->text());
    };
    const RequestModel& was = _initial.auth;
    // A secret that could not be opened has no value and shows as an empty field. Left empty it
    // equals value_or(""), so the locked form survives; typing "abc" stores that and drops the
    // locked form.
    auto setSecret = [&](const QLineEdit* field, std::optional<QString>& value,
                         std::optional<QString>& locked) {
        if (field->text() == value.value_or(QString())) return;
        value = field->text();
        locked.reset();
    };
    auth.authUsername = keep(_username, was.authUsername);
    setSecret(_password, auth.authPassword, auth.lockedPassword);
    setSecret(_token, auth.authToken, auth.lockedToken);
    auth.apiKeyName = keep(_apiKeyName, was.apiKeyName);
    setSecret(_apiKeyValue, auth.apiKeyValue, auth.lockedApiKeyValue);
    auth.apiKeyIn = _apiKeyIn->currentData().toString();
    s.auth = request_auth::authOnly(auth);

    s.preRequestScript = _before->toPlainText();
    s.testScript = _after->toPlainText();

    // Variables keep their secret flag (and a value this run could not open) by name.
    QHash<QString, Variable> before;
    // Lookup by the name as loaded. A renamed row finds no entry and starts from a new Variable
    // with only its name set.
    for (const Variable& v : _initial.variables) before.insert(v.name, v);
    s.variables.clear();
    QSet<QString> seen;
    for (const KeyValueModel::Row& row : _variables->rows()) {
        const QString& name = row.cells.at(1);
        // Rows without a name are dropped and the first of several equal names wins: host=a
        // followed by host=b saves host=a.
        if (name.isEmpty() || seen.contains(name)) continue;
        seen.insert(name);
        Variable v = before.value(name, Variable{.name = name});
        v.enabled = row.enabled;
        // A locked value with an empty cell is left alone. Any text typed there replaces it, and
        // the locked form is reset so that the two cannot disagree.
        if (!(v.lockedValue && row.cells.at(2).isEmpty())) {
            if (v.value != row.cells.at(2) || v.lockedValue) v.lockedValue.reset();
            v.value = row.cells.at(2);
        }
        s.variables.append(v);
    }
    return s;
}

// The settings are read and stored before accept(), which closes the dialog and with it the
// widgets they come from.
void FolderSettingsDialog::_save() {
    _provider.updateFolderSettings(_folderId, settings());
    accept();
}
