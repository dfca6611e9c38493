/*
 * Drives the environment selector, the Environments dialog, the tints of variable names and the
 * warning label through real widgets, and checks them against the EnvironmentProvider they share.
 * Changes enter either through a widget or straight through the provider. The results are then
 * read back from the provider, from the text formats, or from a request that reached a loopback
 * server. Each test builds its own workspace, so no variables carry over to the next. A plain
 * QCOMPARE after a change demands the result at once, while the QTRY forms let the event loop turn
 * first.
 */
#include "editor_fixture.h"
#include "look/palette.h"
#include "panel_window.h"
#include "providers/environment_provider.h"
#include "support/loopback_server.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/common/secret_field.h"
#include "widgets/editor/environment_selector.h"
#include "widgets/editor/environments_dialog.h"
#include "widgets/editor/request_panel.h"
#include "widgets/editor/request_tabs.h"
#include "widgets/editor/variable_tint.h"
#include "widgets/response/response_viewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The environment selector beside Save, the Environments dialog, the tints and tooltips of
// `{{name}}`, and the warning in the response band.

namespace {

// The accessors look their widget up on each call, by object name or by type, so they return null
// once a widget is renamed or moved to another parent. The tint is found as a child of the URL
// field itself.
struct Window : PanelWindow {
    Window() : PanelWindow(QSize(1100, 600)) {}
    EnvironmentProvider& env() { return ws.p().environments(); }
    FlatComboBox* selector() { return panel->findChild<FlatComboBox*>(u"environmentSelector"_s); }
    QLineEdit* url() { return panel->findChild<QLineEdit*>(u"urlField"_s); }
    VariableTint* urlTint() { return url()->findChild<VariableTint*>(); }
    QLabel* warning() { return viewer->findChild<QLabel*>(u"unresolvedVariables"_s); }
    // Separators are listed too, as empty strings, so positions in the result equal the indexes of
    // the combo box.
    QStringList selectorItems() {
        QStringList out;
        for (int i = 0; i < selector()->count(); ++i) out << selector()->itemText(i);
        return out;
    }
    // (start, length, known) of each tint on the URL field.
    QList<std::tuple<int, int, bool>> urlTints() {
        QList<std::tuple<int, int, bool>> out;
        // The format holds only a colour, so known is worked out by comparing it with the colour
        // for known names under the field's own palette. False therefore means any other colour,
        // not the unknown colour in particular.
        const QColor known = look::variableColor(true, url()->palette());
        for (const auto& f : urlTint()->formats())
            out.append({f.start, f.length, f.format.foreground().color() == known});
        return out;
    }
};

// The enabled flag is not set here, so it takes the default of Variable, which puts the variable
// in force.
Variable var(const QString& name, const QString& value, bool secret = false) {
    return Variable{.name = name, .value = value, .secret = secret};
}

}  // namespace

