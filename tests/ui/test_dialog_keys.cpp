/*
 * Opens dialogs from a table of cases over a real workspace, sends Return or Escape, and checks
 * that the dialog closed and whether its effect took place. A case supplies three steps that run
 * in a fixed order: open, prepare, then, after the key, done. They share one Host, which carries
 * the workspace, the parent window and the list that the confirm signals write to. Two further
 * tests cover keys that must stay inside a dialog: Return in the environments table and
 * Shift+Return in the cURL box.
 */
#include "editor_fixture.h"
#include "widgets/editor/environments_dialog.h"
#include "widgets/editor/request_panel.h"
#include "widgets/interchange/curl_import_dialog.h"
#include "widgets/interchange/import_report_dialog.h"
#include "widgets/shell/about_dialog.h"
#include "widgets/shell/shortcuts_dialog.h"
#include "widgets/sidebar/clear_history_dialog.h"
#include "widgets/sidebar/sidebar_text_dialog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The main window's editor over a real workspace, for the dialogs that act on it.
struct Host {
    // Declared first because the panel below is built from it. Members are destroyed in reverse
    // order, so the window and its panel are gone before the workspace they refer to.
    support::Workspace ws;
    QWidget window;
    RequestPanel* panel = new RequestPanel(ws.p(), ws.p().environments());
    QStringList confirmed;  // what the side panel's dialogs confirmed

    // Adding the panel to the layout makes the window its parent, so the window deletes it.
    Host() {
        (new QVBoxLayout(&window))->addWidget(panel);
        QVERIFY(showView(window, QSize(1000, 200)));
    }
};

struct DialogCase {
    // Opens the dialog (shown) and returns it.
    std::function<QDialog*(Host&)> open;
    // What the user does before the key: types a name, a command.
    std::function<void(QDialog*)> prepare;
    // What Return must have done besides closing, and Escape left undone; none for a
    // dialog that only shows something.
    std::function<bool(Host&)> done;
};

QDialog* shown(QDialog* dialog) {
    // Closing must destroy the dialog, because the tests recognise a closed dialog by its QPointer
    // turning null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec(), so the test can go on to send keys.
    dialog->open();
    return dialog;
}

void typeInto(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
}

const std::map<QString, DialogCase>& cases() {
    // Built on the first call and shared by all rows. The lambdas get their Host as an argument,
    // so no state passes from one row to the next.
    static const std::map<QString, DialogCase> table{
        {u"save request"_s,
         {[](Host& h) {
              // The panel creates this dialog itself, so it is picked up as the active modal
              // widget. If none is up the cast gives null, which the caller's QVERIFY reports.
              h.panel->save();
              return qobject_cast<QDialog*>(QApplication::activeModalWidget());
          },
          [](QDialog*) {}, [](Host& h) { return h.ws.p().activeItemId().has_value(); }}},
        {u"new folder"_s,
         {[](Host& h) {
              auto* d = new SidebarTextDialog({.title = u"New Folder"_s,
                                               .hint = u"Enter folder name"_s,
                                               .confirmLabel = u"Create"_s},
                                              &h.window);
              QObject::connect(d, &SidebarTextDialog::confirmed, &h.window,
                               [&h](const QString& t) { h.confirmed << t; });
              return shown(d);
          },
          [](QDialog* d) { typeInto(static_cast<SidebarTextDialog*>(d)->field(), u"Team"_s); },
          [](Host& h) { return h.confirmed == QStringList{u"Team"_s}; }}},
        {u"rename"_s,
         {[](Host& h) {
              auto* d = new SidebarTextDialog({.title = u"Rename"_s,
                                               .hint = u"Enter new name"_s,
                                               .text = u"a1"_s,
                                               .confirmLabel = u"Rename"_s,
                                               .focusField = true},
                                              &h.window);
              QObject::connect(d, &SidebarTextDialog::confirmed, &h.window,
                               [&h](const QString& t) { h.confirmed << t; });
              return shown(d);
          },
          [](QDialog* d) { QTest::keyClicks(static_cast<SidebarTextDialog*>(d)->field(), u"b"_s); },
          [](Host& h) { return h.confirmed == QStringList{u"a1b"_s}; }}},
        {u"clear history"_s,
         {[](Host& h) {
              auto* d = new ClearHistoryDialog(&h.window);
              QObject::connect(d, &ClearHistoryDialog::confirmed, &h.window,
                               [&h] { h.confirmed << u"cleared"_s; });
              return shown(d);
          },
          [](QDialog*) {}, [](Host& h) { return h.confirmed == QStringList{u"cleared"_s}; }}},
        {u"import curl"_s,
         {[](Host& h) { return shown(new CurlImportDialog(h.ws.p(), &h.window)); },
          [](QDialog* d) {
              typeInto(d->findChild<QPlainTextEdit*>(), u"curl http://127.0.0.1:9/imported"_s);
          },
          [](Host& h) { return h.ws.p().request().url == u"http://127.0.0.1:9/imported"_s; }}},
        {u"environments"_s,
         {[](Host& h) { return shown(new EnvironmentsDialog(h.ws.p().environments(), &h.window)); },
          [](QDialog*) {}, nullptr}},
        {u"keyboard shortcuts"_s,
         {[](Host& h) { return shown(new ShortcutsDialog(&h.window)); }, [](QDialog*) {}, nullptr}},
        {u"import report"_s,
         {[](Host& h) {
              return shown(
                  new ImportReportDialog(u"Imported 1 request."_s, {u"a note"_s}, &h.window));
          },
          [](QDialog*) {}, nullptr}},
        {u"about"_s,
         {[](Host& h) { return shown(new AboutDialog([](const QUrl&) {}, &h.window)); },
          [](QDialog*) {}, nullptr}},
    };
    return table;
}

}  // namespace

