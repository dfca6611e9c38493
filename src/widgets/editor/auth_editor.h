#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <optional>

class FlatComboBox;
class QPushButton;
class QLabel;
class QLineEdit;
class QWidget;
class RequestProvider;

// The "Authorization" page: the auth type of the active request and its fields: user name
// and password for "Basic Auth", the token for "Bearer Token", and for "API Key" the
// key, its value and where it goes ("Header" or "Query Params"); user name and password for
// "Digest Auth", and with a domain for "NTLM Auth"; access key, secret key, region, service
// and session token for "AWS Signature". Only edits the request's fields;
// the header itself is made when the request is sent.
//
// The two fields hold their own text. They are reloaded, under `_isUpdating` so that a
// reload is never written back, when another request tab becomes active, when the page is
// shown again, and when a credential was changed elsewhere; every edit by the user is
// written at once.
class AuthEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit AuthEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~AuthEditor() override;

    // Loads both fields from the active request anew: the page is being shown again.
    void reload();

private:
    void _redraw();
    void _updateControllers();

    RequestProvider& _provider;
    const QStringList _authTypes{QStringLiteral("No Auth"),
                                 QStringLiteral("Basic Auth"),
                                 QStringLiteral("Bearer Token"),
                                 QStringLiteral("API Key"),
                                 QStringLiteral("Inherit from Parent"),
                                 QStringLiteral("Digest Auth"),
                                 QStringLiteral("NTLM Auth"),
                                 QStringLiteral("AWS Signature"),
                                 QStringLiteral("OAuth 2.0")};
    std::optional<QString> _lastTabId;
    bool _isUpdating = false;

    FlatComboBox* _typeSelector;
    QWidget* _basicFields;
    QLineEdit* _usernameField;
    QLineEdit* _passwordField;
    QWidget* _bearerFields;
    QLineEdit* _tokenField;
    QWidget* _apiKeyFields;
    QLineEdit* _apiKeyNameField;
    QLineEdit* _apiKeyValueField;
    FlatComboBox* _apiKeyInSelector;
    // "NTLM Auth" shows the Basic fields and its domain; "AWS Signature" fields of its own
    // over the same user name (access key), password (secret key) and token (session token).
    QWidget* _domainFields;
    QLineEdit* _domainField;
    QWidget* _awsFields;
    QLineEdit* _awsAccessKeyField;
    QLineEdit* _awsSecretKeyField;
    QLineEdit* _awsRegionField;
    QLineEdit* _awsServiceField;
    QLineEdit* _awsSessionTokenField;
    // "OAuth 2.0": the grant's fields (those the grant does not use are hidden), the token
    // and its buttons; the status line says what the last "Get New Access Token" did.
    QWidget* _oauthFields;
    FlatComboBox* _oauthGrant;
    QHash<QString, QLineEdit*> _oauthEdits;  // by objectName
    QHash<QString, QWidget*> _oauthRows;     // caption and field, by the field's objectName
    FlatComboBox* _oauthAddTo;
    QLabel* _oauthStatus;
    QPushButton* _oauthGet;
    QPushButton* _oauthCancel;
    QPushButton* _oauthClear;
    void _writeOAuth();
    void _showOAuthStatus();
    QLabel* _inheritNote;
};
