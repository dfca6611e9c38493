#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QWidget;
class RequestProvider;

// Settings → "Proxy…": System (the environment's proxy variables), None, or Manual (type,
// host, port, optional user and password, bypass list). Written when the user presses OK;
// a request's own "Proxy" choice on its Settings page still comes first.
class ProxyDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxyDialog)

public:
    // Opens the dialog window-modal over `parent`; it deletes itself when closed. The
    // provider is borrowed and must outlive the dialog.
    static ProxyDialog* open(RequestProvider& provider, QWidget* parent);

    explicit ProxyDialog(RequestProvider& provider, QWidget* parent = nullptr);
    ~ProxyDialog() override;

private:
    void _modeChanged();

    RequestProvider& _provider;
    QRadioButton* _system;
    QRadioButton* _none;
    QRadioButton* _manual;
    QLabel* _systemNote;
    QWidget* _manualFields;
    QComboBox* _type;
    QLineEdit* _host;
    QSpinBox* _port;
    QLineEdit* _user;
    QLineEdit* _password;
    QLineEdit* _bypass;
};