// QTest runs the private slots as test functions. A helper added among them would run as a test
// too, which is why the helpers stand in the unnamed namespace above.
class TestEnvironmentsUi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The selector lists the environments after "No environment" and ends with the
    // manage item; one pick switches; it follows renames and switches made elsewhere.
    void selectorSwitchesAndFollows() {
        Window w;
        QCOMPARE(w.selector()->accessibleName(), u"Environment"_s);
        QCOMPARE(w.selector()->currentText(), u"No environment"_s);
        // Adding an environment does not make it active: the selector is still at index 0 when the
        // Down key is pressed below, and that one step lands on local at index 1.
        const QString local = w.env().addEnvironment(u"local"_s);
        const QString prod = w.env().addEnvironment(u"production"_s);
        QCOMPARE(w.selectorItems(), (QStringList{u"No environment"_s, u"local"_s, u"production"_s,
                                                 QString(), u"Manage Environments…"_s}));
        w.selector()->setFocus();
        QTest::keyClick(w.selector(), Qt::Key_Down);  // a flat combo: one key, one switch
        QCOMPARE(w.env().activeEnvironment()->id, local);
        // This switch and the rename go past the selector, straight to the provider, to show that
        // the selector listens to the provider and not just to its own picks.
        w.env().setActiveEnvironment(prod);
        QCOMPARE(w.selector()->currentText(), u"production"_s);
        w.env().renameEnvironment(prod, u"prod"_s);
        QCOMPARE(w.selector()->currentText(), u"prod"_s);
        // The environment removed is the active one, so the selection has to fall back to no
        // environment.
        w.env().removeEnvironment(prod);
        QCOMPARE(w.selector()->currentText(), u"No environment"_s);

        // The manage item is last: with both environments gone it comes after "No environment" and
        // whatever separator stands between them, so it is counted from the end.
        const int manage = w.selector()->count() - 1;
        w.selector()->setCurrentIndex(manage);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand. The manage item is an action and no environment, hence the text
        // must go back to the former choice.
        Q_EMIT w.selector()->activated(manage);
        QCOMPARE(w.selector()->currentText(), u"No environment"_s);
        QTRY_VERIFY(w.window.findChild<EnvironmentsDialog*>());
        auto* dialog = w.window.findChild<EnvironmentsDialog*>();
        QCOMPARE(dialog->accessibleName(), u"Environments"_s);
        dialog->close();
    }

    // Editing the table writes the variables at once; the tints follow, within the same
    // event, both the edits and a switch of environment.
    void dialogEditsAndTintsFollow() {
        Window w;
        // The environment is added but not made active, so its host is not in force yet and both
        // names start out unknown.
        const QString staging = w.env().addEnvironment(u"staging"_s, {var(u"host"_s, u"h"_s)});
        w.ws.p().updateUrl(u"https://{{host}}/{{ token }}"_s);
        // The scheme takes positions 0 to 7, so the host reference starts at 8 and is 8 long with
        // its braces. The slash is at 16, and the token reference starts at 17 and is 11 long
        // because its inner spaces count.
        QCOMPARE(w.urlTints(), (QList<std::tuple<int, int, bool>>{{8, 8, false}, {17, 11, false}}));

        // Declared after the window that is its parent, so it is destroyed first and leaves the
        // parent's child list. In the other order the parent would try to delete an object on the
        // stack.
        EnvironmentsDialog dialog(w.env(), &w.window);
        dialog.show();
        QCOMPARE(dialog.variableTable()->accessibleName(), u"Variables"_s);
        QCOMPARE(dialog.environmentList()->accessibleName(), u"Environments"_s);
        QCOMPARE(dialog.environmentList()->count(), 2);  // Globals, staging
        // A global secret, typed into a new row.
        dialog.findChild<QPushButton*>(u"addVariableButton"_s)->click();
        QTableWidget* table = dialog.variableTable();
        QCOMPARE(table->rowCount(), 1);
        QVERIFY(w.env().set().globals.isEmpty());  // an empty row is not written yet
        // The new row belongs to Globals, the entry shown when the dialog opens. Each cell is set
        // as an edit would set it, and the enabled box is left alone, which shows that a new
        // variable starts enabled.
        table->item(0, EnvironmentsDialog::nameColumn)->setText(u"token"_s);
        table->item(0, EnvironmentsDialog::valueColumn)->setText(u"s3cr3t"_s);
        table->item(0, EnvironmentsDialog::secretColumn)->setCheckState(Qt::Checked);
        QCOMPARE(w.env().set().globals,
                 (QList<Variable>{Variable{
                     .name = u"token"_s, .value = u"s3cr3t"_s, .secret = true, .enabled = true}}));
        QCOMPARE(w.urlTints(), (QList<std::tuple<int, int, bool>>{{8, 8, false}, {17, 11, true}}));
        // Position 20 lies on the first letter of token, after two braces and a space from 17. The
        // value of a secret must appear as dots here.
        QCOMPARE(VariableTint::tooltipAt(w.url()->text(), 20, w.env().scope()),
                 u"token = ••••••"_s);

        // The secret's value is typed masked, with the field's own "Show" toggle.
        const QModelIndex secretValue = table->model()->index(0, EnvironmentsDialog::valueColumn);
        QAbstractItemDelegate* delegate = table->itemDelegateForColumn(secretValue.column());
        // The delegate is called directly, without the view, so the test owns the editor and must
        // load its data itself. The editor is destroyed before the table is changed again.
        std::unique_ptr<QWidget> editorWidget(
            delegate->createEditor(table->viewport(), QStyleOptionViewItem(), secretValue));
        delegate->setEditorData(editorWidget.get(), secretValue);
        auto* editor = qobject_cast<QLineEdit*>(editorWidget.get());
        QVERIFY(editor);
        QCOMPARE(editor->echoMode(), QLineEdit::Password);
        QAbstractButton* show = secret_field::revealToggle(editor);
        QVERIFY(show);
        QCOMPARE(show->accessibleName(), u"Show"_s);
        show->click();
        QCOMPARE(editor->displayText(), u"s3cr3t"_s);
        editorWidget.reset();

        w.env().setActiveEnvironment(staging);  // no event loop turn in between
        // The token stays known although it is a global: an active environment adds its names to
        // the globals and does not replace them.
        QCOMPARE(w.urlTints(), (QList<std::tuple<int, int, bool>>{{8, 8, true}, {17, 11, true}}));
        QCOMPARE(VariableTint::tooltipAt(w.url()->text(), 9, w.env().scope()), u"host = h"_s);

        // Disabling in the table takes the name out of force.
        dialog.environmentList()->setCurrentRow(1);
        // Row 0 of the list is Globals and row 1 is staging, so the same table widget now shows
        // the single host variable.
        QCOMPARE(table->rowCount(), 1);
        table->item(0, EnvironmentsDialog::enabledColumn)->setCheckState(Qt::Unchecked);
        QVERIFY(!w.env().scope().find(u"host"_s));
        QCOMPARE(std::get<2>(w.urlTints().at(0)), false);
        QCOMPARE(VariableTint::tooltipAt(w.url()->text(), 9, w.env().scope()),
                 u"host: no such variable in force"_s);
    }

    // The body is tinted block by block, and again when the variables in force change.
    void bodyTinted() {
        support::Workspace ws;
        RequestTabs tabs(ws.p());
        QVERIFY(showView(tabs));
        ws.p().updateMethod(u"POST"_s);
        // The line break splits the body into two text blocks, with known in block 0 and later in
        // block 1.
        ws.p().updateBody(u"{\"a\": \"{{known}}\",\n \"b\": \"{{later}}\"}"_s);
        auto* body = tabs.findChild<QPlainTextEdit*>(u"bodyField"_s);
        QVERIFY(body);
        QTRY_COMPARE(body->toPlainText(), ws.p().request().body.value_or(QString()));
        // No environment id is passed, and the variables are in force though no environment was
        // added.
        ws.p().environments().setVariables(std::nullopt, {var(u"known"_s, u"1"_s)});
        auto tint = [&](int blockNumber) {
            const QList<QTextLayout::FormatRange> formats =
                body->document()->findBlockByNumber(blockNumber).layout()->formats();
            // A block must carry exactly one tint. Otherwise an invalid colour is returned, which
            // equals neither expected colour, so a missing or doubled tint fails the comparison.
            return formats.size() == 1 ? formats.first().format.foreground().color() : QColor();
        };
        const QColor known = look::variableColor(true, body->palette());
        const QColor unknown = look::variableColor(false, body->palette());
        QCOMPARE(tint(0), known);
        QCOMPARE(tint(1), unknown);
        // The text of the body is untouched, so block 1 can change colour only because the
        // variables did.
        ws.p().environments().setVariables(std::nullopt,
                                           {var(u"known"_s, u"1"_s), var(u"later"_s, u"2"_s)});
        QCOMPARE(tint(1), known);
    }

    // Unknown names go out as typed and the band says which, after status, time and size.
    void unresolvedWarningInTheBand() {
        Window w;
        LoopbackServer server;
        server.setDefaultHandler([](const RecordedRequest&) { return Reply::text(200, "ok"); });
        w.env().setVariables(std::nullopt, {var(u"known"_s, u"k"_s)});
        w.ws.p().updateUrl(server.url("/{{known}}/{{a}}/{{b}}/{{a}}"));
        w.ws.p().sendRequest();
        QTRY_VERIFY(w.ws.p().response());
        QVERIFY(w.warning()->isVisible());
        // The name a occurs twice in the URL but is listed once, in order of first use, and known
        // is left out because it has a value.
        QCOMPARE(w.warning()->text(), u"Unresolved variables: a, b"_s);
        // History keeps the URL as typed, with the reference to known still in it and not its
        // value k.
        QCOMPARE(w.ws.p().history().first().request.url,
                 server.url("/{{known}}/{{a}}/{{b}}/{{a}}"));

        // The second URL has no unknown name, so the warning of the first send must go away. The
        // path the server saw, /k, shows that the value was put in.
        w.ws.p().updateUrl(server.url("/{{known}}"));
        w.ws.p().sendRequest();
        QTRY_VERIFY(!w.ws.p().isLoading());
        QTRY_VERIFY(w.ws.p().response());
        QVERIFY(!w.warning()->isVisible());
        QCOMPARE(server.lastRequest().path(), "/k");
    }
};

QTEST_MAIN(TestEnvironmentsUi)
#include "test_environments_ui.moc"
