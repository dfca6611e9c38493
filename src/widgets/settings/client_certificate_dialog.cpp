/*
 * A form collects the host, port, files and passphrase of one client certificate. It stores
 * nothing itself: the caller reads certificate() once the dialog is accepted. OK is enabled only
 * while host and certificate file are filled in, a rule _update() checks again on each change of
 * those two fields.
 */
#include "widgets/settings/client_certificate_dialog.h"

#include "widgets/common/file_dialogs.h"
#include "widgets/common/secret_field.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ClientCertificateDialog::ClientCertificateDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(u"Add Client Certificate"_s);
    setObjectName(u"clientCertificateDialog"_s);
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto line = [this](const QString& name, const QString& accessible, const QString& hint) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setAccessibleName(accessible);
        edit->setPlaceholderText(hint);
        return edit;
    };
    _host = line(u"clientHost"_s, u"Host"_s, u"api.example"_s);
    form->addRow(u"&Host:"_s, _host);
    _port = new QSpinBox(this);
    _port->setObjectName(u"clientPort"_s);
    _port->setAccessibleName(u"Port"_s);
    // The special text replaces the minimum value, so 0 is displayed as "any" and certificate()
    // returns port 0 for it.
    _port->setRange(0, 65535);
    _port->setSpecialValueText(u"any"_s);
    // Focus lands on the line edit inside the spin box, so that needs the accessible name as well.
    if (auto* text = _port->findChild<QLineEdit*>()) text->setAccessibleName(u"Port"_s);
    form->addRow(u"&Port:"_s, _port);
    auto fileRow = [this, form](const QString& caption, QLineEdit* edit, const QString& title,
                                const QString& filter) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* browse = new QPushButton(u"Browse…"_s, this);
        // Both buttons read "Browse…", so the dialog title tells them apart for screen readers.
        browse->setAccessibleName(title);
        row->addWidget(browse);
        form->addRow(caption, row);
        // Captures copies of the title and filter: the click comes long after the strings passed
        // to fileRow are gone. Cancelling gives an empty path and keeps what was typed.
        connect(browse, &QPushButton::clicked, this, [this, edit, title, filter] {
            const QString path = file_dialogs::openFileName(this, title, filter);
            if (!path.isEmpty()) edit->setText(path);
        });
    };
    _certFile = line(u"clientCertFile"_s, u"Certificate file"_s, u"client.pem or client.p12"_s);
    fileRow(u"&Certificate:"_s, _certFile, u"Choose Certificate File"_s,
            u"Certificates (*.pem *.crt *.cer *.p12 *.pfx);;All files (*)"_s);
    _keyFile = line(u"clientKeyFile"_s, u"Key file"_s, u"for a PEM certificate without its key"_s);
    fileRow(u"&Key:"_s, _keyFile, u"Choose Key File"_s, u"Keys (*.pem *.key);;All files (*)"_s);
    _passphrase = line(u"clientPassphrase"_s, u"Passphrase"_s, u"optional"_s);
    secret_field::addRevealToggle(_passphrase);
    form->addRow(u"Pass&phrase:"_s, _passphrase);
    column->addLayout(form);
    auto* note = new QLabel(
        u"Shown to that host when it asks for a certificate. A PKCS#12 file (.p12, .pfx) "
        u"holds its key; older ones (RC2-40) are read too."_s,
        this);
    note->setWordWrap(true);
    column->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    _ok = buttons->button(QDialogButtonBox::Ok);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QLineEdit* edit : {_host, _certFile})
        connect(edit, &QLineEdit::textChanged, this, &ClientCertificateDialog::_update);
    // No textChanged has fired yet, so this call is what disables OK on the empty form. It needs
    // _ok, which is taken from the button box above.
    _update();
    resize(560, height());
}

ClientCertificateDialog::~ClientCertificateDialog() = default;

// Host and paths lose surrounding spaces and the host is lowercased, so " API.Example " becomes
// "api.example". The passphrase is taken exactly as typed, because spaces may belong to it.
ClientCertificate ClientCertificateDialog::certificate() const {
    return ClientCertificate{.host = _host->text().trimmed().toLower(),
                             .port = _port->value(),
                             .certFile = _certFile->text().trimmed(),
                             .keyFile = _keyFile->text().trimmed(),
                             .passphrase = _passphrase->text()};
}

// Trims as certificate() does, so a field holding only spaces counts as empty and an accepted form
// never yields an empty host or certificate path. Key file and passphrase stay optional.
void ClientCertificateDialog::_update() {
    _ok->setEnabled(!_host->text().trimmed().isEmpty() && !_certFile->text().trimmed().isEmpty());
}
