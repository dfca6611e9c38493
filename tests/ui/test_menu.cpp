/*
 * Drives the application menu bar in a real, visible window and checks both what its menus list
 * and what choosing an item does. Each test runs between init() and cleanup(), which build and
 * tear down a workspace, a theme provider, a window and the bar, kept in members that the tests
 * and helpers share. Items are reached through QAction::trigger() when only the effect matters,
 * and through real mouse or key events when the opening and closing of the list matters too.
 * Effects are then read from the providers, from the stored preferences or from the list of
 * recorded web addresses. Some effects come a turn of the event loop later, so many checks poll
 * instead of comparing at once.
 */
#include "providers/request_provider.h"
#include "providers/theme_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/queued_work.h"
#include "support/workspace.h"
#include "widgets/shell/about_dialog.h"
#include "widgets/shell/app_menu_bar.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// "label|identifier|enabled" for each item, "---" for a divider.
QStringList describe(const QMenu* menu) {
    // Rows keep the order of the actions, so comparing the lists pins the order as well as the
    // content. An action without data gives an empty middle part, as in "Theme||on".
    QStringList rows;
    for (const QAction* a : menu->actions()) {
        rows << (a->isSeparator()
                     ? QStringLiteral("---")
                     : a->text() + u'|' + a->data().toString() + u'|' +
                           (a->isEnabled() ? QStringLiteral("on") : QStringLiteral("off")));
    }
    return rows;
}

// Searches the application's top-level windows, so it needs no pointer from the bar. A hidden
// dialog counts as absent, and null means none is showing, which lets the same function serve both
// for waiting until the dialog appears and for proving that it never did.
AboutDialog* openAboutDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<AboutDialog*>(w); d && d->isVisible()) return d;
    }
    return nullptr;
}

// Compared character for character with the sample's body, so the line breaks and the two-space
// indents are part of the expected value.
const QString kPostBody = QStringLiteral(
    "{\n  \"title\": \"Brindlewick API Test\",\n  \"body\": \"Testing fast API request\",\n  "
    "\"userId\": 1\n}");

}  // namespace

