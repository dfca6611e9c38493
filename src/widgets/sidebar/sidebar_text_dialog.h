#pragma once

#include <QDialog>

class QLineEdit;

// A small modal dialog with one single-line field, a flat "Cancel" and a raised confirm
// button (the rename and the create-folder dialogs of the side panel). Confirming with an
// empty field does nothing and leaves the dialog open; otherwise `confirmed` carries the
// text exactly as typed and the dialog closes. Return confirms (the confirm button is the
// default button) and Escape cancels. The dialog deletes itself when closed.
class SidebarTextDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarTextDialog)

public:
    struct Options {
        QString title;
        QString hint;
        QString text;
        QString confirmLabel;
        bool focusField = false;  // whether the field takes the keyboard focus on opening
    };

    SidebarTextDialog(const Options& options, QWidget* parent);

    [[nodiscard]] QLineEdit* field() const { return _field; }

    void setVisible(bool visible) override;

Q_SIGNALS:
    void confirmed(const QString& text);

private:
    void _confirm();

    QLineEdit* _field;
};
