/*
 * Runs modal open and save dialogs and returns the chosen path, or an empty string when the user
 * cancels. Both set up a QFileDialog on the stack and hand it to run, which schedules the styling
 * and then blocks in exec.
 */
#include "widgets/common/file_dialogs.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The timer is queued before exec and fires inside its event loop. Capturing by reference works
// because the dialog outlives exec, and as the timer's context it cancels the call if destroyed
// first.
QString run(QFileDialog& dialog) {
    // After the dialog is shown: only then does Qt make the parts it draws itself.
    QTimer::singleShot(0, &dialog, [&dialog] { file_dialogs::applyLook(dialog); });
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.selectedFiles().value(0);
}

}  // namespace

namespace file_dialogs {

QString openFileName(QWidget* parent, const QString& caption, const QString& filter) {
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run(dialog);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                     const QString& filter) {
    QFileDialog dialog(parent, caption, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    return run(dialog);
}

void applyLook(QFileDialog& dialog) {
    const QList<QAbstractItemView*> views = dialog.findChildren<QAbstractItemView*>();
    if (views.isEmpty()) return;  // a native dialog: the platform's look is the right one
    dialog.setStyleSheet(u"QTreeView::item, QListView::item { padding: 6px 4px; }"_s);
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            auto* push = qobject_cast<QPushButton*>(button);
            if (!push) continue;
            const bool accepts = box->buttonRole(button) == QDialogButtonBox::AcceptRole;
            push->setProperty("variant", accepts ? u"filled"_s : u"outlined"_s);
            // A changed property does not restyle a widget by itself; polishing again makes the
            // style sheet's rules match the new variant.
            push->style()->unpolish(push);
            push->style()->polish(push);
        }
    }
}

}  // namespace file_dialogs
