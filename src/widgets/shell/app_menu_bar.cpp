/*
 * Fills the main window's menu bar and turns each chosen item into a provider call, a dialog, a
 * signal or a web page. The constructor builds the menus in order. Most handlers hand their work
 * to _later, which runs it from the event loop once the list has closed and only while the bar is
 * visible; web pages go through _openLater, which does not need the bar. Exit, the theme and the
 * limit choices act at once. Check marks come from provider state: the limit submenus follow
 * change signals, while the Settings list asks markedThemeItem at each paint.
 */
#include "widgets/shell/app_menu_bar.h"

#include "look/icons.h"
#include "look/palette.h"
#include "models/sample_endpoints.h"
#include "providers/cookie_provider.h"
#include "providers/request_provider.h"
#include "providers/theme_provider.h"
#include "widgets/editor/environments_dialog.h"
#include "widgets/interchange/interchange_actions.h"
#include "widgets/settings/certificates_dialog.h"
#include "widgets/settings/connection_dialog.h"
#include "widgets/settings/cookies_dialog.h"
#include "widgets/settings/proxy_dialog.h"
#include "widgets/shell/about_dialog.h"
#include "widgets/shell/shortcuts_dialog.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>

namespace {

constexpr int kMarkSpace = 30;  // room at the right of a theme item for its check mark

// Widens every item of the Settings list so the check mark has a place of its own.
class MarkSpaceStyle final : public QProxyStyle {
public:
    // The wrapped style works out the size first and only menu items are widened, so an item 120
    // wide becomes 150. Other content types pass through unchanged.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) s.rwidth() += kMarkSpace;
        return s;
    }
};

