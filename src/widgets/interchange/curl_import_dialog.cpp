/*
 * Takes a curl command from a text box and hands it to interchange_actions::importCurl, whose
 * callback decides what happens to the dialog. The Import button and Return in the box both lead
 * to _import(). An empty problem text closes the dialog; any other is shown under the box, with
 * the command left in place for correction.
 */
#include "widgets/interchange/curl_import_dialog.h"

#include "look/palette.h"
#include "widgets/interchange/interchange_actions.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CurlImportDialog::CurlImportDialog(RequestProvider& provider, QWidget* parent)
    : QDialog(parent),
      _provider(provider),
      _command(new QPlainTextEdit(this)),
      _error(new QLabel(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setObjectName(u"curlImportDialog"_s);
    setWindowTitle(u"Import cURL"_s);
    setAccessibleName(u"Import cURL"_s);
    setMinimumSize(560, 320);

    auto* caption = new QLabel(u"Paste a curl command (bash, cmd or PowerShell):"_s, this);
    _command->setObjectName(u"curlCommand"_s);
    _command->setAccessibleName(u"cURL command"_s);
    _command->setPlaceholderText(
        u"curl 'https://api.example.com/items' -H 'Accept: application/json'"_s);
    _command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    _command->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    caption->setBuddy(_command);
    _error->setObjectName(u"curlImportError"_s);
    _error->setWordWrap(true);
    _error->setStyleSheet(u"color: %1;"_s.arg(look::css(QColor::fromRgba(look::kAlertRed))));
    // A hidden label takes no room in the layout, so the box has the full height until there is a
    // problem to show.
    _error->hide();

    auto* cancel = new QPushButton(u"Cancel"_s, this);
    auto* import = new QPushButton(u"Import"_s, this);
    // Kept as a member because _import() switches the button off and its callback switches it on
    // again.
    _importButton = import;
    import->setObjectName(u"curlImportButton"_s);
    import->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(import, &QPushButton::clicked, this, &CurlImportDialog::_import);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(import);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(caption);
    layout->addWidget(_command, 1);
    layout->addWidget(_error);
    layout->addLayout(buttons);
    // The editor would itself take Return as a line break, so the dialog has to see its key
    // presses first.
    _command->installEventFilter(this);
    _command->setFocus();
}

// Returning true swallows the key, so the editor adds no line break to the command being imported.
// Only Shift is tested: Return, keypad Enter and Ctrl+Return import, while Shift+Return goes on to
// the editor.
bool CurlImportDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _command && event->type() == QEvent::KeyPress) {
        // The cast is valid only because the event type was checked just before.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            _import();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CurlImportDialog::_import() {
    // Null when the dialog has no parent.
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    // One read at a time; the dialog stays open (and its text editable) until it ends.
    _importButton->setEnabled(false);
    interchange_actions::importCurl(_provider, _command->toPlainText(), host, this, {},
                                    [this](const QString& problem) {
                                        // Done for both outcomes, so that a command that failed
                                        // can be corrected and imported again.
                                        _importButton->setEnabled(true);
                                        if (problem.isEmpty()) {
                                            // With WA_DeleteOnClose set, accept() also leads to
                                            // the dialog's deletion, so nothing after it may use
                                            // the members; hence the return.
                                            accept();
                                            return;
                                        }
                                        // The label stays visible from here on; a later problem
                                        // replaces its text.
                                        _error->setText(problem);
                                        _error->show();
                                    });
}
