#include "screens/window_configuration.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace window_configuration {

namespace {
void setTitleBarHidden(QWidget& window, bool hidden) {
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    if (hidden) flags |= Qt::FramelessWindowHint;
    if (window.windowFlags() == flags) return;
    if (QWindow* native = window.windowHandle()) {
        // The window exists already: change its decoration in place. Setting the widget's
        // flags the ordinary way would destroy and remake the native window, which blinks
        // off the screen and loses the splash's surface in the middle of the hand-over.
        window.overrideWindowFlags(flags);
        native->setFlags(flags);
    } else {
        window.setWindowFlags(flags);
    }
}
}  // namespace

void centre(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void applySplash(QWidget& window) {
    // Nothing is waited for here: the native window is made when it is first shown, which
    // comes last, so every setting below is already in place by then.
    setTitleBarHidden(window, true);
    if (window.isFullScreen()) window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
    if (window.isMaximized()) window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.resize(kSplashSize);
    centre(window);
    // Set before the native window exists, so it gets a surface with an alpha channel.
    window.setAttribute(Qt::WA_TranslucentBackground, true);
    // A plain top-level window is listed in the task bar; only tool and splash windows
    // are left out, and this one is neither.
    window.show();
    window.raise();
    window.activateWindow();
}

void applyMain(QWidget& window) {
    window.setMinimumSize(0, 0);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window.resize(kMainSize);
    centre(window);
    setTitleBarHidden(window, false);
    if (window.isVisible()) window.activateWindow();
}

}  // namespace window_configuration