// Return accepts and Escape cancels, in every dialog, wherever the focus is when it opens.
class TestDialogKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void returnAcceptsEscapeCancels_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("key");
        for (const auto& [name, _] : cases()) {
            // Two rows per dialog, such as "about, Return" and "about, Escape". The key travels as
            // an int to match its column and is cast back before use.
            QTest::newRow(qPrintable(name + u", Return"_s)) << name << int(Qt::Key_Return);
            QTest::newRow(qPrintable(name + u", Escape"_s)) << name << int(Qt::Key_Escape);
        }
    }
    void returnAcceptsEscapeCancels() {
        QFETCH(QString, dialog);
        QFETCH(int, key);
        const DialogCase& c = cases().at(dialog);
        Host host;
        QPointer<QDialog> shownDialog = c.open(host);
        QVERIFY(shownDialog);
        shownDialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shownDialog));
        c.prepare(shownDialog);
        // The key goes where the dialog has its focus, as the user's would.
        QWidget* target = shownDialog->focusWidget() ? shownDialog->focusWidget()
                                                     : static_cast<QWidget*>(shownDialog);
        QTest::keyClick(target, Qt::Key(key));
        // Deletion on close is deferred to the event loop, so the check has to retry while events
        // are processed.
        QTRY_VERIFY(shownDialog.isNull());
        // One comparison serves both keys. For "new folder", Return must leave confirmed equal to
        // {"Team"}, so true matches true; Escape leaves it empty, so false matches false. An empty
        // done skips the check.
        if (c.done) QCOMPARE(c.done(host), key == Qt::Key_Return);
    }

    // A Return that finishes editing a variable's cell, or presses the button that has
    // the focus, does that and leaves the dialog open.
    void returnInsideTheEnvironmentsDialogStaysInside() {
        Host host;
        // On the stack and declared after host, so it is destroyed before the window that is its
        // parent and would otherwise delete it too.
        EnvironmentsDialog dialog(host.ws.p().environments(), &host.window);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* add = dialog.findChild<QPushButton*>(u"addVariableButton"_s);
        add->setFocus();
        QTest::keyClick(add, Qt::Key_Return);
        QTableWidget* table = dialog.variableTable();
        // Exactly one row means that Return pressed the button once.
        QCOMPARE(table->rowCount(), 1);
        QWidget* editor = dialog.focusWidget();
        // Adding a variable must have moved the focus into an editor within the table; the keys
        // that follow go there.
        QVERIFY(editor && table->isAncestorOf(editor));
        QTest::keyClicks(editor, u"host"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        // Retried because the edited text may reach the item on a later turn of the event loop.
        QTRY_COMPARE(table->item(0, EnvironmentsDialog::nameColumn)->text(), u"host"_s);
        QVERIFY(dialog.isVisible());
    }

    // In the cURL box Shift+Return still breaks the line.
    void shiftReturnBreaksTheCurlCommand() {
        Host host;
        QPointer<QDialog> dialog = cases().at(u"import curl"_s).open(host);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* box = dialog->findChild<QPlainTextEdit*>();
        typeInto(box, u"curl http://127.0.0.1:9/a \\"_s);
        QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(box, u"  -H 'X: 1'"_s);
        // The box belongs to the dialog, so the dialog must still exist before its text is read.
        QVERIFY(dialog);
        QCOMPARE(box->toPlainText(), u"curl http://127.0.0.1:9/a \\\n  -H 'X: 1'"_s);
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(dialog.isNull());
        // The header sits on the second line, so finding X with value 1 shows that the backslash
        // and line break were read as a continuation of one command.
        QCOMPARE(host.ws.p().request().headers.value(u"X"_s), std::optional(u"1"_s));
    }
};

// Supplies main() with a QApplication and runs the private slots, pairing a slot with its _data
// function by name. The moc include is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_MAIN(TestDialogKeys)
#include "test_dialog_keys.moc"
