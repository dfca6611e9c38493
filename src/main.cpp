#include "look/fonts.h"
#include "look/logo.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"
#include "screens/window_configuration.h"
#include "services/curl_library.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <utility>

// The command line is not read; Qt sees it only for its own platform options.
int main(int argc, char* argv[]) {
    const look::FontConfigurationReader fonts;
    QApplication application(argc, argv);
    // The desktop matches the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(BRINDLEWICK_APP_ID));
    // The root builds its first screen, the splash, whose clock starts now; the window is
    // then put in the splash configuration and shown. The order of the two is free: the
    // first frame is ready either way before the window appears.
    MyApp app(PreferencesStore::defaultDirectory(), PasswordProtector::defaultKeyDirectory(),
              PasswordProtector::KeyPlace::keyringOrFile);
    window_configuration::applySplash(app.window());
    // Both would compete with the first frame: opening libcurl maps and relocates some
    // thirty libraries (on a thread of its own, while the splash shows), and the icon is
    // decoded. They start once that frame is out, or at the hand-over for a splash that
    // was never drawn (a window opened minimised). A send before then opens libcurl itself.
    const auto started = std::make_shared<bool>(false);
    const auto afterFirstFrame = [started] {
        if (std::exchange(*started, true)) return;
        CurlLibrary::preload();
        QApplication::setWindowIcon(look::windowIcon());
    };
    QObject::connect(&app, &MyApp::splashPainted, &app, afterFirstFrame);
    QTimer::singleShot(SplashScreen::kHandOverMs, &app, afterFirstFrame);
    return QApplication::exec();
}
