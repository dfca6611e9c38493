/*
 * Builds a modal window that states the summary of an import and, when there are notes, lists them
 * one per line in a read-only box. The constructor does all the work, and the widgets it makes
 * become children of the dialog. Because the dialog deletes itself on closing, it has to be
 * created with new and shown with open().
 */
#include "widgets/interchange/import_report_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ImportReportDialog::ImportReportDialog(const QString& summary, const QStringList& notes,
                                       QWidget* parent)
    : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setObjectName(u"importReportDialog"_s);
    setWindowTitle(u"Import Report"_s);
    setAccessibleName(u"Import Report"_s);
    setMinimumWidth(520);

    auto* heading = new QLabel(summary, this);
    heading->setObjectName(u"importSummary"_s);
    heading->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(heading);
    if (notes.isEmpty()) {
        layout->addWidget(new QLabel(u"Everything was carried over."_s, this));
    } else {
        auto* caption =
            new QLabel(u"Not carried over (%1):"_s.arg(QString::number(notes.size())), this);
        auto* list = new QPlainTextEdit(notes.join(u'\n'), this);
        list->setObjectName(u"importNotes"_s);
        list->setAccessibleName(u"Not carried over"_s);
        list->setReadOnly(true);
        // Wrapped: a note is read whole, not past a sideways scroll bar.
        list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        list->setMinimumHeight(220);
        // Ties the label to the list for accessibility tools; the text has no ampersand, so no
        // shortcut key comes with it.
        caption->setBuddy(list);
        layout->addWidget(caption);
        layout->addWidget(list, 1);
    }
    auto* close = new QPushButton(u"Close"_s, this);
    close->setObjectName(u"importReportClose"_s);
    close->setDefault(true);
    // accept() ends the dialog through done(), which also honours WA_DeleteOnClose.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}
