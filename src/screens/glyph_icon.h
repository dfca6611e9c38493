#pragma once

#include <QColor>
#include <QIcon>

#include <optional>

// Small line icons drawn in code, so they stay sharp at any size and take the colour of
// the theme in force when they are drawn.
enum class Glyph { globe, graduationCap, wrench, info, openInNew };

// Without a colour the icon is drawn in the theme's icon colour (the highlighted text
// colour when its item is active), read at every draw.
[[nodiscard]] QIcon glyphIcon(Glyph glyph, std::optional<QColor> color = std::nullopt);
