#pragma once

#include "models/tls_settings.h"

#include <QDialog>

// "Trust This Certificate…": what the server showed (subject, issuer, validity, SHA-256
// fingerprint, host and port) and the choice to trust exactly that certificate there.
// "Trust" is never the default button: Return cancels.
class TrustCertificateDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrustCertificateDialog)

public:
    explicit TrustCertificateDialog(const ServerCertificate& certificate,
                                    QWidget* parent = nullptr);
    ~TrustCertificateDialog() override;

    // The lines shown, "Label: value", for tests and assistive technology alike.
    [[nodiscard]] static QList<QPair<QString, QString>> rows(const ServerCertificate& certificate);
};
