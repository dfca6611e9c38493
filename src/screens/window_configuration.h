#pragma once

#include <QSize>

class QWidget;

// The two configurations of the program's one window, each a fixed sequence of requests
// to the window system applied in order. The window holds no state of its own for them.
namespace window_configuration {

inline constexpr QSize kSplashSize{600, 400};
inline constexpr QSize kMainSize{1280, 800};

// Borderless, 600 x 400, centred, transparent background, in the task bar; a window that
// was full screen, maximised or minimised is made normal first. Shows the window and
// gives it the focus last. Resizability is left as it is.
void applySplash(QWidget& window);

// Resizable, 1280 x 800, centred again, normal title bar. A window that was shown stays
// shown, in place: its decoration changes without the window being made anew.
void applyMain(QWidget& window);

// Places the window's frame in the middle of the available area of its screen.
void centre(QWidget& window);

}  // namespace window_configuration