// Qt Test calls init() before and cleanup() after each test, and also around each data row, so no
// tab, theme choice or recorded address carries over from one to the next.
class TestMenu final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // The order matters: the theme provider is built on the workspace's preferences, start()
        // then yields the request provider, and the bar takes references to both, so it comes
        // last.
        _ws.emplace(support::Workspace::Start::later);
        _themes = std::make_unique<ThemeProvider>(*_ws->prefs);
        _requests = &_ws->start();
        _window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(_window.get());
        // The window is the parent and owns the bar. The member only watches it, so a test may
        // delete the bar itself.
        _bar = new AppMenuBar(*_requests, _requests->environments(), *_themes, _window.get());
        layout->addWidget(_bar);
        layout->addStretch();
        _opened.clear();
        // Stands in for the opening of a browser: addresses are only recorded, and the tests
        // compare the list.
        _bar->setUrlOpener([this](const QUrl& url) { _opened << url; });
        _window->resize(800, 300);
        _window->show();
        // Mouse events are aimed at positions on screen, so the window has to be exposed first. If
        // this fails, Qt Test skips the test function.
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }
    void cleanup() {
        // An open dialog is a top-level window and could outlast its test. topLevelWidgets()
        // returns a list of its own, so deleting while looping over it does not disturb the
        // iteration.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<AboutDialog*>(w)) delete w;
        }
        // Teardown runs against the order of construction: the window takes the bar with it while
        // both providers still exist, the borrowed pointer is cleared before the workspace stops,
        // and the theme provider goes before the preferences it was built on.
        _window.reset();
        _requests = nullptr;
        _ws->stop();
        _themes.reset();
        _ws.reset();
    }

    void menusHoldTheirItems() {
        QStringList titles;
        for (const QAction* a : _bar->actions()) titles << a->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("File"), QStringLiteral("Edit"),
                                      QStringLiteral("Sample APIs"), QStringLiteral("Settings"),
                                      QStringLiteral("Help")}));

        // The specified items first; the interchange items follow after a divider.
        QCOMPARE(describe(_menu(u"File")),
                 (QStringList{
                     u"New Request|new|on"_s, u"Exit|exit|on"_s, u"---"_s,
                     u"Import cURL…|import_curl|on"_s, u"Import Collection…|import_collection|on"_s,
                     u"Import OpenAPI…|import_openapi|on"_s,
                     u"Import Environment…|import_environment|on"_s, u"Import…|import_any|on"_s,
                     u"Export Collection…|export_collection|on"_s, u"---"_s, u"Save|save|on"_s,
                     u"Close Tab|close_tab|on"_s, u"Quick Open…|quick_open|on"_s}));
        // Nothing has been edited yet in a fresh workspace, so both Undo and Redo start out
        // disabled.
        QCOMPARE(describe(_menu(u"Edit")),
                 (QStringList{u"Undo|undo|off"_s, u"Redo|redo|off"_s, u"---"_s,
                              u"Copy as cURL|copy_curl|on"_s, u"Copy as Code…|copy_code|on"_s,
                              u"Find in Response|find|on"_s}));
        // Undo and Redo follow the saved tree's edits.
        _requests->addFolder(u"Undoable"_s);
        // Only the first two rows can change here; mid(0, 2) leaves out the rest, which was
        // compared above.
        QCOMPARE(describe(_menu(u"Edit")).mid(0, 2),
                 (QStringList{u"Undo|undo|on"_s, u"Redo|redo|off"_s}));
        _item(u"Edit", u"Undo")->trigger();
        // After one undo the two states swap: nothing is left to undo and one step can be redone.
        // The comparison is retried, so the menu may catch up a little later.
        QTRY_COMPARE(describe(_menu(u"Edit")).mid(0, 2),
                     (QStringList{u"Undo|undo|off"_s, u"Redo|redo|on"_s}));
        // Shows that the undo really took the folder out and did not just switch the menu items.
        // last() needs a non-empty list, so other saved items must remain.
        QCOMPARE(_requests->savedItems().last().name == u"Undoable"_s, false);
        QCOMPARE(
            describe(_menu(u"Sample APIs")),
            (QStringList{u"GET: JSONPlaceholder Post #1||on"_s,
                         u"POST: JSONPlaceholder Create Post||on"_s,
                         u"GET: DummyJSON Product #1||on"_s, u"GET: Cat Fact (catfact.ninja)||on"_s,
                         u"GET: Crypto Prices (CoinGecko)||on"_s,
                         u"GET: Weather Forecast (Open-Meteo)||on"_s,
                         u"GET: IP Geolocation (ip-api)||on"_s}));
        QCOMPARE(
            describe(_menu(u"Settings")),
            (QStringList{u"Theme||on"_s, u"Light Theme|theme_light|on"_s,
                         u"Dark Theme|theme_dark|on"_s, u"System Default|theme_system|on"_s,
                         u"---"_s, u"Environments…|environments|on"_s, u"Request Timeout||on"_s,
                         u"Connection…|connection|on"_s, u"Certificates…|certificates|on"_s,
                         u"Script Time Limit||on"_s, u"Cookies…|cookies|on"_s, u"Proxy…|proxy|on"_s,
                         u"Response Size Limit||on"_s}));
        // Kept for two lookups below: the size limits through the last entry and the script limits
        // through their label.
        const QList<QAction*> settings = _menu(u"Settings")->actions();
        QCOMPARE(describe(_timeoutMenu()),
                 (QStringList{u"None|timeout_0|on"_s, u"30 s|timeout_30|on"_s,
                              u"1 min|timeout_60|on"_s, u"5 min|timeout_300|on"_s}));
        // Relies on "Response Size Limit" being the last entry of Settings, which the comparison
        // above has just confirmed. An item added after it has to change this lookup too.
        QCOMPARE(
            describe(settings.constLast()->menu()),
            (QStringList{
                // The identifiers carry the limit in bytes: 100 × 1024 × 1024 = 104857600. The 4
                // GB value, 4294967296, is one more than an unsigned 32-bit integer can hold, and
                // 0 stands for no limit.
                u"100 MB|response_limit_104857600|on"_s, u"1 GB|response_limit_1073741824|on"_s,
                u"4 GB|response_limit_4294967296|on"_s, u"No Limit|response_limit_0|on"_s}));
        const auto scriptLimit =
            std::find_if(settings.cbegin(), settings.cend(),
                         [](const QAction* a) { return a->text() == u"Script Time Limit"; });
        // Must come before the dereference below, since a label that is not found leaves the end
        // iterator.
        QVERIFY(scriptLimit != settings.cend());
        // These identifiers count milliseconds (2 min is 120000), while those of the request
        // timeout count seconds (5 min is 300).
        QCOMPARE(describe((*scriptLimit)->menu()),
                 (QStringList{u"1 s|script_limit_1000|on"_s, u"5 s|script_limit_5000|on"_s,
                              u"30 s|script_limit_30000|on"_s, u"2 min|script_limit_120000|on"_s}));
        QCOMPARE(
            describe(_menu(u"Help")),
            (QStringList{
                u"Visit example.com|website|on"_s, u"Android Development Tutorials|learn|on"_s,
                u"Online Android Developer Tools|tools|on"_s, u"---"_s,
                u"About Brindlewick API Editor|about|on"_s, u"Keyboard Shortcuts|shortcuts|on"_s}));
        // One comparison covers both directions: an item must have an icon, and a divider must
        // have none.
        for (const QAction* a : _menu(u"Help")->actions())
            QCOMPARE(a->icon().isNull(), a->isSeparator());
    }

    void newRequestTwiceAddsTwoTabsByMouse() {
        // A fresh workspace starts with a single tab, so two clicks must lead to 1 + 2 = 3. Its id
        // is kept to show that new tabs are added after it.
        const QString first = _requests->activeTabId();
        for (int i = 0; i < 2; ++i) {
            QMenu* file = _openByMouse(u"File");
            _chooseByMouse(file, u"New Request");
        }
        // The tab is added after the click has returned, so the count is polled. The two checks
        // below can then compare at once.
        QTRY_COMPARE(_requests->tabs().size(), 3);
        QCOMPARE(_requests->tabs().constFirst().id, first);
        QCOMPARE(_requests->activeTabId(), _requests->tabs().constLast().id);
    }

    void sampleLeavesOtherTabsAlone_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<QString>>("body");
        // An absent body is not the same as an empty one, so the GET rows pass an empty optional
        // and not an empty string.
        const std::optional<QString> none;
        QTest::newRow("post") << u"GET: JSONPlaceholder Post #1"_s << u"GET"_s
                              << u"https://jsonplaceholder.typicode.com/posts/1"_s << none;
        QTest::newRow("create") << u"POST: JSONPlaceholder Create Post"_s << u"POST"_s
                                << u"https://jsonplaceholder.typicode.com/posts"_s
                                << std::optional(kPostBody);
        QTest::newRow("product") << u"GET: DummyJSON Product #1"_s << u"GET"_s
                                 << u"https://dummyjson.com/products/1"_s << none;
        QTest::newRow("cat") << u"GET: Cat Fact (catfact.ninja)"_s << u"GET"_s
                             << u"https://catfact.ninja/fact"_s << none;
        // The query stays part of the address. The test expects the parameter map to be empty, so
        // splitting the query off would fail this row.
        QTest::newRow("crypto")
            << u"GET: Crypto Prices (CoinGecko)"_s << u"GET"_s
            << u"https://api.coingecko.com/api/v3/simple/price?ids=bitcoin,ethereum&vs_currencies=usd"_s
            << none;
        QTest::newRow("weather")
            << u"GET: Weather Forecast (Open-Meteo)"_s << u"GET"_s
            << u"https://api.open-meteo.com/v1/forecast?latitude=3.1390&longitude=101.6869&current_weather=true"_s
            << none;
        QTest::newRow("ip") << u"GET: IP Geolocation (ip-api)"_s << u"GET"_s
                            << u"http://ip-api.com/json"_s << none;
    }
    void sampleLeavesOtherTabsAlone() {
        QFETCH(QString, label);
        QFETCH(QString, method);
        QFETCH(QString, url);
        QFETCH(std::optional<QString>, body);
        // Two tabs with requests of their own; the first one is active.
        _requests->updateUrl(u"https://one.test/a"_s);
        _requests->updateAuthType(u"Basic Auth"_s);
        const QString active = _requests->activeTabId();
        _requests->addNewTab();
        _requests->updateUrl(u"https://two.test/b"_s);
        // A full copy of the second tab's request, taken before the sample is chosen, so that any
        // change to it shows up at the end.
        const RequestModel other = _requests->request();
        _requests->setActiveTab(active);

        _item(u"Sample APIs", label)->trigger();
        QTRY_COMPARE(_requests->request().url, url);
        // Starts from a default model and sets only three fields, so the comparison also fails if
        // something from the active tab, such as its Basic Auth, leaks into the sample.
        RequestModel expected;
        expected.url = url;
        expected.method = method;
        expected.body = body;
        QCOMPARE(_requests->request(), expected);  // empty maps, JSON type, no auth, no name
        // The active tab held unsaved work: the sample opens in a new tab beside it.
        QCOMPARE(_requests->tabs().size(), 3);
        // The sample's tab has become the active one, so the tab that was active before has to be
        // looked up by its id.
        QVERIFY(_requests->activeTabId() != active);
        QCOMPARE(_requests->tab(active)->request.url, u"https://one.test/a"_s);
        // Index 1 is the tab added second during the setup; the sample must have neither changed
        // it nor pushed it aside.
        QCOMPARE(_requests->tabs().at(1).request, other);
    }

    void themeItemsSetTheModeAndMoveTheMark() {
        QSignalSpy changed(_themes.get(), &ThemeProvider::changed);
        QCOMPARE(_bar->markedThemeItem()->text(), u"System Default"_s);

        // By keyboard: the caption, Light, Dark.
        QMenu* settings = _openByMouse(u"Settings");
        // The first Down lands on the "Theme" caption, which can be selected like an item, so
        // reaching the third entry takes three presses.
        for (int i = 0; i < 3; ++i) QTest::keyClick(settings, Qt::Key_Down);
        QCOMPARE(settings->activeAction()->text(), u"Dark Theme"_s);
        QTest::keyClick(settings, Qt::Key_Return);
        QCOMPARE(_themes->themeMode(), ThemeMode::dark);  // at once, not after the list closed
        QCOMPARE(changed.count(), 1);
        QCOMPARE(_bar->markedThemeItem()->text(), u"Dark Theme"_s);
        // Storing may finish later than the change itself, and the check below reads the file
        // directly, so pending writes have to be waited for.
        _ws->prefs->waitForWrites();
        QCOMPARE(_storedTheme(), QByteArray("2"));

        // Again: notified and stored again.
        QVERIFY(QFile::remove(_ws->prefs->intPath(u"theme_mode"_s)));
        // The stored file was removed just before. Without that, the old "2" would still be there
        // and the check below would pass even if choosing the current theme again wrote nothing.
        _item(u"Settings", u"Dark Theme")->trigger();
        // The spy counts from the start of the test: one change by keyboard plus this one,
        // although the mode is the same.
        QCOMPARE(changed.count(), 2);
        _ws->prefs->waitForWrites();
        QCOMPARE(_storedTheme(), QByteArray("2"));

        _item(u"Settings", u"System Default")->trigger();
        QCOMPARE(_bar->markedThemeItem()->text(), u"System Default"_s);
        _ws->prefs->waitForWrites();
        QCOMPARE(_storedTheme(), QByteArray("0"));

        // A change from elsewhere moves the mark too.
        _themes->setTheme(ThemeMode::light);
        // Here the provider was changed directly, so the mark can only have moved because the bar
        // follows the provider.
        QCOMPARE(_bar->markedThemeItem()->text(), u"Light Theme"_s);
    }

    void requestTimeoutItemsSetAndStoreTheLimit() {
        QMenu* limits = _timeoutMenu();
        // Returns all checked labels, not just the first, so two items checked at the same time
        // would fail the comparison.
        const auto checked = [limits] {
            QStringList labels;
            for (const QAction* a : limits->actions())
                if (a->isChecked()) labels << a->text();
            return labels;
        };
        QCOMPARE(_requests->requestTimeout(), 0);
        QCOMPARE(checked(), QStringList{u"None"_s});

        // Index 1 is "30 s" in the order that menusHoldTheirItems() pins.
        limits->actions().at(1)->trigger();
        QCOMPARE(_requests->requestTimeout(), 30);
        QCOMPARE(checked(), QStringList{u"30 s"_s});
        // Both waits come before the value is read back: first the provider's own stores, then the
        // writes of the preferences.
        _requests->waitForStores();
        _ws->prefs->waitForWrites();
        QCOMPARE(_ws->prefs->readInt(RequestProvider::kRequestTimeoutKey),
                 std::optional<qint64>(30));

        // Read back at the next start; a value this program never writes is no limit.
        QCOMPARE(RequestProvider(*_ws->prefs, *_ws->sealer).requestTimeout(), 30);
        // A temporary provider on the same preferences plays the part of the next start. With -5
        // stored, a new one must report 0, the value behind "None", and not a negative timeout.
        _ws->prefs->writeInt(RequestProvider::kRequestTimeoutKey, -5);
        _ws->prefs->waitForWrites();
        QCOMPARE(RequestProvider(*_ws->prefs, *_ws->sealer).requestTimeout(), 0);

        // A change from elsewhere moves the check.
        _requests->setRequestTimeout(300);
        QCOMPARE(checked(), QStringList{u"5 min"_s});
    }

    void theThemeCaptionOnlyClosesTheList() {
        QSignalSpy changed(_themes.get(), &ThemeProvider::changed);
        QMenu* settings = _openByMouse(u"Settings");
        _chooseByMouse(settings, u"Theme");
        // Gives work that was put off a chance to run; otherwise a late theme change could slip
        // past the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(_themes->themeMode(), ThemeMode::system);
    }

    void webItemsOpenTheirAddresses_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("website") << u"Visit example.com"_s << QUrl(u"https://www.example.com"_s);
        QTest::newRow("learn") << u"Android Development Tutorials"_s
                               << QUrl(u"https://www.example.com/learn"_s);
        QTest::newRow("tools") << u"Online Android Developer Tools"_s
                               << QUrl(u"https://www.example.com/tools"_s);
    }
    void webItemsOpenTheirAddresses() {
        QFETCH(QString, label);
        QFETCH(QUrl, url);
        _item(u"Help", label)->trigger();
        // Checked without a wait on purpose: right after trigger() nothing may have been opened
        // yet. The next line then polls until the address arrives.
        QVERIFY(_opened.isEmpty());  // after the list has closed
        QTRY_COMPARE(_opened, QList<QUrl>{url});
    }

    void exitEndsWithCodeZero() {
        QSignalSpy exits(_bar, &AppMenuBar::exitRequested);
        _item(u"File", u"Exit")->trigger();
        // The bar only announces the exit and passes the code as the signal's first argument, so
        // the test process keeps running.
        QCOMPARE(exits.count(), 1);
        QCOMPARE(exits.at(0).at(0).toInt(), 0);
    }

    void deferredWorkIsDroppedWhenTheBarIsGone_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("destroy");  // or only hide
        QTest::newRow("new request, bar hidden") << u"File"_s << u"New Request"_s << false;
        QTest::newRow("new request, bar destroyed") << u"File"_s << u"New Request"_s << true;
        QTest::newRow("sample, bar destroyed")
            << u"Sample APIs"_s << u"GET: DummyJSON Product #1"_s << true;
        QTest::newRow("about, bar hidden")
            << u"Help"_s << u"About Brindlewick API Editor"_s << false;
        QTest::newRow("about, bar destroyed")
            << u"Help"_s << u"About Brindlewick API Editor"_s << true;
    }
    // New tabs, samples and the About dialog are put off until the list has closed. Each row
    // removes or hides the bar in between, and the work must then not happen at all.
    void deferredWorkIsDroppedWhenTheBarIsGone() {
        QFETCH(QString, menu);
        QFETCH(QString, label);
        QFETCH(bool, destroy);
        // Compared as a whole afterwards, so a changed request counts as a failure just like an
        // extra tab.
        const QList<RequestTab> before = _requests->tabs();
        _item(menu, label)->trigger();
        if (destroy) {
            // Deleting the bar takes it out of the window's children and clears the watching
            // pointer, so cleanup() does not delete it again.
            delete _bar;
        } else {
            _window->hide();
        }
        // The work was put off to the next turn: that turn is over.
        QVERIFY(support::runQueuedWork());
        // Both checks run for every row: a menu item that should open a dialog must not add a tab
        // either, and the other way round.
        QCOMPARE(_requests->tabs(), before);
        QVERIFY(!openAboutDialog());
    }

    void webPagesOpenEvenWhenTheBarIsGone() {
        // The counterpart to the test above: an address that was chosen is still opened after the
        // bar is gone.
        _item(u"Help", u"Online Android Developer Tools")->trigger();
        delete _bar;
        QTRY_COMPARE(_opened, QList<QUrl>{QUrl(u"https://www.example.com/tools"_s)});
    }

    void aboutDialogShowsItsTextsAndStaysOpenOnVisit() {
        _item(u"Help", u"About Brindlewick API Editor")->trigger();
        QTRY_VERIFY(openAboutDialog());
        AboutDialog* dialog = openAboutDialog();
        QVERIFY(dialog->isModal());

        QStringList texts;
        // The children are compared in the order the search returns them, so the expected list
        // follows the dialog's structure. Labels without text, such as those showing only a
        // picture, are left out.
        for (const QLabel* l : dialog->findChildren<QLabel*>()) {
            if (!l->text().isEmpty()) texts << l->text();
        }
        QCOMPARE(
            texts,
            (QStringList{
                u"Brindlewick API Editor"_s,
                u"Version 1.0.0 (Release Edition)"_s,
                u"A high-performance REST, HTTP, and JSON API testing client developed for Android "
                "engineers, backend developers, and web developers."_s,
                u"🚀 Features Included:"_s,
                u"• Complete HTTP Methods: GET, POST, PUT, DELETE, PATCH"_s,
                u"• Request Headers, Query Parameters & Auth Management"_s,
                u"• JSON Syntax Highlighting & Response Inspector"_s,
                u"• Built-in Free Public API Presets for Quick Testing"_s,
                u"• Saved Collections, Folders & Request History"_s,
                u"Official Publisher & Resources:"_s,
                u"Website: https://www.example.com"_s,
            }));
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons.at(0)->text(), u"Visit example.com"_s);
        QVERIFY(!buttons.at(0)->icon().isNull());
        QCOMPARE(buttons.at(1)->text(), u"Close"_s);

        QTest::mouseClick(buttons.at(0), Qt::LeftButton);
        // No polling here, unlike for the Help items: the button inside the dialog opens the
        // address during the click, and the dialog stays open.
        QCOMPARE(_opened, QList<QUrl>{QUrl(u"https://www.example.com"_s)});
        QVERIFY(dialog->isVisible());
        // Closing may destroy the dialog or just hide it. The watching pointer turns null in the
        // first case, so the check accepts both without touching a deleted object.
        QPointer<AboutDialog> watched(dialog);
        QTest::mouseClick(buttons.at(1), Qt::LeftButton);
        QTRY_VERIFY(watched.isNull() || !watched->isVisible());
    }

