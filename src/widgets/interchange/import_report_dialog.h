#pragma once

#include <QDialog>
#include <QStringList>

// Shown after a collection import: what arrived, and one line for everything that was
// left behind, in a list that scrolls however long it is.
class ImportReportDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportReportDialog)

public:
    ImportReportDialog(const QString& summary, const QStringList& notes, QWidget* parent);
};
