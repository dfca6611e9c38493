#pragma once

#include <QStringView>

#include <optional>

namespace fuzzy {

// How well `pattern` matches `text` as a subsequence, ignoring case and the spaces of the
// pattern; nullopt when it is not one. Higher is better: letters that follow each other in
// the text, letters at the start of a word and an early first letter count for more, and
// of two equal matches the shorter text wins. An empty pattern matches everything with 0.
[[nodiscard]] std::optional<int> score(QStringView pattern, QStringView text);

}  // namespace fuzzy
