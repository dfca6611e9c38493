#pragma once

#include <QFont>
#include <QPixmap>

// The image asset and the brand font, from the resources linked into the `ui` library.
namespace app_assets {

// ":/logo.png", the program's square logo.
[[nodiscard]] QPixmap logo();

// "Inter" at a pixel size and weight; the default sans family stands in where the font is
// not installed.
[[nodiscard]] QFont interFont(int pixelSize, QFont::Weight weight = QFont::Normal);

}  // namespace app_assets
