#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;
class RequestProvider;

// Settings → "Connection…": the defaults a request follows unless its own "Settings" page
// says otherwise: HTTP version and redirects. Written when the user presses OK.
class ConnectionDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionDialog)

public:
    // Opens the dialog window-modal over `parent`; it deletes itself when closed. The
    // provider is borrowed and must outlive the dialog.
    static ConnectionDialog* open(RequestProvider& provider, QWidget* parent);

    explicit ConnectionDialog(RequestProvider& provider, QWidget* parent = nullptr);
    ~ConnectionDialog() override;

private:
    RequestProvider& _provider;
    QComboBox* _httpVersion;
    QCheckBox* _followRedirects;
    QSpinBox* _maxRedirects;
    QCheckBox* _keepMethod;
};
