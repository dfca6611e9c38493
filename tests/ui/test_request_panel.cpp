/*
 * Exercises the request panel, with its address field, method selector, sample chips, and Save and
 * Send buttons, against a real request provider. Each test builds its own fixture on the stack:
 * the panel alone, or the panel with a response viewer for the tests that talk to a loopback
 * server. Input goes in through simulated keys and clicks or straight through the provider, and
 * the checks look at the other side, so both directions of the link between widgets and stored
 * request are covered. Widgets are found by object name, which makes those names part of what the
 * tests depend on.
 */
#include "editor_fixture.h"
#include "models/sample_endpoints.h"
#include "models/saved_tree.h"
#include "panel_window.h"
#include "support/loopback_server.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/editor/request_panel.h"
#include "widgets/response/response_viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The workspace is declared before the panel because the panel is built from its provider. Members
// are destroyed in reverse order, so the panel also goes first.
struct Panel {
    support::Workspace ws;
    RequestPanel panel{ws.p(), ws.p().environments()};

    Panel() { QVERIFY(showView(panel, QSize(1000, 120))); }
    QLineEdit* url() { return panel.findChild<QLineEdit*>(u"urlField"_s); }
    QPushButton* send() { return panel.findChild<QPushButton*>(u"sendButton"_s); }
    QPushButton* save() { return panel.findChild<QPushButton*>(u"saveButton"_s); }
    FlatComboBox* method() { return panel.findChild<FlatComboBox*>(u"methodSelector"_s); }
    // Looked up anew on each call and null when there is no such dialog, so !dialog() can be used
    // to wait until it has been closed and destroyed.
    QDialog* dialog() { return panel.findChild<QDialog*>(u"saveRequestDialog"_s); }
};

// A visible label of `root` showing exactly `text`.
bool showsLabel(const QWidget& root, const QString& text) {
    // isVisible() also requires the parents to be shown, so a label inside a hidden part of the
    // window does not count.
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text) return true;
    return false;
}

// The panel with the response viewer under it.
struct Window : PanelWindow {
    QPushButton* send() { return panel->findChild<QPushButton*>(u"sendButton"_s); }
};

}  // namespace

