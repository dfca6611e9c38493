#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

// The program's logo, the image asset ":/logo.png" linked into the `look` library. Square
// and opaque; every place that shows it rounds its corners to taste.
namespace look {

// The asset's own size in pixels, read from its header without decoding it.
[[nodiscard]] QSize logoSize();

// The logo decoded straight to `pixels` (device pixels), so that nothing larger is held
// and nothing is scaled again each time it is drawn. Null if the asset cannot be read.
[[nodiscard]] QImage logo(const QSize& pixels);

// The logo at `size` logical pixels for a screen of `ratio` device pixels per logical
// one, its corners rounded to `radius`, transparent outside them.
[[nodiscard]] QPixmap roundedLogo(int size, qreal radius, qreal ratio);

// The icon for windows' title bars and task switchers, from the small copy.
[[nodiscard]] QIcon windowIcon();

}  // namespace look
