#include "widgets/editor/auth_editor.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/common/scrolling_column.h"
#include "widgets/common/secret_field.h"
#include "widgets/editor/variable_tint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The fields of one auth type: a column under the selector, as wide as every other type's.
QWidget* fieldGroup(QWidget* parent, QVBoxLayout*& fields) {
    auto* group = new QWidget(parent);
    fields = new QVBoxLayout(group);
    fields->setContentsMargins(0, 4, 0, 0);
    fields->setSpacing(6);
    group->setMaximumWidth(520);
    return group;
}

QLineEdit* labelledField(const QString& label, QWidget* parent, QVBoxLayout* layout) {
    auto* caption = new QLabel(label, parent);
    caption->setFont(look::uiFont(12, QFont::Medium));
    auto* field = new QLineEdit(parent);
    field->setMaxLength(kNoLengthLimit);
    field->setAccessibleName(label);
    field->setMinimumHeight(36);
    field->setFont(look::uiFont(14));
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    return field;
}

}  // namespace

AuthEditor::AuthEditor(RequestProvider& provider, QWidget* parent)
    : QWidget(parent), _provider(provider), _typeSelector(new FlatComboBox) {
    setAccessibleName(u"Authorization"_s);
    QWidget* column = addScrollingColumn(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    auto* typeLine = new QHBoxLayout;
    typeLine->setSpacing(4);
    auto* caption = new QLabel(u"Auth Type: "_s, column);
    caption->setFont(look::uiFont(14, QFont::Bold));
    typeLine->addWidget(caption);
    _typeSelector->setParent(column);
    _typeSelector->setObjectName(u"authTypeSelector"_s);
    _typeSelector->setAccessibleName(u"Auth Type"_s);
    _typeSelector->setFont(look::uiFont(14));
    _typeSelector->addItems(_authTypes);
    _typeSelector->setUnderlineColor(QColor::fromRgba(look::kAccent));
    caption->setBuddy(_typeSelector);
    typeLine->addWidget(_typeSelector);
    typeLine->addStretch(1);
    layout->addLayout(typeLine);
    connect(_typeSelector, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        _provider.updateAuthType(_typeSelector->itemText(index));
    });

    QVBoxLayout* fieldsLayout = nullptr;
    _basicFields = fieldGroup(column, fieldsLayout);
    _usernameField = labelledField(u"Username"_s, _basicFields, fieldsLayout);
    _usernameField->setObjectName(u"usernameField"_s);
    fieldsLayout->addSpacing(8);
    _passwordField = labelledField(u"Password"_s, _basicFields, fieldsLayout);
    _passwordField->setObjectName(u"passwordField"_s);
    secret_field::addRevealToggle(_passwordField);
    // The theme's filled field (from the application's style sheet), with a ring of the
    // accent while typing.
    const QString fieldStyle =
        u"QLineEdit { lineedit-password-character: 8226; }"
        "QLineEdit:focus { border: 1px solid %1; }"_s.arg(
            look::css(QColor::fromRgba(look::kAccent)));
    _usernameField->setStyleSheet(fieldStyle);
    _passwordField->setStyleSheet(fieldStyle);
    layout->addWidget(_basicFields);

    QVBoxLayout* bearerLayout = nullptr;
    _bearerFields = fieldGroup(column, bearerLayout);
    _tokenField = labelledField(u"Token"_s, _bearerFields, bearerLayout);
    _tokenField->setObjectName(u"tokenField"_s);
    secret_field::addRevealToggle(_tokenField);
    _tokenField->setStyleSheet(fieldStyle);
    layout->addWidget(_bearerFields);

    QVBoxLayout* keyLayout = nullptr;
    _apiKeyFields = fieldGroup(column, keyLayout);
    _apiKeyNameField = labelledField(u"Key"_s, _apiKeyFields, keyLayout);
    _apiKeyNameField->setObjectName(u"apiKeyNameField"_s);
    keyLayout->addSpacing(8);
    _apiKeyValueField = labelledField(u"Value"_s, _apiKeyFields, keyLayout);
    _apiKeyValueField->setObjectName(u"apiKeyValueField"_s);
    secret_field::addRevealToggle(_apiKeyValueField);
    for (QLineEdit* f : {_apiKeyNameField, _apiKeyValueField}) f->setStyleSheet(fieldStyle);
    keyLayout->addSpacing(8);
    auto* inLine = new QHBoxLayout;
    auto* inCaption = new QLabel(u"Add to: "_s, _apiKeyFields);
    inCaption->setFont(look::uiFont(12, QFont::Medium));
    _apiKeyInSelector = new FlatComboBox(_apiKeyFields);
    _apiKeyInSelector->setObjectName(u"apiKeyInSelector"_s);
    _apiKeyInSelector->setAccessibleName(u"Add to"_s);
    _apiKeyInSelector->setFont(look::uiFont(14));
    _apiKeyInSelector->addItem(u"Header"_s, u"header"_s);
    _apiKeyInSelector->addItem(u"Query Params"_s, u"query"_s);
    _apiKeyInSelector->setUnderlineColor(QColor::fromRgba(look::kAccent));
    inCaption->setBuddy(_apiKeyInSelector);
    inLine->addWidget(inCaption);
    inLine->addWidget(_apiKeyInSelector);
    inLine->addStretch(1);
    keyLayout->addLayout(inLine);
    layout->addWidget(_apiKeyFields);
    connect(_apiKeyInSelector, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) _provider.updateApiKeyIn(_apiKeyInSelector->itemData(index).toString());
    });
    _inheritNote = new QLabel(
        u"Uses the authorization of the nearest folder above that has one (Folder Settings\u2026 "
        u"in "
        "its menu), else the workspace's."_s,
        column);
    _inheritNote->setObjectName(u"inheritNote"_s);
    _inheritNote->setWordWrap(true);
    _inheritNote->setFont(look::uiFont(13));
    layout->addWidget(_inheritNote);
    QVBoxLayout* domainLayout = nullptr;
    _domainFields = fieldGroup(column, domainLayout);
    _domainField = labelledField(u"Domain"_s, _domainFields, domainLayout);
    _domainField->setObjectName(u"domainField"_s);
    _domainField->setPlaceholderText(u"optional"_s);
    _domainField->setStyleSheet(fieldStyle);
    layout->addWidget(_domainFields);

    QVBoxLayout* awsLayout = nullptr;
    _awsFields = fieldGroup(column, awsLayout);
    _awsAccessKeyField = labelledField(u"Access Key"_s, _awsFields, awsLayout);
    _awsAccessKeyField->setObjectName(u"awsAccessKeyField"_s);
    awsLayout->addSpacing(8);
    _awsSecretKeyField = labelledField(u"Secret Key"_s, _awsFields, awsLayout);
    _awsSecretKeyField->setObjectName(u"awsSecretKeyField"_s);
    secret_field::addRevealToggle(_awsSecretKeyField);
    awsLayout->addSpacing(8);
    _awsRegionField = labelledField(u"Region"_s, _awsFields, awsLayout);
    _awsRegionField->setObjectName(u"awsRegionField"_s);
    _awsRegionField->setPlaceholderText(u"us-east-1"_s);
    awsLayout->addSpacing(8);
    _awsServiceField = labelledField(u"Service Name"_s, _awsFields, awsLayout);
    _awsServiceField->setObjectName(u"awsServiceField"_s);
    _awsServiceField->setPlaceholderText(u"execute-api"_s);
    awsLayout->addSpacing(8);
    _awsSessionTokenField = labelledField(u"Session Token"_s, _awsFields, awsLayout);
    _awsSessionTokenField->setObjectName(u"awsSessionTokenField"_s);
    _awsSessionTokenField->setPlaceholderText(u"optional"_s);
    secret_field::addRevealToggle(_awsSessionTokenField);
    for (QLineEdit* f : {_awsAccessKeyField, _awsSecretKeyField, _awsRegionField, _awsServiceField,
                         _awsSessionTokenField})
        f->setStyleSheet(fieldStyle);
    layout->addWidget(_awsFields);

    // Variables show in the fields that are not masked.
    VariableTint::attach(_usernameField, _provider.environments());
    VariableTint::attach(_apiKeyNameField, _provider.environments());
    for (QLineEdit* f : {_domainField, _awsAccessKeyField, _awsRegionField, _awsServiceField})
        VariableTint::attach(f, _provider.environments());
    layout->addStretch(1);

    // Load first, then listen, so the first load is not written back.
    _updateControllers();
    connect(_usernameField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateAuthUsername(text);
    });
    connect(_passwordField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateAuthPassword(text);
    });
    connect(_tokenField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateAuthToken(text);
    });
    connect(_apiKeyNameField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateApiKeyName(text);
    });
    connect(_apiKeyValueField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateApiKeyValue(text);
    });
    connect(_awsAccessKeyField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateAuthUsername(text);
    });
    connect(_awsSecretKeyField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateAuthPassword(text);
    });
    connect(_awsSessionTokenField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateAuthToken(text);
    });
    const auto writeDetails = [this] {
        if (_isUpdating) return;
        _provider.updateAuthDetails(AuthDetails{.domain = _domainField->text(),
                                                .awsRegion = _awsRegionField->text(),
                                                .awsService = _awsServiceField->text()});
    };
    for (QLineEdit* f : {_domainField, _awsRegionField, _awsServiceField})
        connect(f, &QLineEdit::textChanged, this, writeDetails);
    connect(&_provider, &RequestProvider::activeTabChanged, this, &AuthEditor::_redraw);
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                if (fields & tab_fields::kAuth && id == _provider.activeTabId()) _redraw();
            });
    _redraw();
}

