/*
 * Asks for confirmation and reports only a yes: Clear emits confirmed and then accepts, while
 * Cancel just rejects. Nothing here touches the history, so the caller must connect to confirmed.
 */
#include "widgets/sidebar/clear_history_dialog.h"

#include "look/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ClearHistoryDialog::ClearHistoryDialog(QWidget* parent) : QDialog(parent) {
    // The dialog must be created with new, since closing deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(u"Clear History"_s);
    setMinimumWidth(340);

    auto* text = new QLabel(u"Are you sure you want to clear all history?"_s, this);
    text->setWordWrap(true);

    auto* cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setFlat(true);
    auto* clear = new QPushButton(u"Clear"_s, this);
    clear->setFlat(true);
    // Enter triggers Clear unless Cancel has the focus, in which case Cancel takes the key.
    clear->setDefault(true);
    // A style sheet of its own, so the red wins over any application-wide button colour.
    clear->setStyleSheet(u"color: %1;"_s.arg(look::css(QColor::fromRgba(look::kAlertRed))));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(clear, &QPushButton::clicked, this, [this] {
        // Emitted before accept(), so directly connected slots run while the dialog is still open.
        Q_EMIT confirmed();
        accept();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(20);
    layout->addWidget(text);
    layout->addLayout(buttons);
}
