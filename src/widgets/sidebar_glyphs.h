#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

// The small vector icons of the side panel. Drawn rather than loaded, so they stay sharp
// at any scale and take any colour; each is designed on a 24 x 24 grid.
namespace sidebar_glyphs {

enum class Glyph {
    api,
    history,
    bugReport,
    settings,
    add,
    deleteOutline,
    search,
    folder,
    arrowDown,
    arrowRight,
};

// Paints `glyph` scaled into `rect` (kept square, centred) in `color`.
void paint(QPainter& painter, Glyph glyph, const QRectF& rect, const QColor& color);

// The glyph as an icon of `size` logical pixels, sharp on high-density screens too.
[[nodiscard]] QIcon icon(Glyph glyph, const QColor& color, int size);

}  // namespace sidebar_glyphs
