/*
 * Shows the details of one server certificate and asks whether to trust it for its host and port.
 * The dialog stores nothing itself: the answer is only the dialog result, accepted or rejected,
 * and acting on it is up to the caller.
 */
#include "widgets/settings/trust_certificate_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString day(const QDateTime& when) {
    // The 'UTC' suffix is quoted literal text and toString() converts nothing, so the time passed
    // in must already be in UTC.
    return when.isValid() ? when.toString(u"yyyy-MM-dd HH:mm 'UTC'"_s) : u"unknown"_s;
}

}  // namespace

// The order here is the order on screen. The labels also serve as accessible names and in the
// object names, so rewording one changes those too.
QList<QPair<QString, QString>> TrustCertificateDialog::rows(const ServerCertificate& c) {
    return {{u"Host"_s, c.hostPort()},
            {u"Subject"_s, c.subject},
            {u"Issuer"_s, c.issuer},
            {u"Issued for"_s, c.names.join(u", "_s)},
            {u"Valid from"_s, day(c.notBefore)},
            {u"Valid until"_s, day(c.notAfter)},
            {u"SHA-256 fingerprint"_s, c.fingerprint()}};
}

TrustCertificateDialog::TrustCertificateDialog(const ServerCertificate& certificate,
                                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(u"Trust This Certificate"_s);
    setObjectName(u"trustCertificateDialog"_s);
    auto* column = new QVBoxLayout(this);
    auto* intro = new QLabel(
        u"Trust this certificate for %1 only? Requests there will accept it, and only it, "
        u"whoever issued it. Another certificate on the same host fails again."_s.arg(
            certificate.hostPort()),
        this);
    intro->setWordWrap(true);
    column->addWidget(intro);
    auto* form = new QFormLayout;
    for (const auto& [label, value] : rows(certificate)) {
        auto* text = new QLabel(value, this);
        // The values come from the server's certificate; plain text keeps any markup in them from
        // being rendered.
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setWordWrap(true);
        text->setAccessibleName(label);
        text->setObjectName(u"certificate "_s + label);
        form->addRow(label + u':', text);
    }
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* trust = buttons->addButton(u"Trust"_s, QDialogButtonBox::AcceptRole);
    trust->setObjectName(u"trustButton"_s);
    // An auto-default button takes over as default when it gains focus. With that off, Return
    // still goes to Cancel even after tabbing to this button.
    trust->setAutoDefault(false);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setDefault(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(560);
}

TrustCertificateDialog::~TrustCertificateDialog() = default;
