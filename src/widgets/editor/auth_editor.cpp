/*
 * Edits the authorization of the active request. The constructor builds all the groups of fields
 * once, and _redraw() shows those the stored type calls for. Typed text goes from a field straight
 * to the provider; the provider's signals come back to _redraw(), which calls _updateControllers()
 * when the tab or a compared field differs from the request. The _isUpdating flag marks text set
 * by the program so that it is not written back as if typed. OAuth 2.0 settings travel as one
 * value through _writeOAuth(), and _showOAuthStatus() reports on the token.
 */
#include "widgets/editor/auth_editor.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/common/scrolling_column.h"
#include "widgets/common/secret_field.h"
#include "widgets/editor/variable_tint.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The fields of one auth type: a column under the selector, as wide as every other type's.
QWidget* fieldGroup(QWidget* parent, QVBoxLayout*& fields) {
    // The group is returned so that it can be shown or hidden as a whole; its layout comes back
    // through `fields`, overwriting whatever the caller passed in.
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
    // QLineEdit cuts text off at 32767 characters by default, and the handlers would then store
    // the shortened text.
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

// Switching the type changes only what is visible, so a hidden group keeps its text and is loaded
// like the rest. The order in which groups are added to the layout is their order on screen, and
// the stretch at the end holds the visible ones at the top.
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
    // Created in the initializer list, before the column existed, so it gets its parent here.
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
    // activated comes from a choice by the user, not from setCurrentIndex(), so _redraw() can move
    // the selector without writing to the provider. The entry's text itself is what gets stored: a
    // label changed in _authTypes must be changed in the comparisons of _redraw() too, or its
    // group stays hidden.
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
    // The stored word is the item's data, so choosing Query Params stores query. _redraw() selects
    // by position, 0 for header and 1 for query, so the order of these two calls matters.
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
    // Separate from the basic group because Basic and Digest show username and password alone,
    // while NTLM shows both groups, this one below.
    QVBoxLayout* domainLayout = nullptr;
    _domainFields = fieldGroup(column, domainLayout);
    _domainField = labelledField(u"Domain"_s, _domainFields, domainLayout);
    _domainField->setObjectName(u"domainField"_s);
    _domainField->setPlaceholderText(u"optional"_s);
    _domainField->setStyleSheet(fieldStyle);
    layout->addWidget(_domainFields);

    // The access key, secret key and session token have no storage of their own: they are the
    // request's auth username, password and token under other captions, the same values the basic
    // and bearer fields edit. Region and service are stored with the domain in AuthDetails.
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

    QVBoxLayout* oauthLayout = nullptr;
    _oauthFields = fieldGroup(column, oauthLayout);
    auto* grantLine = new QHBoxLayout;
    auto* grantCaption = new QLabel(u"Grant Type: "_s, _oauthFields);
    grantCaption->setFont(look::uiFont(12, QFont::Medium));
    _oauthGrant = new FlatComboBox(_oauthFields);
    _oauthGrant->setObjectName(u"oauthGrantType"_s);
    _oauthGrant->setAccessibleName(u"Grant Type"_s);
    _oauthGrant->setFont(look::uiFont(14));
    _oauthGrant->setUnderlineColor(QColor::fromRgba(look::kAccent));
    _oauthGrant->addItem(u"Client Credentials"_s, OAuth2Settings::kClientCredentials);
    _oauthGrant->addItem(u"Password"_s, OAuth2Settings::kPassword);
    _oauthGrant->addItem(u"Authorization Code (PKCE)"_s, OAuth2Settings::kAuthorizationCode);
    _oauthGrant->addItem(u"Pasted Token"_s, OAuth2Settings::kPastedToken);
    grantCaption->setBuddy(_oauthGrant);
    grantLine->addWidget(grantCaption);
    grantLine->addWidget(_oauthGrant);
    grantLine->addStretch(1);
    oauthLayout->addLayout(grantLine);
    // The name ties a field together: it becomes the object name and the key in _oauthEdits and
    // _oauthRows, and _redraw(), _updateControllers() and _writeOAuth() look fields up by it.
    // value() gives a null pointer for an unknown key and the result is used at once, so a renamed
    // or removed entry must be followed in all three.
    const struct {
        const char* name;
        const char* label;
        const char* hint;
        bool secret;
    } oauthFieldList[] = {
        {"oauthAuthUrl", "Authorization URL", "https://auth.example/authorize", false},
        {"oauthTokenUrl", "Token URL", "https://auth.example/token", false},
        {"oauthClientId", "Client ID", "", false},
        {"oauthClientSecret", "Client Secret", "optional for a public client", true},
        {"oauthScope", "Scope", "optional", false},
        {"oauthUsername", "Username", "", false},
        {"oauthPassword", "Password", "", true},
        {"oauthAccessToken", "Access Token", "got below, or pasted", true},
        {"oauthHeaderPrefix", "Header Prefix", "Bearer", false},
        {"oauthTokenName", "Token Name", "Authorization, or access_token in the query", false},
    };
    for (const auto& f : oauthFieldList) {
        // Caption and edit share a row widget, so _redraw() hides both with one call and no gap
        // remains for a grant type that lacks the field.
        auto* row = new QWidget(_oauthFields);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        QLineEdit* edit = labelledField(QString::fromLatin1(f.label), row, rowLayout);
        edit->setObjectName(QString::fromLatin1(f.name));
        edit->setPlaceholderText(QString::fromLatin1(f.hint));
        edit->setStyleSheet(fieldStyle);
        if (f.secret)
            secret_field::addRevealToggle(edit);
        else
            VariableTint::attach(edit, _provider.environments());
        _oauthEdits.insert(edit->objectName(), edit);
        _oauthRows.insert(edit->objectName(), row);
        oauthLayout->addWidget(row);
        // Connected while the form is still being built. That works because no text is set before
        // _updateControllers() raises _isUpdating; a setText() here would make _writeOAuth() read
        // edits and selectors that do not exist yet.
        connect(edit, &QLineEdit::textChanged, this, &AuthEditor::_writeOAuth);
        // Added right after the token's row, so the selector sits between Access Token and Header
        // Prefix. It is not in _oauthRows and shows for every grant type.
        if (edit->objectName() == u"oauthAccessToken") {
            auto* addToLine = new QHBoxLayout;
            auto* addToCaption = new QLabel(u"Add to: "_s, _oauthFields);
            addToCaption->setFont(look::uiFont(12, QFont::Medium));
            _oauthAddTo = new FlatComboBox(_oauthFields);
            _oauthAddTo->setObjectName(u"oauthAddTo"_s);
            _oauthAddTo->setAccessibleName(u"Add token to"_s);
            _oauthAddTo->setFont(look::uiFont(14));
            _oauthAddTo->setUnderlineColor(QColor::fromRgba(look::kAccent));
            _oauthAddTo->addItem(u"Header"_s, u"header"_s);
            _oauthAddTo->addItem(u"Query Params"_s, u"query"_s);
            addToCaption->setBuddy(_oauthAddTo);
            addToLine->addWidget(addToCaption);
            addToLine->addWidget(_oauthAddTo);
            addToLine->addStretch(1);
            oauthLayout->addLayout(addToLine);
        }
    }
    auto* oauthButtons = new QHBoxLayout;
    auto button = [this, oauthButtons](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, _oauthFields);
        b->setObjectName(name);
        b->setAccessibleName(text);
        oauthButtons->addWidget(b);
        return b;
    };
    _oauthGet = button(u"Get New Access Token"_s, u"oauthGetToken"_s);
    _oauthCancel = button(u"Cancel"_s, u"oauthCancel"_s);
    _oauthClear = button(u"Clear Token"_s, u"oauthClearToken"_s);
    oauthButtons->addStretch(1);
    oauthLayout->addLayout(oauthButtons);
    _oauthStatus = new QLabel(_oauthFields);
    _oauthStatus->setObjectName(u"oauthStatus"_s);
    _oauthStatus->setWordWrap(true);
    _oauthStatus->setFont(look::uiFont(12));
    oauthLayout->addWidget(_oauthStatus);
    layout->addWidget(_oauthFields);
    connect(_oauthGrant, &QComboBox::activated, this, &AuthEditor::_writeOAuth);
    connect(_oauthAddTo, &QComboBox::activated, this, &AuthEditor::_writeOAuth);
    connect(_oauthGet, &QPushButton::clicked, this, [this] { _provider.getNewAccessToken(); });
    connect(_oauthCancel, &QPushButton::clicked, this, [this] { _provider.cancelAccessToken(); });
    connect(_oauthClear, &QPushButton::clicked, this, [this] { _provider.clearAccessToken(); });
    connect(&_provider, &RequestProvider::accessTokenStatusChanged, this,
            [this](const QString& tabId) {
                // News about a tab that is not in front is dropped here; _redraw() reads the
                // status afresh when that tab becomes active.
                if (tabId == _provider.activeTabId()) _showOAuthStatus();
            });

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
    // Writes the same stored username as _usernameField. If AKEY is typed here and stored, the
    // next _redraw() finds _usernameField different and _updateControllers() copies AKEY into it
    // with _isUpdating set, so the copy causes no second write. The secret key and session token
    // pair up with _passwordField and _tokenField in the same way.
    connect(_awsAccessKeyField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateAuthUsername(text);
    });
    connect(_awsSecretKeyField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateAuthPassword(text);
    });
    connect(_awsSessionTokenField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_isUpdating) _provider.updateAuthToken(text);
    });
    // The details are replaced as one value, so a change in one field sends all three. While a tab
    // is loading, the fields not yet set still hold the former tab's text, which is why the flag
    // is tested first.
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
                // The mask test binds tighter than &&, so this reads as (fields & kAuth) && same
                // tab. Changes to a background tab are picked up when it becomes active.
                if (fields & tab_fields::kAuth && id == _provider.activeTabId()) _redraw();
            });
    // The texts are already loaded; this call sets the selectors and hides the groups that the
    // request's type does not use.
    _redraw();
}

