#pragma once

#include <QDialog>
#include <QList>
#include <QString>

// Help → "Keyboard Shortcuts": every key the main window answers to, with what it does,
// in one table the user can read with a screen reader as well as with the eyes.
class ShortcutsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutsDialog)

public:
    struct Entry {
        QString keys;  // as the platform writes them ("Ctrl+Enter")
        QString action;
    };
    // The list the dialog shows, in the order it shows it.
    [[nodiscard]] static QList<Entry> entries();

    explicit ShortcutsDialog(QWidget* parent = nullptr);
};
