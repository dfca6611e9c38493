#include "screens/my_app.h"

#include "look/theme.h"
#include "providers/request_provider.h"
#include "screens/home_screen.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"
#include "screens/window_configuration.h"
#include "widgets/shell/app_menu_bar.h"
#include "widgets/shell/program_style.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include <cstdlib>

namespace {

// The window as it looked before a theme change, laid over it and faded out, so the new
// theme comes in smoothly instead of at once.
class CrossFade final : public QWidget {
public:
    CrossFade(const QPixmap& snapshot, QWidget* window) : QWidget(window), _snapshot(snapshot) {
        setObjectName(QStringLiteral("themeCrossFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        auto* fade = new QVariantAnimation(this);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(theme::kChangeDurationMs);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            _opacity = value.toDouble();
            update();
        });
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        raise();
        show();
        fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(_opacity);
        p.drawPixmap(0, 0, _snapshot);
    }

private:
    QPixmap _snapshot;
    double _opacity = 1.0;
};

}  // namespace

MyApp::MyApp(const QString& preferencesDirectory, const QString& keyDirectory,
             PasswordProtector::KeyPlace keyPlace, QObject* parent)
    : QObject(parent),
      _sealer(keyDirectory, keyPlace),
      _prefs(preferencesDirectory),
      _themeProvider(_prefs),
      _platformPalette(QGuiApplication::palette()),
      _window(std::make_unique<ScreenStack>()) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // The toolkit's current default look for components, for both themes.
    QApplication::setStyle(new ProgramStyle());
    _applyTheme(false);
    connect(&_themeProvider, &ThemeProvider::changed, this, [this] { _applyTheme(true); });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] {
        if (_themeProvider.themeMode() == ThemeMode::system) _applyTheme(true);
    });
#endif

    _window->setWindowTitle(QStringView(kTitle).toString());
    auto* splash = new SplashScreen(*_window, [this] { return _buildHome(); });
    connect(splash, &SplashScreen::firstFramePainted, this, &MyApp::splashPainted);
    _window->setFirstScreen(splash);
    connect(_window.get(), &ScreenStack::replaced, this, [this] {
        // Once the main window is up, not while it is still fading in.
        QTimer::singleShot(0, this, &MyApp::_showLoadWarnings);
    });
}

// The window and its views go before the state objects they borrow.
MyApp::~MyApp() {
    _window.reset();
}

RequestProvider& MyApp::requestProvider() {
    if (!_requestProvider) {
        _requestProvider = std::make_unique<RequestProvider>(_prefs, _sealer);
        // An OAuth 2.0 sign-in happens in the user's own browser.
        _requestProvider->setBrowserOpener([](const QString& url) {
            return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
        });
    }
    return *_requestProvider;
}

void MyApp::setExitHandler(ExitHandler exit) {
    _exitHandler = std::move(exit);
}

void MyApp::_exit(int code) {
    // Every lasting change is already on its way to disk (a window change still waiting
    // for its timer is sent now); let it land, then end.
    if (_windowStateTimer && _windowStateTimer->isActive()) _storeWindowState();
    requestProvider().waitForStores();
    _prefs.waitForWrites();
    if (_exitHandler) {
        _exitHandler(code);
        return;
    }
    std::_Exit(code);
}

QWidget* MyApp::_buildHome() {
    auto* home = new HomeScreen(requestProvider(), _themeProvider);
    connect(home->menuBar(), &AppMenuBar::exitRequested, this, &MyApp::_exit);
    _loadWarnings = requestProvider().takeLoadWarnings();
    _keptCopies = requestProvider().keptCopies();
    _restoreWindowState(*home);
    return home;
}

// Runs at the hand-over, once the window is in its main configuration: the first start
// (nothing stored) keeps that configuration as it is.
void MyApp::_restoreWindowState(HomeScreen& home) {
    const std::optional<QByteArray> text = _prefs.readText(kWindowStateKey);
    const WindowState state = text ? WindowState::fromJson(*text) : WindowState();
    home.restoreLayout(state.sidebarWidth, state.editorShare);
    if (state.geometry) {
        // A place off every screen (a monitor unplugged since) leaves the window centred.
        bool onScreen = false;
        for (const QScreen* screen : QGuiApplication::screens())
            onScreen = onScreen || screen->availableGeometry().intersects(*state.geometry);
        if (onScreen)
            _window->setGeometry(*state.geometry);
        else
            _window->resize(state.geometry->size());
        if (!onScreen) window_configuration::centre(*_window);
    }
    if (state.maximized) _window->setWindowState(_window->windowState() | Qt::WindowMaximized);
    _storedWindowState = state;

    _windowStateTimer = new QTimer(this);
    _windowStateTimer->setObjectName(QStringLiteral("windowStateTimer"));
    _windowStateTimer->setSingleShot(true);
    _windowStateTimer->setInterval(500);
    connect(_windowStateTimer, &QTimer::timeout, this, &MyApp::_storeWindowState);
    connect(&home, &HomeScreen::layoutChanged, _windowStateTimer, qOverload<>(&QTimer::start));
    _home = &home;
    _window->installEventFilter(this);
    // A change still waiting for its timer is not lost at exit.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (_windowStateTimer->isActive()) _storeWindowState();
    });
}

bool MyApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window.get() && _windowStateTimer &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::WindowStateChange))
        _windowStateTimer->start();
    return QObject::eventFilter(watched, event);
}

void MyApp::_storeWindowState() {
    if (!_home) return;
    WindowState state;
    state.sidebarWidth = _home->sidebarWidth();
    state.editorShare = _home->editorShare();
    state.maximized = _window->isMaximized();
    state.geometry = _window->isMaximized() ? _window->normalGeometry() : _window->geometry();
    if (state == _storedWindowState) return;
    _storedWindowState = state;
    _prefs.writeText(kWindowStateKey, [state] { return state.toJson(); });
}

void MyApp::_showLoadWarnings() {
    if (_loadWarnings.isEmpty()) return;
    const QStringList warnings = std::exchange(_loadWarnings, {});
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringView(kTitle).toString(),
                        warnings.join(QStringLiteral("\n\n")), QMessageBox::Ok, _window.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (!_keptCopies.isEmpty()) {
        // The copies are the user's data: one click shows where they are.
        QPushButton* show = box->addButton(QStringLiteral("Show Folder"), QMessageBox::ActionRole);
        show->setObjectName(QStringLiteral("showKeptCopiesFolder"));
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(_keptCopies.first()).absolutePath());
        connect(show, &QPushButton::clicked, box, [folder] { QDesktopServices::openUrl(folder); });
    }
    box->open();
}

void MyApp::_applyTheme(bool animate) {
    _dark = theme::resolvesToDark(_themeProvider.themeMode(), _platformPalette);
    if (animate) _crossFadeFromSnapshot();
    QApplication::setPalette(theme::palette(_dark));
    qApp->setStyleSheet(theme::styleSheet(_dark));
}

void MyApp::_crossFadeFromSnapshot() {
    if (!_window->isVisible()) return;
    // An earlier fade still running is part of what the user sees: keep it in the
    // snapshot, then let the new overlay take its place.
    const QPixmap snapshot = _window->grab();
    if (_crossFade) _crossFade->deleteLater();
    _crossFade = new CrossFade(snapshot, _window.get());
}
