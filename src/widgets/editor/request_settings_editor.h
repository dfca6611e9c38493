#pragma once

#include <QWidget>

class FlatComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class RequestProvider;

// The "Settings" page: how the active request travels. Each control shows the value in
// force, the request's own or else the default of Settings → "Connection…"; changing one
// makes it the request's own, and "Use Defaults" drops the request's own again. Every
// change is written at once; a reload (another tab, a change elsewhere) is never written
// back.
class RequestSettingsEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestSettingsEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit RequestSettingsEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~RequestSettingsEditor() override;

    void reload();

private:
    void _write();

    RequestProvider& _provider;
    bool _isUpdating = false;
    QCheckBox* _verifyTls;
    FlatComboBox* _httpVersion;
    QCheckBox* _followRedirects;
    QSpinBox* _maxRedirects;
    QCheckBox* _keepMethod;
    QCheckBox* _sendAuth;
    QCheckBox* _sendCookies;
    QCheckBox* _newConnection;
    FlatComboBox* _proxy;
    QWidget* _proxyFields;
    QLineEdit* _proxyUrl;
    QLineEdit* _proxyUser;
    QLineEdit* _proxyPassword;
    QLineEdit* _proxyBypass;
    QPushButton* _useDefaults;
    QLabel* _note;
};
