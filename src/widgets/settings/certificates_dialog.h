#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class QTreeWidget;
class RequestProvider;

// Settings → "Certificates…": the certificates trusted for one host each (removable) and
// the PEM files whose authorities are trusted beside the system's (added, removed), and the
// client certificates shown to hosts that ask for one (added, removed). Every
// change goes to the provider at once.
class CertificatesDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CertificatesDialog)

public:
    // Opens the dialog window-modal over `parent`; it deletes itself when closed. The
    // provider is borrowed and must outlive the dialog.
    static CertificatesDialog* open(RequestProvider& provider, QWidget* parent);

    explicit CertificatesDialog(RequestProvider& provider, QWidget* parent = nullptr);
    ~CertificatesDialog() override;

    [[nodiscard]] QTreeWidget* trustedList() const { return _trusted; }
    [[nodiscard]] QListWidget* caFileList() const { return _caFiles; }
    [[nodiscard]] QTreeWidget* clientList() const { return _clients; }
    // Adds `path` as if chosen in the file dialog.
    void addCaFile(const QString& path);

private:
    void _fill();

    RequestProvider& _provider;
    QTreeWidget* _trusted;
    QPushButton* _removeTrusted;
    QListWidget* _caFiles;
    QPushButton* _removeCaFile;
    QTreeWidget* _clients;
    QPushButton* _removeClient;
};