// There is no init() or cleanup() here; state ends with each test's local fixture.
class TestRequestPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initialLook() {
        Panel t;
        QCOMPARE(t.url()->text(), samples::url(samples::Endpoint::postsItem));
        QCOMPARE(
            t.url()->placeholderText(),
            u"Enter request URL (e.g. "_s + samples::url(samples::Endpoint::postsItem) + u")"_s);
        QCOMPARE(t.send()->text(), u"Send"_s);
        QCOMPARE(t.method()->currentText(), u"GET"_s);
        const QStringList chips{u"Post Details"_s,  u"DummyJSON Product"_s, u"Random Cat Fact"_s,
                                u"Bitcoin Price"_s, u"Live Weather"_s,      u"IP Geolocation"_s};
        // Exactly one visible match is required, so a missing chip and a duplicated one both fail,
        // with the chip's text in the message.
        for (const QString& chip : chips)
            QVERIFY2(visibleNamed<QAbstractButton>(t.panel, chip).size() == 1, qPrintable(chip));
    }

    // Each keystroke writes the whole text at once; the caret stays where the user put it.
    void typingWritesEveryKeystroke() {
        Panel t;
        t.ws.p().updateUrl(u"http://x/ab"_s);
        QCOMPARE(t.url()->text(), u"http://x/ab"_s);
        t.url()->setFocus();
        t.url()->setCursorPosition(8);
        QSignalSpy changes(t.ws.provider.get(), &RequestProvider::changed);
        // The list holds the provider's address after each key. If the panel wrote only at the end
        // of the input, the steps in between would be missing.
        const QStringList seen = typeAndRecord(t.url(), u"123"_s, t.ws.p(),
                                               [](RequestProvider& p) { return p.request().url; });
        QCOMPARE(seen, (QStringList{u"http://x1/ab"_s, u"http://x12/ab"_s, u"http://x123/ab"_s}));
        // One notification per key: writing the text back into the field must not set off a second
        // change.
        QCOMPARE(changes.count(), 3);
        // 8 + 3 typed characters = 11. A field reloaded after each key would have moved the caret
        // elsewhere.
        QCOMPARE(t.url()->cursorPosition(), 11);
    }

    // Long text is taken whole: a pasted 51,231-character URL used to go out as 32,745
    // characters, and a stored 40,020-character URL opened into a tab was written back cut.
    void longUrlsAreNeitherCutWhenPastedNorWhenShown() {
        Panel t;
        const QString pasted = u"http://h/"_s + QString(51'231 - 9, u'a');
        QApplication::clipboard()->setText(pasted);
        t.url()->setFocus();
        t.url()->selectAll();
        QTest::keyClick(t.url(), Qt::Key_V, Qt::ControlModifier);
        // Measured in the provider and not in the field, since that is the text that will be sent.
        QCOMPARE(t.ws.p().request().url.size(), 51'231);

        const QString stored = u"http://h/"_s + QString(40'020 - 9, u'b');
        t.ws.p().loadRequest(RequestModel{.url = stored});
        QCOMPARE(t.url()->text().size(), 40'020);
        // A single typed character makes the panel write back everything the field holds. Had the
        // field cut the text when showing it, the stored address would now be cut as well.
        QTest::keyClick(t.url(), Qt::Key_End);
        QTest::keyClicks(t.url(), u"c"_s);
        QCOMPARE(t.ws.p().request().url, stored + u"c"_s);
    }

    void switchingTabsReloadsWithoutWritingBack() {
        Panel t;
        const QString a = t.ws.p().activeTabId();
        t.ws.p().updateUrl(u"a-url"_s);
        // Makes the text in the field differ from the one set through the provider, so returning
        // to this tab shows whether the typed version was kept.
        QTest::keyClick(t.url(), Qt::Key_End);
        QTest::keyClicks(t.url(), u"!"_s);
        RequestModel other;
        other.url = u"b-url"_s;
        const QString b = t.ws.addTab(other);
        QCOMPARE(t.url()->text(), u"b-url"_s);
        QVERIFY(!t.url()->hasSelectedText());

        // Created only after the second tab has been added, so it counts nothing but the switch
        // back.
        QSignalSpy changes(t.ws.provider.get(), &RequestProvider::changed);
        t.ws.p().setActiveTab(a);
        QCOMPARE(changes.count(), 1);  // the switch itself; nothing written back
        QCOMPARE(t.url()->text(), u"a-url!"_s);
        QVERIFY(!t.url()->hasSelectedText());
        // If loading the first tab's text into the field were taken for typing, it could end up in
        // the tab being left, so that tab is checked too.
        QCOMPARE(t.ws.p().tabs().at(1).request.url, u"b-url"_s);
        Q_UNUSED(b);
    }

    void quickSampleReplacesRequest() {
        Panel t;
        // Fills the address, method, body, headers, parameters, content type and login, so
        // anything the sample fails to reset shows up in the comparison with a default model.
        RequestModel busy;
        busy.url = u"http://x/post"_s;
        busy.method = u"POST"_s;
        busy.body = u"{\"a\":1}"_s;
        busy.headers = OrderedMap{{u"X-A"_s, u"1"_s}};
        busy.params = OrderedMap{{u"p"_s, u"2"_s}};
        busy.bodyContentType = u"text/plain"_s;
        busy.authType = u"Basic Auth"_s;
        busy.authUsername = u"u"_s;
        busy.authPassword = u"p"_s;
        t.ws.p().loadSample(busy);
        // Saving links the tab to a saved entry. The sample has to break that link, or a later
        // Save would overwrite "Linked" with the weather request.
        t.ws.p().saveRequest(u"Linked"_s);
        const QString tabId = t.ws.p().activeTabId();

        QAbstractButton* chip = visibleNamed<QAbstractButton>(t.panel, u"Live Weather"_s).value(0);
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton);

        RequestModel expected;
        expected.url = samples::url(samples::Endpoint::weather);
        QCOMPARE(t.ws.p().request(), expected);
        // The chip reuses the current tab, even though that tab held a request.
        QCOMPARE(t.ws.p().activeTabId(), tabId);
        QVERIFY(!t.ws.p().activeItemId());
        QCOMPARE(t.url()->text(), expected.url);
        // The caret stands at the end of the new address.
        QCOMPARE(t.url()->cursorPosition(), expected.url.size());
        QCOMPARE(t.method()->currentText(), u"GET"_s);
    }

    void methodSelector() {
        Panel t;
        t.method()->setFocus();
        // POST follows GET in the list, so one Down selects it, and the provider must have it at
        // once.
        QTest::keyClick(t.method(), Qt::Key_Down);
        QCOMPARE(t.ws.p().request().method, u"POST"_s);
        QCOMPARE(t.method()->currentText(), u"POST"_s);

        t.ws.p().updateMethod(u"PATCH"_s);
        QCOMPARE(t.method()->currentText(), u"PATCH"_s);
        // Saturation runs from 0 to 255 and grey lies near 0, so the test accepts a range of
        // shades and does not tie itself to one exact colour.
        QVERIFY(t.method()->textColor().hslSaturation() < 20);  // grey
        t.ws.p().updateMethod(u"DELETE"_s);
        const QColor red = t.method()->textColor();
        // Hue is an angle from 0 to 359, with red at the point where it wraps around, so both ends
        // of the scale are accepted.
        QVERIFY(red.hslSaturation() > 150 && (red.hslHue() < 15 || red.hslHue() > 345));

        // A stored method outside the offered ones is shown as it is.
        t.ws.p().updateMethod(u"TRACE"_s);
        // An index of -1 means no entry is selected. The method then appears as placeholder text,
        // and the list of choices stays unchanged.
        QCOMPARE(t.method()->currentIndex(), -1);
        QCOMPARE(t.method()->placeholderText(), u"TRACE"_s);

        // The specified five, then HEAD and OPTIONS, then the way to type any other.
        QStringList entries;
        for (int i = 0; i < t.method()->count(); ++i) entries << t.method()->itemText(i);
        QCOMPARE(entries, (QStringList{u"GET"_s, u"POST"_s, u"PUT"_s, u"DELETE"_s, u"PATCH"_s,
                                       u"HEAD"_s, u"OPTIONS"_s, u"Custom\u2026"_s}));
    }

    void customMethodTypedInPlace() {
        Panel t;
        t.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.panel));
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by
        // the user, so the signal is emitted by hand. The custom entry is the last one in the
        // list.
        auto chooseCustom = [&] {
            t.method()->setFocus();
            t.method()->setCurrentIndex(t.method()->count() - 1);
            Q_EMIT t.method()->activated(t.method()->count() - 1);
            return t.panel.findChild<QLineEdit*>(u"customMethodField"_s);
        };
        QLineEdit* field = chooseCustom();
        QVERIFY(field && field->isVisible());
        QCOMPARE(field->accessibleName(), u"Custom method"_s);
        QCOMPARE(t.method()->currentText(), u"GET"_s);  // the entry is not a value
        field->clear();
        QTest::keyClicks(field, u"PROPFIND"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(t.ws.p().request().method, u"PROPFIND"_s);
        QVERIFY(!field->isVisible());
        QCOMPARE(t.method()->placeholderText(), u"PROPFIND"_s);
        QVERIFY(t.method()->textColor().hslSaturation() < 20);  // grey

        // Not a token: refused in place, the method as it was, the field still open.
        for (const QString& bad : {u"MY METHOD"_s, u"GET/1"_s, QString()}) {
            // A space and a slash are not allowed in an HTTP method. The third case types nothing,
            // so Return is pressed in an empty field.
            field = chooseCustom();
            field->clear();
            QTest::keyClicks(field, bad);
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(t.ws.p().request().method, u"PROPFIND"_s);
            QVERIFY(field->isVisible());
            auto* refusal = t.panel.findChild<QLabel*>(u"methodRefusal"_s);
            QVERIFY(refusal && refusal->isVisible());
            // The message must quote the refused text, or say "empty" where there is nothing to
            // quote.
            QVERIFY2(refusal->text().contains(bad.isEmpty() ? u"empty"_s : bad),
                     qPrintable(refusal->text()));
            // Escape takes away both the field and the message, so the next round starts from a
            // closed state.
            QTest::keyClick(field, Qt::Key_Escape);
            QVERIFY(!field->isVisible());
            QVERIFY(!refusal->isVisible());
        }
        QCOMPARE(t.ws.p().request().method, u"PROPFIND"_s);
    }

    void saveThroughDialogThenNotice() {
        Panel t;
        // The workspace may already hold saved items, so the checks compare against this number
        // and not against fixed counts.
        const qsizetype before = t.ws.p().savedItems().size();
        QTest::mouseClick(t.save(), Qt::LeftButton);
        QDialog* dialog = t.dialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), u"Save Request"_s);
        auto* name = dialog->findChild<QLineEdit*>(u"requestNameField"_s);
        QCOMPARE(name->text(), t.ws.p().request().url);
        // Focus can arrive a moment after the dialog is shown, so it is polled before any key is
        // sent.
        QTRY_VERIFY(name->hasFocus());

        // An empty name is refused and the dialog stays.
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        // Searched inside the dialog, so it cannot be mistaken for the panel's own Save button.
        auto* saveInDialog = visibleNamed<QPushButton>(*dialog, u"Save"_s).value(0);
        QVERIFY(saveInDialog);
        QTest::mouseClick(saveInDialog, Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(t.ws.p().savedItems().size(), before);

        // Saved as typed, blanks included; the tab is linked; no notice.
        QTest::keyClicks(name, u" Mine "_s);
        QTest::mouseClick(saveInDialog, Qt::LeftButton);
        QTRY_VERIFY(!t.dialog());
        QCOMPARE(t.ws.p().savedItems().size(), before + 1);
        QCOMPARE(t.ws.p().savedItems().last().name, u" Mine "_s);
        // The link decides what the next Save does: with it, the entry is updated directly and no
        // dialog appears.
        QCOMPARE(t.ws.p().activeItemId(), t.ws.p().savedItems().last().id);
        QVERIFY(!showsLabel(t.panel, u"Request Saved"_s));

        // A linked tab updates its entry and shows the notice, which goes away by itself.
        t.ws.p().updateUrl(u"http://x/changed"_s);
        QTest::mouseClick(t.save(), Qt::LeftButton);
        QVERIFY(!t.dialog());
        QCOMPARE(t.ws.p().savedItems().last().request->url, u"http://x/changed"_s);
        QVERIFY(showsLabel(t.panel, u"Request Saved"_s));
        // For half a second: not a blink, and not for good (slack for a loaded machine).
        QElapsedTimer shown;
        // Started after the notice is already showing, so slightly less than the full half second
        // may be measured; the lower bound of 480 ms allows for that.
        shown.start();
        QTRY_VERIFY_WITH_TIMEOUT(!showsLabel(t.panel, u"Request Saved"_s), 5000);
        // The wait above allows up to 5000 ms, more than the 2000 ms accepted here, so a notice
        // that lingers for three seconds fails with its measured time in the message.
        QVERIFY2(shown.elapsed() >= 480 && shown.elapsed() < 2000,
                 qPrintable(QString::number(shown.elapsed())));
    }

    // The dialog offers the top level and every folder by its path, the default folder
    // chosen; the entry goes at the end of the folder picked, which opens to show it.
    void saveIntoAFolder() {
        Panel t;
        RequestProvider& p = t.ws.p();
        // New folders are added at the end of the top level, so last() gives the id of the one
        // just created.
        p.addFolder(u"Alpha"_s);
        const QString alpha = p.savedItems().last().id;
        p.addFolder(u"Beta"_s);
        const QString beta = p.savedItems().last().id;
        p.moveItem(beta, alpha);
        p.toggleExpansion(alpha);  // closed: the save opens it
        // Fetched again on each use, because the test opens the dialog several times and an old
        // pointer could outlive its dialog.
        const auto folders = [&t] {
            return t.dialog()->findChild<QComboBox*>(u"saveFolderSelector"_s);
        };

        QTest::mouseClick(t.save(), Qt::LeftButton);
        QVERIFY(t.dialog());
        QCOMPARE(folders()->accessibleName(), u"Folder"_s);
        QCOMPARE(folders()->currentText(), u"Top level"_s);  // nothing selected in the panel
        QStringList offered;
        for (int i = 0; i < folders()->count(); ++i) offered << folders()->itemText(i);
        // Only the last two entries are compared, since the workspace may offer folders of its own
        // before them. A nested folder is listed by its full path.
        QVERIFY2(offered.mid(offered.size() - 2) == (QStringList{u"Alpha"_s, u"Alpha / Beta"_s}),
                 qPrintable(offered.join(u", "_s)));
        QTest::keyClick(t.dialog()->findChild<QLineEdit*>(u"requestNameField"_s), Qt::Key_Escape);
        QTRY_VERIFY(!t.dialog());

        // The panel receives a function and not a fixed id, so the same callback still names the
        // folder after it has been deleted further down.
        t.panel.setDefaultSaveFolder([&] { return std::optional(beta); });
        QTest::mouseClick(t.save(), Qt::LeftButton);
        QVERIFY(t.dialog());
        QCOMPARE(folders()->currentText(), u"Alpha / Beta"_s);
        auto* name = t.dialog()->findChild<QLineEdit*>(u"requestNameField"_s);
        name->selectAll();
        QTest::keyClicks(name, u"In Beta"_s);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!t.dialog());
        const std::optional<QString> linked = p.activeItemId();
        QVERIFY(linked);
        // Ties the three facts together: the tab is linked, the linked entry lies in the folder
        // that was offered, and the next check finds it at the end of that folder.
        QCOMPARE(p.folderOf(*linked), std::optional(beta));
        QCOMPARE(saved_tree::find(p.savedItems(), beta)->children->last().name, u"In Beta"_s);
        // The outer folder is still closed after the save; only the folder that received the entry
        // has to be open.
        QVERIFY(saved_tree::find(p.savedItems(), alpha)->isExpanded == false);
        QVERIFY(saved_tree::find(p.savedItems(), beta)->isExpanded);

        // A default folder deleted meanwhile falls back to the top level.
        p.addNewTab();
        // The new tab added just before has no link, so Save opens the dialog again and does not
        // update the entry in the folder. The callback now names a folder that no longer exists.
        p.deleteItem(beta);
        QTest::mouseClick(t.save(), Qt::LeftButton);
        QCOMPARE(folders()->currentText(), u"Top level"_s);
        QTest::keyClick(t.dialog()->findChild<QLineEdit*>(u"requestNameField"_s), Qt::Key_Return);
        QTRY_VERIFY(!t.dialog());
        // An empty optional stands for the top level. The inner dereference needs the link that
        // the save has just made.
        QCOMPARE(p.folderOf(*p.activeItemId()), std::nullopt);
    }

    void cancelInDialogChangesNothing() {
        Panel t;
        QTest::mouseClick(t.save(), Qt::LeftButton);
        QVERIFY(t.dialog());
        QTest::mouseClick(visibleNamed<QPushButton>(*t.dialog(), u"Cancel"_s).value(0),
                          Qt::LeftButton);
        QTRY_VERIFY(!t.dialog());
        // Without a link the tab still counts as unsaved, so cancelling must not have created an
        // entry for it.
        QVERIFY(!t.ws.p().activeItemId());
    }

    // Send and Cancel against a real server, with the response viewer beside the panel.
    void sendTurnsIntoCancelAndBack() {
        // Declared before the window, so it is destroyed after it and is still there while the
        // window shuts down.
        LoopbackServer server;
        server.route("/slow", [](const RecordedRequest&) {
            Reply reply = Reply::json(200, R"({"ok":true})");
            // Holds the reply back long enough to switch tabs and return while the request is
            // still running.
            reply.delayMs = 300;
            return reply;
        });
        Window w;
        w.ws.p().updateUrl(server.url("/slow"));
        QTest::mouseClick(w.send(), Qt::LeftButton);
        // Compared without waiting: the button has to change during the click itself.
        QCOMPARE(w.send()->text(), u"Cancel"_s);
        QVERIFY(w.ws.p().isLoading());

        // Another tab shows its own state meanwhile.
        const QString first = w.ws.p().activeTabId();
        w.ws.p().addNewTab();
        // The running request belongs to the first tab, so a new tab offers Send. Going back must
        // show Cancel again, although nothing was clicked.
        QCOMPARE(w.send()->text(), u"Send"_s);
        w.ws.p().setActiveTab(first);
        QCOMPARE(w.send()->text(), u"Cancel"_s);

        // Once the button reads Send again the reply must be stored, so the status is read right
        // away. The viewer is given a little more time.
        QTRY_COMPARE(w.send()->text(), u"Send"_s);
        QCOMPARE(w.ws.p().response()->statusCode, 200);
        QTRY_VERIFY(showsLabel(*w.viewer, u"Status: 200"_s));
    }

    void cancelShowsMessage() {
        LoopbackServer server;
        server.route("/hang", [](const RecordedRequest&) {
            Reply reply = Reply::json(200, "{}");
            // The reply never ends by itself, so only the click on Cancel can finish the exchange.
            reply.neverFinish = true;
            return reply;
        });
        Window w;
        w.ws.p().updateUrl(server.url("/hang"));
        QTest::mouseClick(w.send(), Qt::LeftButton);
        // Makes sure the request has reached the server; otherwise the test might cancel before
        // anything was sent.
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(w.send()->text(), u"Cancel"_s);
        QTest::mouseClick(w.send(), Qt::LeftButton);
        // Cancelling takes effect within the click: button, error and viewer are all checked
        // without a wait.
        QCOMPARE(w.send()->text(), u"Send"_s);
        QCOMPARE(w.ws.p().error(), std::optional<QString>(u"Request cancelled by user"_s));
        QVERIFY(showsLabel(*w.viewer, u"Error: Request cancelled by user"_s));
        // The cancelled exchange reports back later; the message stays.
        QTRY_COMPARE(w.ws.p().history().size(), 1);
        // The new history entry shows that the late report has come in. It must not replace the
        // message with a network error.
        QVERIFY(showsLabel(*w.viewer, u"Error: Request cancelled by user"_s));
    }
};

// Creates the application object, runs the tests and returns the result. The .moc include below is
// needed because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestRequestPanel)
#include "test_request_panel.moc"
