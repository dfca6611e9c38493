#pragma once

#include "models/tls_settings.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

// Settings → "Certificates…" → client certificate "Add…": the host (and port, or any) it is
// shown to, the certificate file (PEM or PKCS#12), the key file for a PEM certificate whose
// key is kept apart, and the passphrase. OK is enabled once a host and a file are given.
class ClientCertificateDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientCertificateDialog)

public:
    explicit ClientCertificateDialog(QWidget* parent = nullptr);
    ~ClientCertificateDialog() override;

    [[nodiscard]] ClientCertificate certificate() const;

private:
    void _update();

    QLineEdit* _host;
    QSpinBox* _port;
    QLineEdit* _certFile;
    QLineEdit* _keyFile;
    QLineEdit* _passphrase;
    QPushButton* _ok;
};
