/*
 * Takes the application shell from the splash to the main screen and checks the window, the theme,
 * the remembered shape and the report of unreadable data. Tests of the whole app build a MyApp
 * over a temporary directory, act on it through its splash, its theme provider or mouse events,
 * and read the outcome from the widgets, the palette or the files it wrote. A restart is a second
 * MyApp on the same directory, built after the first is destroyed. Calling handOver() on the
 * splash reaches the main screen without the start-up wait. The directory is new for each test, so
 * stored state carries over only within one.
 */
#include "look/theme.h"
#include "providers/request_provider.h"
#include "providers/theme_provider.h"
#include "screens/home_screen.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"
#include "screens/window_configuration.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/queued_work.h"
#include "widgets/editor/request_panel.h"
#include "widgets/editor/request_tab_bar.h"
#include "widgets/editor/request_tabs.h"
#include "widgets/response/response_viewer.h"
#include "widgets/shell/app_menu_bar.h"
#include "widgets/sidebar/sidebar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A failed QVERIFY here records the failure but returns only from this helper; the calling test
// goes on. The bytes are flushed when f closes at the end of the scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that can't be opened reads as empty, so a test can poll a file that is not there yet.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Null when another kind of screen is on top, so the same call also tells which stage the app has
// reached. Callers that use the result directly rely on the splash still being there.
SplashScreen* splashOf(const MyApp& app) {
    return qobject_cast<SplashScreen*>(app.window().top());
}
HomeScreen* homeOf(const MyApp& app) {
    return qobject_cast<HomeScreen*>(app.window().top());
}

// Counts the window's frame, not just its content. The pixel of slack is for rounding: a 601-pixel
// window on an 800-pixel screen placed at x = 100 has its centre at 400, while the screen's is
// 399.
bool isCentred(const QWidget& window) {
    const QPoint screenCentre = window.screen()->availableGeometry().center();
    const QPoint delta = window.frameGeometry().center() - screenCentre;
    return qAbs(delta.x()) <= 1 && qAbs(delta.y()) <= 1;
}

// topLevelWidgets also returns hidden windows, hence the visibility test: a box that was closed
// but not yet deleted must not count.
QList<QMessageBox*> visibleMessageBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes << box;
    }
    return boxes;
}

}  // namespace

