/*
 * Scores a pattern in a single greedy pass that takes the earliest place for each letter and does
 * not go back for a better one.
 */
#include "text/fuzzy_match.h"

#include <QChar>

#include <algorithm>

namespace fuzzy {

// For "gr" in "get-row" both letters start a word and earn 1 + 3 each, so the result is 8 * 100000
// - 0 - 7 = 799993.
std::optional<int> score(QStringView pattern, QStringView text) {
    int total = 0;
    qsizetype at = 0;
    qsizetype previous = -2;
    qsizetype first = -1;
    bool any = false;
    for (const QChar wanted : pattern) {
        if (wanted.isSpace()) continue;
        const QChar folded = wanted.toCaseFolded();
        while (at < text.size() && text.at(at).toCaseFolded() != folded) ++at;
        if (at == text.size()) return std::nullopt;
        any = true;
        if (first < 0) first = at;
        total += 1;
        if (at == previous + 1) total += 5;
        if (at == 0 || !text.at(at - 1).isLetterOrNumber()) total += 3;
        previous = at;
        ++at;
    }
    if (!any) return 0;
    // Small against the bonuses: they order the matches, these only break ties.
    return std::min(total, 20000) * 100000 - int(std::min<qsizetype>(first, 99)) * 1000 -
           int(std::min<qsizetype>(text.size(), 999));
}

}  // namespace fuzzy