AuthEditor::~AuthEditor() = default;

// Sets the texts again from the active request; the visible groups and the selectors are left to
// _redraw().
void AuthEditor::reload() {
    _updateControllers();
}

void AuthEditor::_redraw() {
    // Every edit is written at once, so the fields differ from the request only after a
    // change made elsewhere (a sample, an opened request); they then follow it, or they
    // would show credentials that are not sent.
    const RequestModel& request = _provider.request();
    // Once the provider holds what was typed, the comparisons find no difference and the field
    // with the caret is not touched. A changed tab id forces a load even if the texts agree, which
    // also brings _lastTabId up to date. An unset optional counts as empty text.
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
        _oauthEdits.value(u"oauthAccessToken"_s)->text() != request.oauth2->accessToken ||
        _oauthEdits.value(u"oauthTokenUrl"_s)->text() != request.oauth2->tokenUrl ||
        _oauthEdits.value(u"oauthClientId"_s)->text() != request.oauth2->clientId ||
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
    _oauthFields->setVisible(authType == u"OAuth 2.0"_s);
    const OAuth2Settings& o = request.oauth2;
    // findData() gives -1 for a grant type that is not among the entries; max() turns that into 0,
    // the first entry. The rows below go by the stored value, not by the selector.
    _oauthGrant->setCurrentIndex(std::max(0, _oauthGrant->findData(o.grantType)));
    _oauthAddTo->setCurrentIndex(o.addTo == u"query"_s ? 1 : 0);
    // For the password grant the token URL, client ID, client secret, scope, username and password
    // show, and the authorization URL does not. A pasted token hides all seven of these and the
    // Get and Cancel buttons, leaving the access token, its placement, the prefix, the token name
    // and Clear.
    const bool pasted = o.grantType == OAuth2Settings::kPastedToken;
    _oauthRows.value(u"oauthAuthUrl"_s)
        ->setVisible(o.grantType == OAuth2Settings::kAuthorizationCode);
    for (const QString& name :
         {u"oauthTokenUrl"_s, u"oauthClientId"_s, u"oauthClientSecret"_s, u"oauthScope"_s})
        _oauthRows.value(name)->setVisible(!pasted);
    for (const QString& name : {u"oauthUsername"_s, u"oauthPassword"_s})
        _oauthRows.value(name)->setVisible(o.grantType == OAuth2Settings::kPassword);
    _oauthGet->setVisible(!pasted);
    _oauthCancel->setVisible(!pasted);
    _showOAuthStatus();
    _bearerFields->setVisible(authType == u"Bearer Token"_s);
    _apiKeyFields->setVisible(authType == u"API Key"_s);
    _inheritNote->setVisible(authType == u"Inherit from Parent"_s);
    // Anything other than query, an empty value included, shows as Header.
    _apiKeyInSelector->setCurrentIndex(request.apiKeyIn == u"query"_s ? 1 : 0);
}

