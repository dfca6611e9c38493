#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace body_files {

// Opens a file dialog (window-modal, not blocking) and calls `chosen` with the file picked;
// nothing when the user cancels. The dialog's object name is "chooseFileDialog".
void chooseFile(QWidget* parent, const QString& title, std::function<void(const QString&)> chosen);

// The content type a file's name suggests, "application/octet-stream" when none.
[[nodiscard]] QString guessedType(const QString& path);

// "12.4 MB", "512 bytes": a file's size as the editors show it.
[[nodiscard]] QString sizeText(qint64 bytes);

}  // namespace body_files
