#include "look/logo.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/window_configuration.h"
#include "services/curl_library.h"

#include <QApplication>

// The command line is not read; Qt sees it only for its own platform options.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The desktop matches the window to its menu entry by this name; the icon is decoded
    // only when the window is mapped, from the smallest picture that serves a title bar.
    QGuiApplication::setDesktopFileName(QStringLiteral(BRINDLEWICK_APP_ID));
    QApplication::setWindowIcon(look::windowIcon());
    // The root builds its first screen, the splash, whose clock starts now; the window is
    // then put in the splash configuration and shown. The order of the two is free: the
    // first frame is ready either way before the window appears.
    MyApp app(PreferencesStore::defaultDirectory(), PasswordProtector::defaultKeyDirectory(),
              PasswordProtector::KeyPlace::keyringOrFile);
    window_configuration::applySplash(app.window());
    CurlLibrary::preload();  // on a thread of its own, while the splash shows
    return QApplication::exec();
}
