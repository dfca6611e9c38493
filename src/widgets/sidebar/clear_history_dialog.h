#pragma once

#include <QDialog>

// The modal confirmation before the history is emptied: "Cancel" closes it, "Clear" (in
// red) emits `confirmed` and closes it. The dialog deletes itself when closed.
class ClearHistoryDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClearHistoryDialog)

public:
    explicit ClearHistoryDialog(QWidget* parent);

Q_SIGNALS:
    void confirmed();
};
