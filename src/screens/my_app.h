#pragma once

#include "models/window_state.h"
#include "providers/theme_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class HomeScreen;
class QTimer;
class RequestProvider;
class ScreenStack;
class QWidget;

// The application root. Owns the process's two state objects and its one window:
// the ThemeProvider is made at once (and reads the stored theme), the RequestProvider
// only when the main layout is first built, which is what first asks for it. Both live
// until the root is taken down; the window, whose views borrow them, goes first.
//
// It sets what the whole application shares: the title, the en-US locale, the light or
// dark theme in force (again, with a short cross-fade, whenever the ThemeProvider
// notifies), and the first screen, the splash.
class MyApp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MyApp)

public:
    static constexpr char16_t kTitle[] = u"Brindlewick API Editor";
    // The stored shape of the main window (sidebar width, split, place and size).
    static inline const QString kWindowStateKey = QStringLiteral("window_state");

    // The key that seals passwords belongs to `keyDirectory`: in the desktop keyring when
    // `keyPlace` allows and one runs, else in a file there.
    explicit MyApp(const QString& preferencesDirectory = PreferencesStore::defaultDirectory(),
                   const QString& keyDirectory = PasswordProtector::defaultKeyDirectory(),
                   PasswordProtector::KeyPlace keyPlace = PasswordProtector::KeyPlace::file,
                   QObject* parent = nullptr);
    ~MyApp() override;

    [[nodiscard]] ThemeProvider& themeProvider() { return _themeProvider; }
    // Made on the first call, then kept.
    [[nodiscard]] RequestProvider& requestProvider();
    [[nodiscard]] bool hasRequestProvider() const { return _requestProvider != nullptr; }

    // The one window: a navigation stack whose first screen is the splash.
    [[nodiscard]] ScreenStack& window() const { return *_window; }

    // Whether the dark theme is the one in force (the mode resolved against the system).
    [[nodiscard]] bool darkThemeInForce() const { return _dark; }

    // What File → Exit does once every lasting change is on disk: by default the process
    // ends at once with the code, without tearing anything down. Tests record it instead.
    using ExitHandler = std::function<void(int code)>;
    void setExitHandler(ExitHandler exit);

Q_SIGNALS:
    // The splash's first frame is on the screen.
    void splashPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _applyTheme(bool animate);
    void _crossFadeFromSnapshot();
    QWidget* _buildHome();
    void _showLoadWarnings();
    void _restoreWindowState(HomeScreen& home);
    void _storeWindowState();
    void _exit(int code);

    // Before the store: the store's last writes seal passwords while it is torn down.
    PasswordProtector _sealer;
    PreferencesStore _prefs;
    ThemeProvider _themeProvider;
    // The system's own palette, taken before ours replaces it: where the toolkit cannot
    // name the system's colour scheme, this tells light from dark.
    QPalette _platformPalette;
    bool _dark = false;
    std::unique_ptr<RequestProvider> _requestProvider;
    std::unique_ptr<ScreenStack> _window;
    QPointer<QWidget> _crossFade;  // the overlay of a theme change still fading, if any
    QStringList _loadWarnings;
    QStringList _keptCopies;  // where unreadable stored files were copied at start
    // How the user shaped the window, stored half a second after the last change.
    QPointer<HomeScreen> _home;
    QTimer* _windowStateTimer = nullptr;
    WindowState _storedWindowState;
    ExitHandler _exitHandler;
};
