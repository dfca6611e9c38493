#pragma once

#include <QClipboard>
#include <QLineEdit>

// The request panel's URL field. A paste of text that is a curl command (Ctrl+V,
// Shift+Insert, the context menu's Paste, a middle click, a drop) is not inserted:
// `commandPasted` hands the text over instead, and whoever imports it puts the new URL
// in with replaceTextUndoably, so Undo in the field brings the previous text back. Any
// other paste works as in every line edit. The context menu also offers "Copy as cURL"
// and "Copy as Code…".
class UrlField final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UrlField)

public:
    explicit UrlField(QWidget* parent = nullptr);

    // The whole text replaced as one edit on the field's undo stack (setText would clear
    // the stack).
    void replaceTextUndoably(const QString& text);

Q_SIGNALS:
    void commandPasted(const QString& text);
    void copyAsCurlRequested();
    void copyAsCodeRequested();
    // Return or Enter (without Ctrl, which is the window's own shortcut) while no
    // completion list is open.
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // True when the text went to `commandPasted`.
    bool _offer(const QString& text);
    void _paste(QClipboard::Mode mode);
};
