#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class RequestProvider;

// File → "Import cURL…": a text box for a curl command. "Import" replaces the active
// tab's request with it and closes, showing what was not carried over; a command that
// cannot be read keeps the dialog open with the reason under the box. Return in the box
// imports, as in every dialog; Shift+Return breaks the line.
class CurlImportDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurlImportDialog)

public:
    // The provider is borrowed and must outlive the dialog.
    CurlImportDialog(RequestProvider& provider, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _import();

    RequestProvider& _provider;
    QPlainTextEdit* _command;
    QLabel* _error;
    QPushButton* _importButton = nullptr;
};