AuthEditor::~AuthEditor() = default;

void AuthEditor::reload() {
    _updateControllers();
}

void AuthEditor::_redraw() {
    // Every edit is written at once, so the fields differ from the request only after a
    // change made elsewhere (a sample, an opened request); they then follow it, or they
    // would show credentials that are not sent.
    const RequestModel& request = _provider.request();
    if (_lastTabId != _provider.activeTabId() ||
        _usernameField->text() != request.authUsername.value_or(QString()) ||
        _passwordField->text() != request.authPassword.value_or(QString()) ||
        _tokenField->text() != request.authToken.value_or(QString()) ||
        _apiKeyNameField->text() != request.apiKeyName.value_or(QString()) ||
        _apiKeyValueField->text() != request.apiKeyValue.value_or(QString()) ||
        _awsAccessKeyField->text() != request.authUsername.value_or(QString()) ||
        _awsSecretKeyField->text() != request.authPassword.value_or(QString()) ||
        _awsSessionTokenField->text() != request.authToken.value_or(QString()) ||
        _domainField->text() != request.authDetails.domain ||
        _awsRegionField->text() != request.authDetails.awsRegion ||
        _awsServiceField->text() != request.authDetails.awsService)
        _updateControllers();

    const QString& authType = request.authType;
    const qsizetype index = _authTypes.indexOf(authType);
    if (index >= 0) {
        _typeSelector->setCurrentIndex(static_cast<int>(index));
    } else {
        // A stored type outside the two: shown as it is, with no fields; picking replaces it.
        _typeSelector->setPlaceholderText(authType);
        _typeSelector->setCurrentIndex(-1);
    }
    _basicFields->setVisible(authType == u"Basic Auth"_s || authType == u"Digest Auth"_s ||
                             authType == u"NTLM Auth"_s);
    _domainFields->setVisible(authType == u"NTLM Auth"_s);
    _awsFields->setVisible(authType == u"AWS Signature"_s);
    _bearerFields->setVisible(authType == u"Bearer Token"_s);
    _apiKeyFields->setVisible(authType == u"API Key"_s);
    _inheritNote->setVisible(authType == u"Inherit from Parent"_s);
    _apiKeyInSelector->setCurrentIndex(request.apiKeyIn == u"query"_s ? 1 : 0);
}

void AuthEditor::_updateControllers() {
    _isUpdating = true;
    const RequestModel& request = _provider.request();
    const QString username = request.authUsername.value_or(QString());
    const QString password = request.authPassword.value_or(QString());
    // Replacing the text also drops any selection.
    if (_usernameField->text() != username) _usernameField->setText(username);
    if (_passwordField->text() != password) _passwordField->setText(password);
    auto load = [](QLineEdit* field, const std::optional<QString>& value) {
        if (field->text() != value.value_or(QString())) field->setText(value.value_or(QString()));
    };
    load(_tokenField, request.authToken);
    load(_apiKeyNameField, request.apiKeyName);
    load(_apiKeyValueField, request.apiKeyValue);
    load(_awsAccessKeyField, request.authUsername);
    load(_awsSecretKeyField, request.authPassword);
    load(_awsSessionTokenField, request.authToken);
    load(_domainField, request.authDetails.domain);
    load(_awsRegionField, request.authDetails.awsRegion);
    load(_awsServiceField, request.authDetails.awsService);
    _lastTabId = _provider.activeTabId();
    _isUpdating = false;
}
