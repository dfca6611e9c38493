/*
 * Helpers for picking a body file: the dialog, a content type taken from the name, and a readable
 * size.
 */
#include "widgets/editor/body/choose_file.h"

#include <QFileDialog>
#include <QLocale>
#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace body_files {

void chooseFile(QWidget* parent, const QString& title, std::function<void(const QString&)> chosen) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setObjectName(u"chooseFileDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // With the parent as context, the connection ends when the parent is destroyed, so the
    // callback cannot run after it.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent,
                     [chosen = std::move(chosen)](const QString& path) {
                         if (!path.isEmpty()) chosen(path);
                     });
    dialog->open();
}

QString guessedType(const QString& path) {
    // Matching by extension reads no content: "a.png" gives image/png even if no such file exists.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isDefault() ? u"application/octet-stream"_s : type.name();
}

QString sizeText(qint64 bytes) {
    // SI units divide by 1000: 12400000 bytes become "12.4 MB".
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

}  // namespace body_files
