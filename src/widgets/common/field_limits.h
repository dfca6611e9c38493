#pragma once

#include <limits>

// Single-line fields take text of any length. Qt's default limit of 32,767 characters
// cut pasted URLs, header values and names without a word, and a stored request longer
// than that was written back cut the next time its tab was saved. Set before any text.
inline constexpr int kNoLengthLimit = std::numeric_limits<int>::max();