private:
    // A missing title ends the whole run through qFatal(), so callers can use the result without a
    // null check.
    QMenu* _menu(QStringView title) const {
        for (QAction* a : _bar->actions()) {
            if (a->text() == title) return a->menu();
        }
        qFatal("no menu %s", qPrintable(title.toString()));
        return nullptr;
    }
    // Settings → "Request Timeout", wherever later items put it.
    QMenu* _timeoutMenu() const {
        // The label alone is not enough: an action qualifies only if it also has a submenu.
        for (QAction* a : _menu(u"Settings")->actions())
            if (a->menu() && a->text() == u"Request Timeout") return a->menu();
        qFatal("no Request Timeout menu");
        return nullptr;
    }
    // The label has to match exactly, including the "…" character in items that have one. A miss
    // ends the run, as in _menu().
    QAction* _item(QStringView menu, QStringView label) const {
        for (QAction* a : _menu(menu)->actions()) {
            if (a->text() == label) return a;
        }
        qFatal("no item %s", qPrintable(label.toString()));
        return nullptr;
    }
    QMenu* _openByMouse(QStringView title) {
        QMenu* menu = _menu(title);
        // actionGeometry() gives the title's rectangle in the bar's own coordinates, which is what
        // mouseClick() expects.
        QTest::mouseClick(_bar, Qt::LeftButton, {},
                          _bar->actionGeometry(menu->menuAction()).center());
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) qFatal("menu did not open");
        return menu;
    }
    void _chooseByMouse(QMenu* menu, QStringView label) {
        QAction* item = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text() == label) item = a;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        // Waits for the list to close, because the work behind some items starts only after that.
        QTRY_VERIFY(!menu->isVisible());
    }
    // Reads the file and not the preferences object, so the tests see what is really on disk. A
    // missing file gives an empty array, which matches none of the expected values.
    QByteArray _storedTheme() const {
        QFile f(_ws->prefs->intPath(u"theme_mode"_s));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::optional<support::Workspace> _ws;
    std::unique_ptr<ThemeProvider> _themes;
    RequestProvider* _requests = nullptr;  // the workspace's
    std::unique_ptr<QWidget> _window;
    // Turns null when the bar is deleted, whether by a test or along with the window.
    QPointer<AppMenuBar> _bar;
    QList<QUrl> _opened;
};

QTEST_MAIN(TestMenu)
#include "test_menu.moc"
