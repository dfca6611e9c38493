/*
 * Catches pasted and dropped text before the line edit inserts it. The key, mouse, menu and drop
 * handlers pass the text to _offer, which emits commandPasted for a curl command; when it
 * declines, the usual insertion goes ahead. Return and Enter become sendRequested unless an open
 * completion list needs them. No state is kept between events, so what the field shows after a
 * command is up to the receiver of the signal.
 */
#include "widgets/editor/url_field.h"

#include "interchange/curl_import.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

using namespace Qt::StringLiterals;

UrlField::UrlField(QWidget* parent) : QLineEdit(parent) {}

// insert() replaces the selection made just before it, which keeps the undo history; end(false)
// then leaves the caret after the text with nothing selected.
void UrlField::replaceTextUndoably(const QString& text) {
    selectAll();
    insert(text);
    end(false);
}

// A read-only field emits nothing, even for a curl command. On false the caller carries on with
// its usual handling.
bool UrlField::_offer(const QString& text) {
    if (isReadOnly() || !curl_import::looksLikeCommand(text)) return false;
    Q_EMIT commandPasted(text);
    return true;
}

void UrlField::_paste(QClipboard::Mode mode) {
    const QString text = QApplication::clipboard()->text(mode);
    if (_offer(text)) return;
    if (mode == QClipboard::Clipboard) {
        paste();
    } else {
        insert(text);
    }
}

void UrlField::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Paste) {
        _paste(QClipboard::Clipboard);
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & Qt::ControlModifier)) {
        // An open completion list needs Return to take its entry, so the key then goes on to the
        // base class.
        const QCompleter* list = completer();
        if (!list || !list->popup()->isVisible()) {
            event->accept();
            Q_EMIT sendRequested();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void UrlField::mouseReleaseEvent(QMouseEvent* event) {
    // The base class inserts the selection on this release, so the check has to come first.
    if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection() &&
        !isReadOnly()) {
        const QString text = QApplication::clipboard()->text(QClipboard::Selection);
        if (_offer(text)) {
            event->accept();
            return;
        }
    }
    QLineEdit::mouseReleaseEvent(event);
}

void UrlField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup() below returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The standard Paste carries the Paste shortcut after a tab, whatever the language.
    const QString pasteKey =
        u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
        if (action->objectName() != u"edit-paste" && !action->text().endsWith(pasteKey)) continue;
        action->setObjectName(u"edit-paste"_s);
        // The standard Paste, routed through the command check.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        // Connected after the disconnect, which would otherwise drop this handler too.
        connect(action, &QAction::triggered, this, [this] { _paste(QClipboard::Clipboard); });
    }
    menu->addSeparator();
    QAction* copy = menu->addAction(u"Copy as cURL"_s);
    copy->setObjectName(u"copy-as-curl"_s);
    connect(copy, &QAction::triggered, this, &UrlField::copyAsCurlRequested);
    QAction* code = menu->addAction(u"Copy as Code…"_s);
    code->setObjectName(u"copy-as-code"_s);
    connect(code, &QAction::triggered, this, &UrlField::copyAsCodeRequested);
    menu->popup(event->globalPos());
}

void UrlField::dropEvent(QDropEvent* event) {
    if (event->mimeData()->hasText() && _offer(event->mimeData()->text())) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dropEvent(event);
}