class TestShell final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Also runs before every data row. If the directory can't be made, the failure here keeps the
    // test itself from running.
    void init() { QVERIFY(_dir.emplace().isValid()); }
    // The test's local apps are already destroyed by now, so nothing is still writing when the
    // directory is deleted with its content.
    void cleanup() { _dir.reset(); }

    void workspaceIsMadeOnlyWhenTheMainLayoutIsBuilt() {
        MyApp app(_dir->path(), _dir->filePath(QStringLiteral("keys")));
        QCOMPARE(app.window().windowTitle(), QStringLiteral("Brindlewick API Editor"));
        QVERIFY(splashOf(app));
        QVERIFY(!app.hasRequestProvider());

        // The change of screen happens within this call: the checks below run without an event
        // loop in between.
        splashOf(app)->handOver();
        QVERIFY(app.hasRequestProvider());
        QVERIFY(homeOf(app));
        QCOMPARE(app.requestProvider().tabs().size(), 1);
        // Loaded and seeded at that moment: the sample folder is there on a first start.
        QVERIFY(!app.requestProvider().savedItems().isEmpty());
    }

    // The one real wait: the four-second timer from the splash's creation, then the
    // main-window configuration and the fade.
    void startUpHandsOverToTheMainWindow() {
        MyApp app(_dir->path(), _dir->filePath(QStringLiteral("keys")));
        QWidget& window = app.window();
        window_configuration::applySplash(window);
        QVERIFY(window.isVisible());
        QCOMPARE(window.size(), window_configuration::kSplashSize);
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!app.hasRequestProvider());

        // Becomes null only when the splash is deleted, so waiting for that covers the timer, the
        // new configuration and the fade in one go. The limit of ten seconds leaves about six
        // beyond the timer.
        QPointer<SplashScreen> splash = splashOf(app);
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 10000);
        QVERIFY(homeOf(app));
        QVERIFY(app.hasRequestProvider());
        QVERIFY(window.isVisible());
        QCOMPARE(window.size(), window_configuration::kMainSize);
        QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(isCentred(window));
    }

    // The states a window may have been opened in; the splash configuration has to bring each back
    // to a plain window.
    void windowConfigurations_data() {
        QTest::addColumn<Qt::WindowState>("opened");
        QTest::newRow("normal") << Qt::WindowNoState;
        QTest::newRow("maximised") << Qt::WindowMaximized;
        QTest::newRow("minimised") << Qt::WindowMinimized;
        QTest::newRow("full screen") << Qt::WindowFullScreen;
    }
    void windowConfigurations() {
        QFETCH(Qt::WindowState, opened);
        QWidget window;
        window.setWindowState(opened);

        window_configuration::applySplash(window);
        QCOMPARE(window.windowState(), Qt::WindowNoState);
        QCOMPARE(window.size(), QSize(600, 400));
        QVERIFY(isCentred(window));
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(window.isVisible());

        // Applied to the same window straight after the splash, so it must also undo the frameless
        // flag. Changing window flags hides a widget in Qt, which is why visibility is checked
        // again.
        window_configuration::applyMain(window);
        QVERIFY(window.isVisible());
        QCOMPARE(window.size(), QSize(1280, 800));
        QVERIFY(isCentred(window));
        QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
        // No minimum: the user may make it as small as they like.
        window.resize(120, 90);
        QCOMPARE(window.size(), QSize(120, 90));
    }

    void themeFollowsTheModeAndSurvivesARestart() {
        // The mode is stored as a digit: "2" starts the app dark, and switching to light leaves
        // "1" in the file.
        writeFile(_dir->filePath(QStringLiteral("theme_mode.txt")), "2");
        {
            // The block ends the first app before the file is read. The read doesn't poll, so the
            // write has to be finished once the app is gone.
            MyApp app(_dir->path(), _dir->filePath(QStringLiteral("keys")));
            QVERIFY(app.darkThemeInForce());
            QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x12, 0x12, 0x12));

            app.themeProvider().setTheme(ThemeMode::light);
            QVERIFY(!app.darkThemeInForce());
            QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(Qt::white));
            QVERIFY(qApp->styleSheet().contains(QStringLiteral("#f3f4f6")));
        }
        QCOMPARE(readFile(_dir->filePath(QStringLiteral("theme_mode.txt"))), QByteArray("1"));
        MyApp restarted(_dir->path(), _dir->filePath(QStringLiteral("keys")));
        QCOMPARE(restarted.themeProvider().themeMode(), ThemeMode::light);
        QVERIFY(!restarted.darkThemeInForce());

        restarted.themeProvider().setTheme(ThemeMode::system);
        // The offscreen platform's own palette is a light one.
        QVERIFY(!restarted.darkThemeInForce());
    }

    void systemModeIsJudgedFromThePlatformPalette_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light desktop")
            << QColor(0xEF, 0xEF, 0xEF) << QColor(0x10, 0x10, 0x10) << false;
        QTest::newRow("dark desktop")
            << QColor(0x2A, 0x2A, 0x2A) << QColor(0xEE, 0xEE, 0xEE) << true;
    }
    // The palette is made by hand, so the result doesn't depend on the desktop the test runs on.
    // The window is lighter than its text in one row and darker in the other; the two fixed modes
    // must ignore that and give the same answer in both.
    void systemModeIsJudgedFromThePlatformPalette() {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(bool, dark);
        QPalette platform;
        platform.setColor(QPalette::Window, window);
        platform.setColor(QPalette::WindowText, text);
        QCOMPARE(theme::resolvesToDark(ThemeMode::system, platform), dark);
        QCOMPARE(theme::resolvesToDark(ThemeMode::light, platform), false);
        QCOMPARE(theme::resolvesToDark(ThemeMode::dark, platform), true);
    }

    void aThemeChangeCrossFadesTheWindow() {
        MyApp app(_dir->path(), _dir->filePath(QStringLiteral("keys")));
        window_configuration::applySplash(app.window());
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        // Remembers the screen without keeping it alive, to show later that the fade deleted only
        // its overlay.
        QPointer<QWidget> screen = app.window().top();
        app.themeProvider().setTheme(ThemeMode::dark);
        // Looked up with no wait: the overlay must exist as soon as setTheme returns.
        auto* fade = app.window().findChild<QWidget*>(QStringLiteral("themeCrossFade"));
        QVERIFY(fade);
        QVERIFY(fade->isVisible());
        QCOMPARE(fade->geometry(), app.window().rect());
        // The raw pointer dangles once the overlay deletes itself; this one turns null and can be
        // polled.
        QPointer<QWidget> watched(fade);
        QElapsedTimer fading;
        // Started after the fade has begun and the checks above have run, so a full fade can
        // measure slightly under its length. The lower limit of 180 allows for that.
        fading.start();
        QTRY_VERIFY(watched.isNull());
        // 200 ms of cross-fade (slack above for a loaded machine).
        QVERIFY2(fading.elapsed() >= 180 && fading.elapsed() < 1700,
                 qPrintable(QString::number(fading.elapsed())));
        // Only the overlay goes; the screen beneath stays.
        QVERIFY(!screen.isNull());
        QCOMPARE(app.window().top(), screen.data());

        // A second change while the first still fades replaces the overlay.
        app.themeProvider().setTheme(ThemeMode::light);
        // No events run between the two calls, so the first overlay is certainly still there. The
        // search below finds any overlay by name, so it also catches a first one left behind.
        app.themeProvider().setTheme(ThemeMode::dark);
        QTRY_VERIFY(!app.window().findChild<QWidget*>(QStringLiteral("themeCrossFade")));
        QCOMPARE(app.window().top(), screen.data());
    }

    // The sidebar's edge, the editor/response line and the window's size are the user's:
    // dragged with the mouse, they come back after a restart. The first start keeps the
    // default shape and writes nothing until something changes.
    void windowShapeIsRememberedAcrossRestarts() {
        const QString stateFile = _dir->filePath(QStringLiteral("window_state.json"));
        // Declared outside the block to carry the first app's measurements over to the restarted
        // one.
        int draggedSidebar = 0;
        double draggedShare = 0;
        {
            MyApp app(_dir->path(), _dir->filePath(QStringLiteral("keys")));
            window_configuration::applySplash(app.window());
            QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
            splashOf(app)->handOver();
            HomeScreen* home = homeOf(app);
            QVERIFY(home);
            QCOMPARE(home->sidebarWidth(), Sidebar::kWidth);
            QCOMPARE(home->editorShare(), 0.5);
            // A store would come half a second after a change started the window's timer:
            // once the hand-over's own events are through, that timer must not be running.
            auto* storeTimer = app.findChild<QTimer*>(QStringLiteral("windowStateTimer"));
            QVERIFY(storeTimer);
            QVERIFY(support::runQueuedWork());
            QVERIFY(!storeTimer->isActive());
            app.requestProvider().waitForStores();  // nor any write already on its way
            QVERIFY(!QFile::exists(stateFile));

            // The edge is recognised by its cursor. Only direct children are searched, so a
            // similar handle deeper in the tree can't be taken for it.
            QWidget* edge = nullptr;
            for (QWidget* child :
                 home->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child->cursor().shape() == Qt::SplitHCursor) edge = child;
            QVERIFY(edge && edge->isVisible());
            QVERIFY(qAbs(edge->geometry().center().x() - Sidebar::kWidth) <= 1);
            // Positions are local to the edge: from 3 to 83 is a drag of 80 pixels to the right.
            // The check below asks for more than 40 of them, not the exact distance.
            QTest::mousePress(edge, Qt::LeftButton, {}, QPoint(3, 100));
            QTest::mouseMove(edge, QPoint(83, 100));
            QTest::mouseRelease(edge, Qt::LeftButton, {}, QPoint(83, 100));
            draggedSidebar = home->sidebarWidth();
            QVERIFY2(draggedSidebar > Sidebar::kWidth + 40,
                     qPrintable(QString::number(draggedSidebar)));

            auto* split = home->findChild<EditorResponseSplit*>();
            QWidget* line = split->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget* child :
                 split->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child->cursor().shape() == Qt::SplitVCursor) line = child;
            // Moves 103 pixels up, which makes the editor smaller: its share must fall from 0.5 to
            // below 0.45. QTest sends the events to the line itself, even though y = -100 lies
            // above it.
            QTest::mousePress(line, Qt::LeftButton, {}, QPoint(10, 3));
            QTest::mouseMove(line, QPoint(10, -100));
            QTest::mouseRelease(line, Qt::LeftButton, {}, QPoint(10, -100));
            draggedShare = home->editorShare();
            QVERIFY2(draggedShare < 0.45, qPrintable(QString::number(draggedShare)));

            app.window().resize(1100, 700);
            QTRY_VERIFY(QFile::exists(stateFile));
            // The file may first appear with only the drags in it, so its existence is not enough;
            // this waits for the write that holds the new width.
            QTRY_VERIFY(readFile(stateFile).contains("1100"));
        }
        MyApp restarted(_dir->path(), _dir->filePath(QStringLiteral("keys")));
        window_configuration::applySplash(restarted.window());
        splashOf(restarted)->handOver();
        HomeScreen* home = homeOf(restarted);
        QVERIFY(home);
        // The stored size is in force as soon as the hand-over returns, in place of the default
        // main size.
        QCOMPARE(restarted.window().size(), QSize(1100, 700));
        // Polled, because the sidebar gets its width only when the layout has run.
        QTRY_COMPARE(home->sidebarWidth(), draggedSidebar);
        // QCOMPARE compares doubles with a small tolerance, so a share that went through the
        // stored file need not match to the last bit.
        QCOMPARE(home->editorShare(), draggedShare);
    }

    // A place off every screen (a monitor unplugged since) gives a centred window.
    void windowOffEveryScreenIsCentred() {
        // Only the position is unusable. The size of 900 by 600 and the sidebar width of 260 come
        // from the same file and must still be applied.
        writeFile(
            _dir->filePath(QStringLiteral("window_state.json")),
            R"({"sidebarWidth":260,"editorShare":0.5,)"
            R"("geometry":{"x":90000,"y":90000,"width":900,"height":600},"maximized":false})");
        MyApp app(_dir->path(), _dir->filePath(QStringLiteral("keys")));
        window_configuration::applySplash(app.window());
        splashOf(app)->handOver();
        QCOMPARE(app.window().size(), QSize(900, 600));
        const QRect available = app.window().screen()->availableGeometry();
        QVERIFY(qAbs(app.window().frameGeometry().center().x() - available.center().x()) <= 1);
        QTRY_COMPARE(homeOf(app)->sidebarWidth(), 260);
    }

    void unreadableStoredDataIsReportedOnce() {
        writeFile(_dir->filePath(QStringLiteral("saved_requests.json")), "{ this is not json");
        MyApp app(_dir->path(), _dir->filePath(QStringLiteral("keys")));
        app.window().show();
        splashOf(app)->handOver();
        // The main screen is already in place here, but the box may come only from a later turn of
        // the event loop, which the next check polls for.
        QVERIFY(visibleMessageBoxes().isEmpty());  // not before the main window is up

        QTRY_COMPARE(visibleMessageBoxes().size(), 1);
        QMessageBox* box = visibleMessageBoxes().constFirst();
        QVERIFY2(box->text().contains(QStringLiteral("a copy was kept in")),
                 qPrintable(box->text()));
        // Takes everything after the phrase as the path, so the path must be the last thing in the
        // message. Text added behind it would make the file check below fail.
        const QString kept =
            box->text().section(QStringLiteral("a copy was kept in "), 1).trimmed();
        QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
        // The copy must hold the unreadable bytes exactly as they were, since they may be all that
        // is left of the user's data.
        QCOMPARE(readFile(kept), QByteArray("{ this is not json"));
        // The box offers to show the folder that holds the copy.
        auto* showFolder = box->findChild<QPushButton*>(QStringLiteral("showKeptCopiesFolder"));
        QVERIFY(showFolder && showFolder->isVisible());
        QCOMPARE(showFolder->text(), QStringLiteral("Show Folder"));

        box->accept();
        // Absence can't be polled for, so this gives a second box a fixed time to turn up.
        QTest::qWait(200);
        QVERIFY(visibleMessageBoxes().isEmpty());
    }

    void editorAndResponseShareTheHeightInEqualHalves() {
        // Built without MyApp, to have the screen at chosen sizes. The order of these locals
        // matters: they are destroyed in reverse, so the window and the screen it owns go before
        // the providers, and those before the stores.
        PasswordProtector sealer(_dir->filePath(QStringLiteral("keys")));
        PreferencesStore prefs(_dir->path());
        ThemeProvider themes(prefs);
        RequestProvider requests(prefs, sealer);
        QWidget window;
        auto* home = new HomeScreen(requests, themes, &window);
        window.resize(1280, 800);
        // The window has no layout, so it doesn't size the screen; from here on the test does so
        // itself, and the window keeps its first size.
        home->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* menu = home->findChild<AppMenuBar*>();
        auto* sidebar = home->findChild<Sidebar*>();
        auto* tabBar = home->findChild<RequestTabBar*>();
        auto* panel = home->findChild<RequestPanel*>();
        auto* editor = home->findChild<RequestTabs*>();
        auto* viewer = home->findChild<ResponseViewer*>();
        QVERIFY(menu && sidebar && tabBar && panel && editor && viewer);
        // Measured once at the first size; every later size must leave these four unchanged.
        const int menuHeight = menu->height();
        const int sidebarWidth = sidebar->width();
        const int tabBarHeight = tabBar->height();
        const int panelHeight = panel->height();

        // The heights are both even and odd. The fixed parts don't change, so the height left to
        // share comes out even for some sizes and odd for others.
        for (const QSize size :
             {QSize(1280, 800), QSize(1000, 651), QSize(1500, 1100), QSize(900, 700)}) {
            home->resize(size);
            // Lets pending layout work run before anything is measured.
            QCoreApplication::processEvents();
            QCOMPARE(editor->height(), viewer->height());
            QCOMPARE(menu->height(), menuHeight);
            QCOMPARE(menu->width(), size.width());
            QCOMPARE(tabBar->height(), tabBarHeight);
            QCOMPARE(panel->height(), panelHeight);
            QCOMPARE(sidebar->width(), sidebarWidth);
            QCOMPARE(sidebar->height(), size.height() - menuHeight);
            QCOMPARE(editor->width(), size.width() - sidebarWidth);
            QCOMPARE(viewer->width(), editor->width());
            // Between them lies exactly the one-pixel divider, and nothing is left unused
            // beyond the pixel an odd height cannot split.
            const QPoint editorBottom = editor->mapTo(home, QPoint(0, editor->height()));
            // Both points are taken in the screen's coordinates, so they can be subtracted. The
            // editor's point is the first row below it: with the editor ending at 500 and the
            // viewer starting at 501, the gap is 1.
            const QPoint viewerTop = viewer->mapTo(home, QPoint(0, 0));
            QCOMPARE(viewerTop.y() - editorBottom.y(), 1);
            // With fixed parts of 150 in total, a height of 651 leaves 500, two halves of 250 and
            // nothing over; a height of 800 leaves 649, two halves of 324 and one pixel over.
            const int remaining = size.height() - menuHeight - tabBarHeight - panelHeight - 1;
            QVERIFY(remaining - 2 * editor->height() <= 1);
        }
    }

private:
    // Optional so that init can construct a new directory in place and cleanup can delete it
    // before the next test.
    std::optional<QTemporaryDir> _dir;
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
