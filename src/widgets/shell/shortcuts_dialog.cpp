/*
 * Shows the program's keyboard shortcuts in a read-only table of two columns. The constructor
 * takes its rows from entries(), measures the filled table and makes that its minimum size, so the
 * order of filling, sizing and adding up matters.
 */
#include "widgets/shell/shortcuts_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Native text writes the keys as the platform does, for instance with symbols for the modifiers on
// macOS.
QString keys(const QKeySequence& sequence) {
    return sequence.toString(QKeySequence::NativeText);
}

}  // namespace

// The list is written by hand and binds nothing. A shortcut changed where it is set, such as
// Ctrl+T in the File menu, must be changed here as well.
QList<ShortcutsDialog::Entry> ShortcutsDialog::entries() {
    return {
        {keys(QKeySequence(Qt::CTRL | Qt::Key_Return)),
         u"Send the request (Cancel while it runs)"_s},
        {keys(QKeySequence(Qt::Key_Escape)), u"Cancel the running request"_s},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_T)), u"New request tab"_s},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_W)), u"Close the tab"_s},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_Tab)), u"Next tab"_s},
        {keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)), u"Previous tab"_s},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_1)) + u" … "_s +
             keys(QKeySequence(Qt::CTRL | Qt::Key_9)),
         u"Tab by position"_s},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_L)), u"Go to the URL"_s},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_S)), u"Save the request"_s},
        {keys(QKeySequence(QKeySequence::Find)), u"Find in the response"_s},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_P)), u"Quick open a saved request"_s},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_Q)), u"Exit"_s},
        {keys(QKeySequence(Qt::Key_F2)), u"Rename the selected saved entry"_s},
        {keys(QKeySequence(Qt::Key_Delete)), u"Delete the selected saved entry"_s},
    };
}

ShortcutsDialog::ShortcutsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"shortcutsDialog"_s);
    setWindowTitle(u"Keyboard Shortcuts"_s);
    setAccessibleName(u"Keyboard Shortcuts"_s);

    const QList<Entry> list = entries();
    auto* table = new QTableWidget(int(list.size()), 2, this);
    table->setObjectName(u"shortcutsTable"_s);
    table->setAccessibleName(u"Keyboard shortcuts"_s);
    table->setHorizontalHeaderLabels({u"Keys"_s, u"Action"_s});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The table takes ownership of the items.
    for (int row = 0; row < list.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(list.at(row).keys));
        table->setItem(row, 1, new QTableWidgetItem(list.at(row).action));
    }
    // As large as its rows: every row and every key shown whole, with no scroll bar, at
    // any scale and in any font.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setWordWrap(false);
    // Row height follows the font: a font 16 high gives rows of 28.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 12);
    table->resizeColumnsToContents();
    // Room between the keys and their action, which the contents' width does not leave.
    table->setColumnWidth(0, table->columnWidth(0) + 16);
    // The frame is drawn on both sides, hence twice its width.
    const int frame = 2 * table->frameWidth();
    // Adds the header and each row. With a header of 25 and 14 rows of 28 this makes 417, and a
    // frame of 2 brings the minimum height to 419.
    int rows = table->horizontalHeader()->sizeHint().height();
    for (int row = 0; row < table->rowCount(); ++row) rows += table->rowHeight(row);
    // Read after the columns have been fitted and widened; with the scroll bars off, a smaller
    // table would cut off its contents.
    table->setMinimumSize(table->columnWidth(0) + table->columnWidth(1) + frame + 8, rows + frame);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    // Close has the reject role, so the button box emits rejected when it is pressed.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(table);
    layout->addWidget(buttons);
    // Comes last, since the size hint depends on the table's minimum size and the finished layout.
    resize(sizeHint());
}
