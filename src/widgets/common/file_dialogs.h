#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// Asking for a file to open or a place to save. Where the platform has a file dialog of
// its own (Windows, a desktop with a portal) that one is used, as the static QFileDialog
// functions do; where Qt draws the dialog itself it gets the program's look: rows as tall
// as the editor's and the theme's buttons, not the stock 14-pixel rows.
namespace file_dialogs {

// The chosen file, or empty when the user cancelled.
[[nodiscard]] QString openFileName(QWidget* parent, const QString& caption, const QString& filter);
// `proposed` is a file name or a path; the chosen path, or empty when cancelled.
[[nodiscard]] QString saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                   const QString& filter = QString());

// Gives a dialog Qt draws itself the program's look; does nothing to a native one. Call
// once it is shown (its parts are made then).
void applyLook(QFileDialog& dialog);

}  // namespace file_dialogs