void AuthEditor::_updateControllers() {
    // setText() emits textChanged before it returns, so the handlers run in the middle of this
    // function. On a switch from tab A to tab B the first OAuth edit loaded would otherwise call
    // _writeOAuth(), which reads all the edits, and A's remaining texts would be stored in B.
    _isUpdating = true;
    const RequestModel& request = _provider.request();
    const QString username = request.authUsername.value_or(QString());
    const QString password = request.authPassword.value_or(QString());
    // Replacing the text also drops any selection.
    if (_usernameField->text() != username) _usernameField->setText(username);
    if (_passwordField->text() != password) _passwordField->setText(password);
    // Takes an optional so that it serves both the values that may be unset and the plain strings,
    // which convert to it. A field that already matches is skipped, which keeps its caret and undo
    // history.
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
    const OAuth2Settings& o = request.oauth2;
    // The keys must be names from the constructor's field list. The hash has no fixed order, which
    // does not matter here, as no field's text depends on another's.
    const QHash<QString, QString> oauthTexts{{u"oauthAuthUrl"_s, o.authUrl},
                                             {u"oauthTokenUrl"_s, o.tokenUrl},
                                             {u"oauthClientId"_s, o.clientId},
                                             {u"oauthClientSecret"_s, o.clientSecret},
                                             {u"oauthScope"_s, o.scope},
                                             {u"oauthUsername"_s, o.username},
                                             {u"oauthPassword"_s, o.password},
                                             {u"oauthAccessToken"_s, o.accessToken},
                                             {u"oauthHeaderPrefix"_s, o.headerPrefix},
                                             {u"oauthTokenName"_s, o.tokenName}};
    for (auto it = oauthTexts.cbegin(); it != oauthTexts.cend(); ++it)
        load(_oauthEdits.value(it.key()), it.value());
    load(_awsRegionField, request.authDetails.awsRegion);
    load(_awsServiceField, request.authDetails.awsService);
    _lastTabId = _provider.activeTabId();
    _isUpdating = false;
}

