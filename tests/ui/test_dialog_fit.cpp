/*
 * Opens the program's dialogs for real and measures the laid-out widgets, so that text cut off,
 * parts outside the window and unwanted scroll bars fail a test. A fresh workspace and a visible
 * host window are made before each test or data row and deleted after it. Dialogs are built by
 * name through one helper, parented to that host and held by the test, which destroys them before
 * the host goes. The general check runs over every named dialog in both themes, and the remaining
 * tests look closer at single dialogs and at Qt's own file dialog.
 */
#include "editor_fixture.h"
#include "look/theme.h"
#include "models/variable.h"
#include "providers/environment_provider.h"
#include "widgets/common/file_dialogs.h"
#include "widgets/editor/environments_dialog.h"
#include "widgets/editor/request_panel.h"
#include "widgets/interchange/curl_import_dialog.h"
#include "widgets/interchange/import_report_dialog.h"
#include "widgets/shell/about_dialog.h"
#include "widgets/shell/shortcuts_dialog.h"
#include "widgets/sidebar/clear_history_dialog.h"
#include "widgets/sidebar/sidebar_text_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every visible part of `dialog` lies inside it, and no one-line label or button shows
// less than its text: what a clipped dialog gets wrong.
QStringList clippedParts(QDialog* dialog) {
    // Collects one line per problem instead of stopping at the first, so a failure lists
    // everything that is cut. An empty list means the dialog fits.
    QStringList out;
    const QRect inside = dialog->rect();
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Hidden widgets have no geometry worth checking, and child windows such as popups may lie
        // outside the dialog.
        if (!w->isVisible() || w->isWindow()) continue;
        // Nested widgets report positions relative to their parent, so they are mapped to the
        // dialog first. In a dialog 400 pixels wide, a part at x 390 that is 20 wide reaches pixel
        // 409, past the last one at 399, and is reported.
        const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
        const QString what = QString::fromLatin1(w->metaObject()->className()) + u' ' +
                             (w->objectName().isEmpty() ? w->accessibleName() : w->objectName());
        if (!inside.contains(r)) out << what + u" outside"_s;
        // Word-wrapped labels are left out because they can be narrower than their size hint and
        // grow taller instead.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() &&
                                                    !label->text().isEmpty() &&
                                                    label->width() < label->sizeHint().width())
            out << what + u" cut: "_s + label->text();
        if (auto* button = qobject_cast<QPushButton*>(w);
            button && button->width() < button->minimumSizeHint().width())
            out << what + u" cut: "_s + button->text();
    }
    return out;
}

}  // namespace

// Each dialog fits its content at the size it opens with, in both themes; the suite runs
// this file again at 125 % (QT_SCALE_FACTOR=1.25).
class TestDialogFit final : public QObject {
    Q_OBJECT

    support::Workspace* _ws = nullptr;
    // Parent of the dialogs under test. The pointer and the workspace are renewed for every data
    // row, so neither may be kept across rows.
    QWidget* _host = nullptr;

    // Palette and style sheet apply to the whole application, so this has to run before a dialog
    // is opened for its first layout to use the theme's measures.
    static void applyTheme(bool dark) {
        QApplication::setPalette(theme::palette(dark));
        qApp->setStyleSheet(theme::styleSheet(dark));
    }

    // Builds, shows and returns the dialog with the given name, which must be one of those
    // compared here. The caller takes ownership. The import report gets long notes on purpose, to
    // put its wrapping to the test.
    QDialog* open(const QString& which) {
        QDialog* d = nullptr;
        if (which == u"about")
            d = new AboutDialog([](const QUrl&) {}, _host);
        else if (which == u"shortcuts")
            d = new ShortcutsDialog(_host);
        else if (which == u"import report")
            d = new ImportReportDialog(
                u"Imported “Shop API”: 12 requests in 3 folders."_s,
                {u"Orders / Create order: the pre-request script was not carried over "
                 "(scripts are not run), and neither was the test script that checks the "
                 "returned order number against the cart."_s,
                 u"Orders / Upload invoice: a form-data body with a file part was left out."_s},
                _host);
        else if (which == u"environments")
            d = new EnvironmentsDialog(_ws->p().environments(), _host);
        else if (which == u"import curl")
            d = new CurlImportDialog(_ws->p(), _host);
        else if (which == u"clear history")
            d = new ClearHistoryDialog(_host);
        else if (which == u"new folder")
            d = new SidebarTextDialog({.title = u"New Folder"_s,
                                       .hint = u"Enter folder name"_s,
                                       .confirmLabel = u"Create"_s},
                                      _host);
        // The caller holds the dialog in a unique_ptr. If closing also deleted it, the pointer
        // would free it a second time.
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        d->show();
        return d;
    }

private Q_SLOTS:
    void init() {
        _ws = new support::Workspace;
        _host = new QWidget;
        _host->resize(1280, 800);
        _host->show();
    }
    void cleanup() {
        // The host goes first, since its children may still refer to the workspace's provider.
        delete _host;
        delete _ws;
        qApp->setStyleSheet(QString());
    }