// The Settings list: draws the check mark of the mode in force at the far right of its
// item, in the accent colour, asking the bar each time it is drawn.
class ThemeMenu final : public QMenu {
public:
    ThemeMenu(const QString& title, AppMenuBar& bar) : QMenu(title, &bar), _bar(bar) {
        // setStyle does not take ownership, so the menu is made the parent and the style is
        // deleted with it.
        auto* style = new MarkSpaceStyle();
        style->setParent(this);
        setStyle(style);
    }

protected:
    // The base class paints first so that the mark lies on top of the item and its highlight.
    // Nothing is cached between paints, so a change of mode needs only a repaint, which the bar's
    // constructor asks for. With no marked item the menu is left as the base class drew it.
    void paintEvent(QPaintEvent* event) override {
        QMenu::paintEvent(event);
        QAction* marked = _bar.markedThemeItem();
        if (!marked) return;
        const QRect item = actionGeometry(marked);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(
            QPen(QColor::fromRgba(look::kAccent), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The mark reaches 6 to either side of this centre, from right - 24 to right - 12, which
        // keeps it inside the kMarkSpace of 30. With item.right() at 199 the centre is at 181 and
        // the stroke runs from 175 to 187.
        const QPointF c(item.right() - 18.0, item.center().y() + 0.5);
        p.drawPolyline(QPolygonF({c + QPointF(-6, 0), c + QPointF(-2, 4), c + QPointF(6, -4.5)}));
    }

private:
    const AppMenuBar& _bar;
};

// Menus highlight the item under the pointer with a soft tint of the accent, so a check
// mark in the accent colour stays visible on it. Read from the palette in force.
void tintHighlight(QMenu* menu) {
    // Runs from aboutToShow, so the palette is read anew at each opening and a theme changed in
    // between is picked up.
    const QPalette app = QGuiApplication::palette();
    // Starting from the menu's own palette keeps its other roles as they are; only the two
    // highlight roles are replaced below.
    QPalette p = menu->palette();
    QColor tint = QColor::fromRgba(look::kAccent);
    // The tint is more opaque on a dark palette, 0.28 against 0.12.
    tint.setAlphaF(look::isDark(app) ? 0.28F : 0.12F);
    p.setColor(QPalette::Highlight, tint);
    // The tint is faint, so text on it keeps the ordinary text colour instead of the one meant for
    // a solid highlight.
    p.setColor(QPalette::HighlightedText, app.color(QPalette::Text));
    menu->setPalette(p);
}

// The menu owns the returned action. The identifier is more than a label: the limit submenus find
// the item to check by comparing it, so it must be unique within such a menu. Without an
// identifier the data stays an invalid QVariant.
QAction* addItem(QMenu* menu, const QString& label, const QString& identifier = {}) {
    QAction* action = menu->addAction(label);
    if (!identifier.isEmpty()) action->setData(identifier);
    return action;
}

}  // namespace

// The opener is set here but read only when a page or the About dialog is asked for, so
// setUrlOpener also takes effect after the menus are built.
AppMenuBar::AppMenuBar(RequestProvider& requestProvider, EnvironmentProvider& environments,
                       ThemeProvider& themeProvider, QWidget* parent)
    : QMenuBar(parent),
      _requestProvider(requestProvider),
      _environments(environments),
      _themeProvider(themeProvider),
      _openUrl(website::systemOpener()) {
    // In the window in every desktop, never moved into a global menu.
    setNativeMenuBar(false);
    // A white strip with a light line beneath, in both themes. Its titles stay dark on it
    // in both themes too, or they would vanish on the white strip in the dark theme.
    setStyleSheet(
        QStringLiteral(
            "QMenuBar { background-color: %1; border: none; border-bottom: 1px solid %2;"
            " padding: 2px 6px; }"
            "QMenuBar::item { background: transparent; color: %3; padding: 6px 12px; }"
            "QMenuBar::item:selected, QMenuBar::item:pressed { background: transparent; color: "
            "%3; }")
            .arg(look::css(QColor::fromRgba(look::kWhite)),
                 look::css(QColor::fromRgba(look::kBorder)),
                 look::css(QColor::fromRgba(look::kNearBlack))));
    // font() gives a copy, so the changed weight counts only once it is set back.
    QFont titles = font();
    titles.setWeight(QFont::Medium);
    setFont(titles);

    // Each call appends its menu to the bar, so the order here is the order of the titles from
    // left to right.
    _buildFileMenu();
    _buildEditMenu();
    _buildSampleMenu();
    _buildSettingsMenu();
    _buildHelpMenu();

    // The mark follows the mode in force, also while the list is open.
    connect(&_themeProvider, &ThemeProvider::changed, this, [this] {
        // actions() holds the titles of the bar; one without a menu is skipped. update() only
        // schedules a repaint, and ThemeMenu then asks for the mode again.
        for (QAction* menuAction : actions()) {
            if (menuAction->menu()) menuAction->menu()->update();
        }
    });
}

// Pages chosen from now on use the new opener. One already posted by _openLater keeps the copy it
// took, and an About dialog already open keeps the opener it was given.
void AppMenuBar::setUrlOpener(website::UrlOpener openUrl) {
    _openUrl = std::move(openUrl);
}

// Compares the mode as a number with the property stored on each theme item. In dark mode the item
// "theme_dark" is returned; null means that no item carries the mode, and ThemeMenu then draws no
// mark.
QAction* AppMenuBar::markedThemeItem() const {
    const int mode = static_cast<int>(_themeProvider.themeMode());
    for (QAction* item : _themeItems) {
        // A missing property would read as 0 and could match a mode by mistake, so
        // _buildSettingsMenu sets it before an item joins _themeItems.
        if (item->property("themeMode").toInt() == mode) return item;
    }
    return nullptr;
}

// The bar is the parent because addMenu on its own does not take ownership. The menu is also the
// context of the connection, which therefore ends with it. Settings is not made here, as it needs
// a ThemeMenu, and repeats these steps itself.
QMenu* AppMenuBar::_addMenu(const QString& title) {
    auto* menu = new QMenu(title, this);
    addMenu(menu);
    connect(menu, &QMenu::aboutToShow, menu, [menu] { tintHighlight(menu); });
    return menu;
}

// Except for Exit, the items pass through _later, so a dialog opens after the list has closed
// instead of while it is closing. A shortcut triggers the same action as a click and takes the
// same path.
void AppMenuBar::_buildFileMenu() {
    QMenu* file = _addMenu(QStringLiteral("File"));
    QAction* newRequest = addItem(file, QStringLiteral("New Request"), QStringLiteral("new"));
    newRequest->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(newRequest, &QAction::triggered, this,
            [this] { _later([this] { _requestProvider.addNewTab(); }); });
    QAction* exitItem = addItem(file, QStringLiteral("Exit"), QStringLiteral("exit"));
    exitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Sent directly and not through _later, so the visibility check made there does not apply to
    // leaving the program. The code is 0.
    connect(exitItem, &QAction::triggered, this, [this] { Q_EMIT exitRequested(0); });
    file->addSeparator();
    connect(addItem(file, QStringLiteral("Import cURL…"), QStringLiteral("import_curl")),
            &QAction::triggered, this, [this] {
                _later([this] {
                    interchange_actions::openCurlImportDialog(_requestProvider, window());
                });
            });
    connect(
        addItem(file, QStringLiteral("Import Collection…"), QStringLiteral("import_collection")),
        &QAction::triggered, this, [this] {
            _later([this] { interchange_actions::importCollection(_requestProvider, window()); });
        });
    connect(addItem(file, QStringLiteral("Import OpenAPI…"), QStringLiteral("import_openapi")),
            &QAction::triggered, this, [this] {
                _later([this] { interchange_actions::importOpenApi(_requestProvider, window()); });
            });
    connect(
        addItem(file, QStringLiteral("Import Environment…"), QStringLiteral("import_environment")),
        &QAction::triggered, this, [this] {
            _later([this] { interchange_actions::importEnvironment(_requestProvider, window()); });
        });
    connect(addItem(file, QStringLiteral("Import…"), QStringLiteral("import_any")),
            &QAction::triggered, this, [this] {
                _later([this] { interchange_actions::importAny(_requestProvider, window()); });
            });
    connect(
        addItem(file, QStringLiteral("Export Collection…"), QStringLiteral("export_collection")),
        &QAction::triggered, this, [this] {
            _later([this] {
                interchange_actions::exportCollection(_requestProvider, std::nullopt, window());
            });
        });
    file->addSeparator();
    QAction* save = addItem(file, QStringLiteral("Save"), QStringLiteral("save"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this,
            [this] { _later([this] { Q_EMIT saveRequested(); }); });
    QAction* closeTab = addItem(file, QStringLiteral("Close Tab"), QStringLiteral("close_tab"));
    closeTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeTab, &QAction::triggered, this, [this] {
        // The active tab is looked up when the posted work runs, so it is the tab active at that
        // moment that closes, not one remembered from when the menu was built.
        _later([this] { _requestProvider.closeTab(_requestProvider.activeTabId()); });
    });
    QAction* quickOpen = addItem(file, QStringLiteral("Quick Open…"), QStringLiteral("quick_open"));
    quickOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(quickOpen, &QAction::triggered, this,
            [this] { _later([this] { Q_EMIT quickOpenRequested(); }); });
}

void AppMenuBar::_buildEditMenu() {
    QMenu* edit = _addMenu(QStringLiteral("Edit"));
    // They undo and redo the edits of the saved tree; text fields keep their own Ctrl+Z.
    QAction* undo = addItem(edit, QStringLiteral("Undo"), QStringLiteral("undo"));
    QAction* redo = addItem(edit, QStringLiteral("Redo"), QStringLiteral("redo"));
    // Captures the two actions by pointer; they belong to the Edit menu, a child of the bar, and
    // the bar is the context of the connection below.
    const auto follow = [this, undo, redo] {
        undo->setEnabled(_requestProvider.canUndoTree());
        redo->setEnabled(_requestProvider.canRedoTree());
    };
    // The signal tells only of later changes, so the first state has to be read here; otherwise
    // both items would start out enabled even with nothing to undo.
    follow();
    connect(&_requestProvider, &RequestProvider::treeUndoChanged, this, follow);
    connect(undo, &QAction::triggered, this,
            [this] { _later([this] { _requestProvider.undoTree(); }); });
    connect(redo, &QAction::triggered, this,
            [this] { _later([this] { _requestProvider.redoTree(); }); });
    edit->addSeparator();
    connect(addItem(edit, QStringLiteral("Copy as cURL"), QStringLiteral("copy_curl")),
            &QAction::triggered, this, [this] {
                // The tab id is read when the work runs. The environments are passed by address,
                // which holds because the provider must outlive the bar.
                _later([this] {
                    interchange_actions::copyTabAsCurl(
                        _requestProvider, _requestProvider.activeTabId(), window(), &_environments);
                });
            });
    connect(addItem(edit, QStringLiteral("Copy as Code…"), QStringLiteral("copy_code")),
            &QAction::triggered, this, [this] {
                _later([this] {
                    interchange_actions::copyRequestAsCode(_requestProvider,
                                                           _requestProvider.request(), window());
                });
            });
    QAction* findItem = addItem(edit, QStringLiteral("Find in Response"), QStringLiteral("find"));
    // The platform's own Find key, Ctrl+F on Windows. ShortcutsDialog lists the same standard key,
    // so both show the same one.
    findItem->setShortcut(QKeySequence(QKeySequence::Find));
    connect(findItem, &QAction::triggered, this,
            [this] { _later([this] { Q_EMIT findRequested(); }); });
}

void AppMenuBar::_buildSampleMenu() {
    using samples::Endpoint;
    // Pairs the text of an item with the request it opens.
    struct Sample {
        QString label;
        RequestModel request;
    };
    const QString get = QStringLiteral("GET");
    // The requests are built once, while the bar is constructed. Choosing an item later hands on a
    // copy of what was built here.
    const QList<Sample> items = {
        {QStringLiteral("GET: JSONPlaceholder Post #1"),
         samples::request(Endpoint::postsItem, get)},
        {QStringLiteral("POST: JSONPlaceholder Create Post"),
         samples::request(Endpoint::posts, QStringLiteral("POST"), samples::menuPostBody())},
        {QStringLiteral("GET: DummyJSON Product #1"), samples::request(Endpoint::product, get)},
        {QStringLiteral("GET: Cat Fact (") + samples::catFactHost() + u')',
         samples::request(Endpoint::catFact, get)},
        {QStringLiteral("GET: Crypto Prices (CoinGecko)"),
         samples::request(Endpoint::cryptoPrice, get)},
        {QStringLiteral("GET: Weather Forecast (Open-Meteo)"),
         samples::request(Endpoint::weather, get)},
        {QStringLiteral("GET: IP Geolocation (ip-api)"),
         samples::request(Endpoint::ipGeolocation, get)},
    };
    QMenu* menu = _addMenu(QStringLiteral("Sample APIs"));
    for (const Sample& sample : items) {
        // The list is gone when this method returns, so the handler keeps its own copy of the
        // request, and the posted work copies it again. These items get no identifier.
        connect(menu->addAction(sample.label), &QAction::triggered, this,
                [this, request = sample.request] {
                    _later([this, request] { _loadSample(request); });
                });
    }
}

void AppMenuBar::_buildSettingsMenu() {
    // Takes the bar itself because the menu asks it for the marked item while painting.
    auto* settings = new ThemeMenu(QStringLiteral("Settings"), *this);
    addMenu(settings);
    connect(settings, &QMenu::aboutToShow, settings, [settings] { tintHighlight(settings); });

    // A caption: choosing it only closes the list.
    QAction* caption = settings->addAction(QStringLiteral("Theme"));
    // The bold font is set on this one action, so the items below keep the menu's font. The
    // caption has neither an identifier nor a handler.
    QFont captionFont = caption->font();
    captionFont.setBold(true);
    caption->setFont(captionFont);

    // The table lives only during this call, so the handlers below copy the mode by value and do
    // not refer to an entry.
    const struct {
        const char* label;
        const char* identifier;
        ThemeMode mode;
    } themes[] = {{"Light Theme", "theme_light", ThemeMode::light},
                  {"Dark Theme", "theme_dark", ThemeMode::dark},
                  {"System Default", "theme_system", ThemeMode::system}};
    for (const auto& t : themes) {
        QAction* item =
            addItem(settings, QString::fromLatin1(t.label), QString::fromLatin1(t.identifier));
        item->setProperty("themeMode", static_cast<int>(t.mode));
        // Applied at once and not through _later: it opens no dialog that would have to wait for
        // the list to close.
        connect(item, &QAction::triggered, this,
                [this, mode = t.mode] { _themeProvider.setTheme(mode); });
        _themeItems.append(item);
    }

    settings->addSeparator();
    connect(addItem(settings, QStringLiteral("Environments…"), QStringLiteral("environments")),
            &QAction::triggered, this,
            [this] { _later([this] { EnvironmentsDialog::open(_environments, window()); }); });

    // How long a send may run before it ends as an error; the one in force is checked.
    QMenu* timeouts = settings->addMenu(QStringLiteral("Request Timeout"));
    timeouts->setAccessibleName(QStringLiteral("Request Timeout"));
    // An action group is exclusive by default, so choosing one limit unchecks the one before. The
    // submenu owns the group.
    auto* choices = new QActionGroup(timeouts);
    const struct {
        const char* label;
        int seconds;
    } limits[] = {{"None", 0}, {"30 s", 30}, {"1 min", 60}, {"5 min", 300}};
    // The number goes into the identifier, so "1 min" becomes "timeout_60". The handler passes on
    // the plain seconds, with 0 for "None".
    for (const auto& limit : limits) {
        QAction* item = addItem(timeouts, QString::fromLatin1(limit.label),
                                QStringLiteral("timeout_") + QString::number(limit.seconds));
        item->setCheckable(true);
        item->setActionGroup(choices);
        connect(item, &QAction::triggered, this,
                [this, seconds = limit.seconds] { _requestProvider.setRequestTimeout(seconds); });
    }
    // Checks the item whose identifier matches the value: 300 gives "timeout_300", which is "5
    // min". A value outside the table, such as 45, leaves none checked. setChecked does not emit
    // triggered, so marking an item does not set the timeout again.
    const auto markTimeout = [choices](int seconds) {
        for (QAction* item : choices->actions())
            item->setChecked(item->data().toString() ==
                             QStringLiteral("timeout_") + QString::number(seconds));
    };
    markTimeout(_requestProvider.requestTimeout());
    // The submenu is the context: the connection ends with it, and so the lambda is not called
    // after the group, its child, is gone.
    connect(&_requestProvider, &RequestProvider::requestTimeoutChanged, timeouts, markTimeout);

    connect(addItem(settings, QStringLiteral("Connection…"), QStringLiteral("connection")),
            &QAction::triggered, this,
            [this] { _later([this] { ConnectionDialog::open(_requestProvider, window()); }); });
    connect(addItem(settings, QStringLiteral("Certificates…"), QStringLiteral("certificates")),
            &QAction::triggered, this,
            [this] { _later([this] { CertificatesDialog::open(_requestProvider, window()); }); });

    // How long one script may run in the script worker before it is stopped.
    QMenu* scriptLimits = settings->addMenu(QStringLiteral("Script Time Limit"));
    scriptLimits->setAccessibleName(QStringLiteral("Script Time Limit"));
    auto* scriptChoices = new QActionGroup(scriptLimits);
    // The values are milliseconds, unlike the seconds of the request timeout, so "2 min" is
    // 120000.
    const struct {
        const char* label;
        int ms;
    } scriptLimitsList[] = {{"1 s", 1000}, {"5 s", 5000}, {"30 s", 30000}, {"2 min", 120000}};
    for (const auto& limit : scriptLimitsList) {
        QAction* item = addItem(scriptLimits, QString::fromLatin1(limit.label),
                                QStringLiteral("script_limit_") + QString::number(limit.ms));
        item->setCheckable(true);
        item->setActionGroup(scriptChoices);
        connect(item, &QAction::triggered, this,
                [this, ms = limit.ms] { _requestProvider.setScriptTimeLimitMs(ms); });
    }
    // Works as markTimeout does, with its own prefix: 5000 gives "script_limit_5000" and checks "5
    // s". The prefix here must stay the same as the one given to addItem above, or no item would
    // match.
    const auto markScriptLimit = [scriptChoices](int ms) {
        for (QAction* item : scriptChoices->actions())
            item->setChecked(item->data().toString() ==
                             QStringLiteral("script_limit_") + QString::number(ms));
    };
    markScriptLimit(_requestProvider.scriptTimeLimitMs());
    connect(&_requestProvider, &RequestProvider::scriptTimeLimitChanged, scriptLimits,
            markScriptLimit);

    connect(addItem(settings, QStringLiteral("Cookies…"), QStringLiteral("cookies")),
            &QAction::triggered, this, [this] {
                // The jar is asked for when the dialog opens, not when the menu is built.
                _later([this] { CookiesDialog::open(_requestProvider.cookieJar(), window()); });
            });
    connect(addItem(settings, QStringLiteral("Proxy…"), QStringLiteral("proxy")),
            &QAction::triggered, this,
            [this] { _later([this] { ProxyDialog::open(_requestProvider, window()); }); });

    // How much of a response body a send may hold in memory; a larger one is for Send and
    // Save to File.
    QMenu* sizes = settings->addMenu(QStringLiteral("Response Size Limit"));
    sizes->setAccessibleName(QStringLiteral("Response Size Limit"));
    auto* sizeChoices = new QActionGroup(sizes);
    // Sizes are in binary units: 100 << 20 is 104857600 bytes. The cast comes before the shift
    // because 4 << 30 is 4294967296, which does not fit in 32 bits. "No Limit" is passed on as 0.
    const struct {
        const char* label;
        qint64 bytes;
    } sizeLimits[] = {{"100 MB", qint64(100) << 20},
                      {"1 GB", qint64(1) << 30},
                      {"4 GB", qint64(4) << 30},
                      {"No Limit", 0}};
    for (const auto& limit : sizeLimits) {
        QAction* item = addItem(sizes, QString::fromLatin1(limit.label),
                                QStringLiteral("response_limit_") + QString::number(limit.bytes));
        item->setCheckable(true);
        item->setActionGroup(sizeChoices);
        connect(item, &QAction::triggered, this,
                [this, bytes = limit.bytes] { _requestProvider.setResponseLimit(bytes); });
    }
    // Takes qint64 throughout, since the 4 GB value would be cut short in an int and its
    // identifier would then match no item.
    const auto markLimit = [sizeChoices](qint64 bytes) {
        for (QAction* item : sizeChoices->actions())
            item->setChecked(item->data().toString() ==
                             QStringLiteral("response_limit_") + QString::number(bytes));
    };
    markLimit(_requestProvider.responseLimit());
    connect(&_requestProvider, &RequestProvider::responseLimitChanged, sizes, markLimit);
}

void AppMenuBar::_buildHelpMenu() {
    QMenu* help = _addMenu(QStringLiteral("Help"));
    const struct {
        look::Icon icon;
        QString label;
        const char* identifier;
        QString path;
    } pages[] = {
        {look::Icon::globe, QStringLiteral("Visit ") + website::domain(), "website", {}},
        {look::Icon::graduationCap, QStringLiteral("Android Development Tutorials"), "learn",
         QStringLiteral("/learn")},
        {look::Icon::wrench, QStringLiteral("Online Android Developer Tools"), "tools",
         QStringLiteral("/tools")},
    };
    for (const auto& page : pages) {
        QAction* item = addItem(help, page.label, QString::fromLatin1(page.identifier));
        item->setIcon(look::themeIcon(page.icon));
        // Goes through _openLater, unlike the dialogs below, so the page opens even when the bar
        // is hidden by then. The path is copied because the table ends with this method.
        connect(item, &QAction::triggered, this,
                [this, path = page.path] { _openLater(website::address(path)); });
    }
    help->addSeparator();
    QAction* about =
        addItem(help, QStringLiteral("About Brindlewick API Editor"), QStringLiteral("about"));
    about->setIcon(look::themeIcon(look::Icon::info));
    connect(about, &QAction::triggered, this,
            [this] { _later([this] { _showRichAboutDialog(); }); });
    QAction* keys =
        addItem(help, QStringLiteral("Keyboard Shortcuts"), QStringLiteral("shortcuts"));
    keys->setIcon(look::themeIcon(look::Icon::lightning));
    connect(keys, &QAction::triggered, this, [this] {
        _later([this] {
            // show() returns at once and no pointer is kept, so the dialog deletes itself on
            // closing. Until then the window is its parent and would delete it too.
            auto* dialog = new ShortcutsDialog(window());
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
        });
    });
}

// Runs once the list has closed. The bar may be gone or hidden by then: the work is
// dropped with it.
void AppMenuBar::_later(std::function<void()> work) {
    // Two checks work together: with the bar as context the timer's call is dropped when the bar
    // is destroyed, and isVisible() catches a bar that still exists but is hidden, alone or with
    // its window. The work is moved in, so it may own what it captured.
    QTimer::singleShot(0, this, [this, work = std::move(work)] {
        if (!isVisible()) return;
        work();
    });
}

// A page is opened even if the bar has gone meanwhile: nothing of the bar is needed.
void AppMenuBar::_openLater(const QUrl& url) {
    // The application is the context, so the end of the bar does not cancel the call. For that
    // reason the opener and the address are captured as copies and nothing is reached through the
    // bar.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [openUrl = _openUrl, url] { openUrl(url); });
}

void AppMenuBar::_loadSample(const RequestModel& request) {
    _requestProvider.openSample(request);
}

void AppMenuBar::_showRichAboutDialog() {
    // The dialog gets the opener in force now. It frees itself on closing, in the same way as the
    // shortcuts dialog.
    auto* dialog = new AboutDialog(_openUrl, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