void AuthEditor::_writeOAuth() {
    if (_isUpdating) return;
    // Starts from a copy of the stored settings, so that what has no field here, such as the
    // refresh token, goes back unchanged.
    OAuth2Settings o = _provider.request().oauth2;
    const auto text = [this](const QString& name) { return _oauthEdits.value(name)->text(); };
    o.grantType = _oauthGrant->currentData().toString();
    o.addTo = _oauthAddTo->currentData().toString();
    o.authUrl = text(u"oauthAuthUrl"_s);
    o.tokenUrl = text(u"oauthTokenUrl"_s);
    o.clientId = text(u"oauthClientId"_s);
    o.scope = text(u"oauthScope"_s);
    o.username = text(u"oauthUsername"_s);
    o.headerPrefix = text(u"oauthHeaderPrefix"_s);
    o.tokenName = text(u"oauthTokenName"_s);
    // Changes a secret only when its field differs from the stored value. While the scope is being
    // typed, the client secret's field equals what is stored, so the early return leaves its entry
    // in `locked`; without the test, a keystroke in any OAuth field would drop that entry.
    const auto secret = [&](const QString& name, QString& field, const QString& stored) {
        if (text(name) == field) return;
        field = text(name);
        o.locked.remove(stored);  // typed over: the sealed one this run could not open goes
    };
    secret(u"oauthClientSecret"_s, o.clientSecret, u"clientSecret"_s);
    secret(u"oauthPassword"_s, o.password, u"password"_s);
    // Kept because secret() overwrites it. If abc becomes abcd, the expiry drops to 0 and
    // _showOAuthStatus() leaves out its line. A token set by the provider reaches the field
    // through _updateControllers(), where _isUpdating stops this function, so its expiry stays.
    const QString before = o.accessToken;
    secret(u"oauthAccessToken"_s, o.accessToken, u"accessToken"_s);
    if (o.accessToken != before) o.expiresAt = 0;  // a pasted token: its expiry is unknown
    // activated also fires when the user picks the entry already selected; the comparison keeps
    // that from being stored as a change.
    if (!(o == _provider.request().oauth2.get())) _provider.updateOAuth2(o);
}

// Puts together up to two lines, the provider's status for the active tab and the token's expiry,
// and hides the label when there is neither.
void AuthEditor::_showOAuthStatus() {
    const OAuth2Settings& o = _provider.request().oauth2;
    QStringList lines;
    const QString status = _provider.accessTokenStatus(_provider.activeTabId());
    if (!status.isEmpty()) lines.append(status);
    // An expiresAt of 0 stands for an unknown expiry and adds no line; otherwise it counts seconds
    // since the epoch. A moment still ahead, with a refresh token stored, reads as Expires at, the
    // date and time in the locale's short form, then the note about refreshing.
    if (!o.accessToken.isEmpty() && o.expiresAt > 0) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(o.expiresAt);
        lines.append((o.isExpired(QDateTime::currentSecsSinceEpoch()) ? u"Expired at "_s
                                                                      : u"Expires at "_s) +
                     QLocale().toString(at, QLocale::ShortFormat) +
                     (o.refreshToken.isEmpty() ? QString() : u"; refreshed before a send"_s));
    }
    _oauthStatus->setText(lines.join(u'\n'));
    _oauthStatus->setVisible(!lines.isEmpty());
    _oauthCancel->setEnabled(_provider.isGettingAccessToken());
    // A refresh token alone is enough to clear, so the button stays enabled even when the access
    // token is empty.
    _oauthClear->setEnabled(!o.accessToken.isEmpty() || !o.refreshToken.isEmpty());
}
