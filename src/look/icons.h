#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

// The program's small icons. Drawn in code on a 24 x 24 grid rather than loaded, so they
// stay sharp at any scale and take any colour.
namespace look {

enum class Icon {
    // The side panel.
    api,
    history,
    bugReport,
    settings,
    search,
    folder,
    arrowDown,
    arrowRight,
    // The editors.
    plus,
    trash,
    close,
    lightning,
    // The menus and the About dialog.
    globe,
    graduationCap,
    wrench,
    info,
    openInNew,
    // A masked field's reveal toggle: shown while masked, struck through while revealed.
    eye,
    eyeOff,
};

// Paints `icon` scaled into `rect` (kept square, centred) in `color`. It paints only the
// icon's own shape, so it may be drawn straight onto a widget or into a delegate's row.
void paintIcon(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color);

// The icon in one colour at `size` logical pixels, sharp on high-density screens too.
[[nodiscard]] QIcon icon(Icon icon, const QColor& color, int size);

// The icon at whatever size it is asked for, in the icon colour of the application palette
// in force when it is drawn (its highlighted-text colour while its item is active), so it
// follows a change of theme by itself. Dimmed when disabled.
[[nodiscard]] QIcon themeIcon(Icon icon);

}  // namespace look
