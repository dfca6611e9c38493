/*
 * The dialog shows three lists from the provider's TLS state, namely certificates trusted per
 * host, extra authority files and client certificates, and turns button clicks into provider
 * calls. It keeps no copy of that state: a click changes the provider, and tlsSettingsChanged
 * makes _fill() rebuild all three lists. Rows carry the raw host and port as item data, because
 * their visible text is formatted for reading and cannot serve as a key.
 */
#include "widgets/settings/certificates_dialog.h"

#include "providers/request_provider.h"
#include "widgets/common/file_dialogs.h"
#include "widgets/settings/client_certificate_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Returns at once, as show() does not wait for the dialog to close. The returned pointer is valid
// only until then, because WA_DeleteOnClose destroys the dialog.
CertificatesDialog* CertificatesDialog::open(RequestProvider& provider, QWidget* parent) {
    auto* dialog = new CertificatesDialog(provider, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    return dialog;
}

CertificatesDialog::CertificatesDialog(RequestProvider& provider, QWidget* parent)
    : QDialog(parent), _provider(provider) {
    setWindowTitle(u"Certificates"_s);
    setObjectName(u"certificatesDialog"_s);
    auto* column = new QVBoxLayout(this);

    auto* trustedCaption = new QLabel(u"&Trusted certificates"_s, this);
    QFont bold = trustedCaption->font();
    bold.setBold(true);
    trustedCaption->setFont(bold);
    column->addWidget(trustedCaption);
    _trusted = new QTreeWidget(this);
    _trusted->setObjectName(u"trustedCertificates"_s);
    _trusted->setAccessibleName(u"Trusted certificates"_s);
    _trusted->setRootIsDecorated(false);
    _trusted->setHeaderLabels({u"Host"_s, u"Subject"_s, u"Valid until"_s, u"SHA-256"_s});
    _trusted->header()->setStretchLastSection(true);
    // The buddy makes the caption's mnemonic work: Alt+T moves the focus to this list. The
    // captions below do the same with Alt+A and Alt+L.
    trustedCaption->setBuddy(_trusted);
    column->addWidget(_trusted, 1);
    auto* trustedRow = new QHBoxLayout;
    _removeTrusted = new QPushButton(u"Remove"_s, this);
    _removeTrusted->setObjectName(u"removeTrusted"_s);
    _removeTrusted->setAccessibleName(u"Remove trusted certificate"_s);
    trustedRow->addStretch(1);
    trustedRow->addWidget(_removeTrusted);
    column->addLayout(trustedRow);

    auto* caCaption =
        new QLabel(u"Extra &authorities (PEM files, trusted beside the system's)"_s, this);
    caCaption->setFont(bold);
    column->addWidget(caCaption);
    _caFiles = new QListWidget(this);
    _caFiles->setObjectName(u"caFiles"_s);
    _caFiles->setAccessibleName(u"Extra authorities"_s);
    caCaption->setBuddy(_caFiles);
    column->addWidget(_caFiles, 1);
    auto* caRow = new QHBoxLayout;
    auto* addCa = new QPushButton(u"Add…"_s, this);
    addCa->setObjectName(u"addCaFile"_s);
    addCa->setAccessibleName(u"Add authority file"_s);
    _removeCaFile = new QPushButton(u"Remove"_s, this);
    _removeCaFile->setObjectName(u"removeCaFile"_s);
    _removeCaFile->setAccessibleName(u"Remove authority file"_s);
    caRow->addStretch(1);
    caRow->addWidget(addCa);
    caRow->addWidget(_removeCaFile);
    column->addLayout(caRow);

    auto* clientCaption = new QLabel(u"C&lient certificates"_s, this);
    clientCaption->setFont(bold);
    column->addWidget(clientCaption);
    _clients = new QTreeWidget(this);
    _clients->setObjectName(u"clientCertificates"_s);
    _clients->setAccessibleName(u"Client certificates"_s);
    _clients->setRootIsDecorated(false);
    _clients->setHeaderLabels({u"Host"_s, u"Certificate"_s, u"Key"_s});
    _clients->header()->setStretchLastSection(true);
    clientCaption->setBuddy(_clients);
    column->addWidget(_clients, 1);
    auto* clientRow = new QHBoxLayout;
    auto* addClient = new QPushButton(u"Add…"_s, this);
    addClient->setObjectName(u"addClientCertificate"_s);
    addClient->setAccessibleName(u"Add client certificate"_s);
    _removeClient = new QPushButton(u"Remove"_s, this);
    _removeClient->setObjectName(u"removeClientCertificate"_s);
    _removeClient->setAccessibleName(u"Remove client certificate"_s);
    clientRow->addStretch(1);
    clientRow->addWidget(addClient);
    clientRow->addWidget(_removeClient);
    column->addLayout(clientRow);
    connect(addClient, &QPushButton::clicked, this, [this] {
        auto* dialog = new ClientCertificateDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        // Nothing is stored when the inner dialog is cancelled. On acceptance its fields can still
        // be read here, since deletion on close is deferred to the event loop.
        connect(dialog, &QDialog::accepted, this,
                [this, dialog] { _provider.setClientCertificate(dialog->certificate()); });
        dialog->show();
    });
    connect(_removeClient, &QPushButton::clicked, this, [this] {
        const QTreeWidgetItem* item = _clients->currentItem();
        if (!item) return;
        // Host and port together identify the entry. Both are copied out of the item before the
        // call, so it does not matter if a refill deletes the item meanwhile; do not use item
        // after this.
        _provider.removeClientCertificate(item->data(0, Qt::UserRole).toString(),
                                          item->data(0, Qt::UserRole + 1).toInt());
    });
    connect(_clients, &QTreeWidget::currentItemChanged, this,
            [this] { _removeClient->setEnabled(_clients->currentItem()); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(_removeTrusted, &QPushButton::clicked, this, [this] {
        const QTreeWidgetItem* item = _trusted->currentItem();
        if (!item) return;
        _provider.removeTrustedCertificate(item->data(0, Qt::UserRole).toString(),
                                           item->data(0, Qt::UserRole + 1).toInt());
    });
    connect(addCa, &QPushButton::clicked, this, [this] {
        const QString path =
            file_dialogs::openFileName(this, u"Add Authority File"_s,
                                       u"PEM certificates (*.pem *.crt *.cer);;All files (*)"_s);
        // An empty path means the file dialog was cancelled.
        if (!path.isEmpty()) addCaFile(path);
    });
    connect(_removeCaFile, &QPushButton::clicked, this, [this] {
        // The row number doubles as the index into caFiles, which holds because _fill() adds the
        // files in their stored order. Sorting or filtering this list would remove the wrong file.
        // A row of -1 means that nothing is current.
        const int row = _caFiles->currentRow();
        if (row < 0) return;
        QStringList files = _provider.tlsSettings().caFiles;
        files.removeAt(row);
        _provider.setCaFiles(files);
    });
    connect(_trusted, &QTreeWidget::currentItemChanged, this,
            [this] { _removeTrusted->setEnabled(_trusted->currentItem()); });
    connect(_caFiles, &QListWidget::currentRowChanged, this,
            [this](int row) { _removeCaFile->setEnabled(row >= 0); });
    connect(&_provider, &RequestProvider::tlsSettingsChanged, this, &CertificatesDialog::_fill);
    // The first fill needs the lists and Remove buttons created above, as it touches all of them.
    _fill();
    resize(720, 640);
}

CertificatesDialog::~CertificatesDialog() = default;

// Works on a copy of the current list and hands the whole list back; the new file goes last. The
// Add button takes this same path once a file is chosen.
void CertificatesDialog::addCaFile(const QString& path) {
    QStringList files = _provider.tlsSettings().caFiles;
    files.append(path);
    _provider.setCaFiles(files);
}

// Rebuilds everything from the provider, so the current row is lost on each refill. The Remove
// buttons are therefore disabled explicitly after each list is emptied and filled, and come back
// when the user picks a row.
void CertificatesDialog::_fill() {
    const TlsSettings& tls = _provider.tlsSettings();
    _trusted->clear();
    for (const TrustedCertificate& t : tls.trusted) {
        // A host with a colon is an IPv6 address and gets brackets to keep the port apart: "::1"
        // with port 8443 reads "[::1]:8443".
        const QString host = (t.host.contains(u':') ? u'[' + t.host + u']' : t.host) + u':' +
                             QString::number(t.port);
        auto* item = new QTreeWidgetItem(
            _trusted, {host, t.subject, t.notAfter.toString(u"yyyy-MM-dd"_s), t.fingerprint});
        // The host is stored without brackets, as the provider has it, for the Remove handler to
        // pass back.
        item->setData(0, Qt::UserRole, t.host);
        item->setData(0, Qt::UserRole + 1, t.port);
        item->setToolTip(1, u"Issued by "_s + t.issuer);
    }
    _removeTrusted->setEnabled(false);
    _caFiles->clear();
    _caFiles->addItems(tls.caFiles);
    _removeCaFile->setEnabled(false);
    _clients->clear();
    for (const ClientCertificate& c : _provider.clientCertificates()) {
        auto* item = new QTreeWidgetItem(
            _clients,
            {c.port > 0 ? c.place() : c.place() + u" (any port)"_s, c.certFile,
             c.isPkcs12() ? u"in the PKCS#12 file"_s
                          : (c.keyFile.isEmpty() ? u"in the certificate file"_s : c.keyFile)});
        item->setData(0, Qt::UserRole, c.host);
        item->setData(0, Qt::UserRole + 1, c.port);
    }
    _removeClient->setEnabled(false);
}