    // Seven dialogs in two themes give 14 rows, named like "about, dark", so a failure says which
    // combination broke.
    void fitsAtItsDefaultSize_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("dark");
        for (const char* name : {"about", "shortcuts", "import report", "environments",
                                 "import curl", "clear history", "new folder"})
            for (const bool dark : {false, true})
                QTest::newRow(
                    qPrintable(QString::fromLatin1(name) + (dark ? u", dark"_s : u", light"_s)))
                    << QString::fromLatin1(name) << dark;
    }
    void fitsAtItsDefaultSize() {
        QFETCH(QString, dialog);
        QFETCH(bool, dark);
        applyTheme(dark);
        std::unique_ptr<QDialog> d(open(dialog));
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // Compares the size the dialog opened with against the least its layout needs, and prints
        // both on failure, as in "400x300 < 420x300".
        QVERIFY2(d->width() >= d->minimumSizeHint().width() &&
                     d->height() >= d->minimumSizeHint().height(),
                 qPrintable(u"%1x%2 < %3x%4"_s.arg(d->width())
                                .arg(d->height())
                                .arg(d->minimumSizeHint().width())
                                .arg(d->minimumSizeHint().height())));
        const QStringList clipped = clippedParts(d.get());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u"; "_s)));
    }

    // Keyboard Shortcuts shows every row, its last one and "Ctrl+1 … Ctrl+9" included,
    // with no scroll bar.
    void shortcutsShowEveryRowWhole() {
        std::unique_ptr<QDialog> d(open(u"shortcuts"_s));
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        auto* table = d->findChild<QTableWidget*>(u"shortcutsTable"_s);
        QVERIFY(!table->verticalScrollBar()->isVisible());
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        const int last = table->rowCount() - 1;
        // The rectangle is in viewport coordinates and its bottom is the last pixel row it covers.
        // In a viewport 300 high that may be 299 at most, hence the strict comparison.
        QVERIFY(table->visualRect(table->model()->index(last, 1)).bottom() <
                table->viewport()->height());
        for (int row = 0; row <= last; ++row) {
            const QString keys = table->item(row, 0)->text();
            // The key column must leave eight pixels beyond the text, so keys 90 pixels wide need
            // a column of at least 98.
            QVERIFY2(table->columnWidth(0) >= table->fontMetrics().horizontalAdvance(keys) + 2 * 4,
                     qPrintable(keys));
        }
    }

    // The report's lines wrap: nothing hides behind a sideways scroll bar.
    void importReportWrapsItsLines() {
        std::unique_ptr<QDialog> d(open(u"import report"_s));
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        auto* notes = d->findChild<QPlainTextEdit*>(u"importNotes"_s);
        QCOMPARE(notes->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(!notes->horizontalScrollBar()->isVisible());
        QVERIFY(!notes->verticalScrollBar()->isVisible());  // two notes fit whole
    }

    // The variables' rows are as tall as the editor's, and a click anywhere in an
    // Enabled or Secret cell ticks it: the box is not a 13-pixel target.
    void environmentRowsAreEasyToHit() {
        // No environment is given, so the variable goes to the globals, where the last check looks
        // for it.
        _ws->p().environments().setVariables(std::nullopt,
                                             {Variable{.name = u"token"_s, .value = u"v"_s}});
        std::unique_ptr<QDialog> d(open(u"environments"_s));
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // The cast holds because the helper builds exactly this type for the name "environments".
        auto* table = static_cast<EnvironmentsDialog*>(d.get())->variableTable();
        QVERIFY2(table->rowHeight(0) >= 30, qPrintable(QString::number(table->rowHeight(0))));
        for (const int column :
             {int(EnvironmentsDialog::enabledColumn), int(EnvironmentsDialog::secretColumn)}) {
            QTableWidgetItem* cell = table->item(0, column);
            const Qt::CheckState before = cell->checkState();
            // Item rectangles are relative to the viewport, which is also the widget that receives
            // the mouse in a table, so the click is sent there.
            const QRect r = table->visualItemRect(cell);
            QVERIFY2(r.width() >= 30, qPrintable(QString::number(r.width())));
            // Near a corner of the cell, away from where the box is drawn.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              r.bottomRight() - QPoint(3, 3));
            QVERIFY(cell->checkState() != before);
        }
        // Ticking the cell has to reach the provider, not just the table.
        QCOMPARE(_ws->p().environments().set().globals.first().secret, true);
    }

    // A file dialog Qt draws itself takes the program's rows and buttons.
    void fileDialogsTakeTheProgramsLook() {
        QFileDialog dialog(_host, u"Save body as"_s, QDir::tempPath());
        // A native dialog has no Qt widgets inside to inspect, so Qt's own version is forced.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        file_dialogs::applyLook(dialog);
        auto* files = dialog.findChild<QTreeView*>(u"treeView"_s);
        QVERIFY(files);
        // Qt's file model reads the directory in the background, so the rows are waited for. The
        // temporary directory needs at least one entry for this to pass.
        QTRY_VERIFY(files->model()->rowCount(files->rootIndex()) > 0);
        const QModelIndex first = files->model()->index(0, 0, files->rootIndex());
        QVERIFY2(files->visualRect(first).height() >= 28,
                 qPrintable(QString::number(files->visualRect(first).height())));
        auto* box = dialog.findChild<QDialogButtonBox*>();
        // The accepting button carries the "filled" variant and the others "outlined", told apart
        // by role rather than by their text.
        for (QAbstractButton* b : box->buttons())
            QCOMPARE(
                b->property("variant").toString(),
                box->buttonRole(b) == QDialogButtonBox::AcceptRole ? u"filled"_s : u"outlined"_s);
    }
};

QTEST_MAIN(TestDialogFit)
#include "test_dialog_fit.moc"
