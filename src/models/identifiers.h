#pragma once

#include <QString>

namespace identifiers {
// The decimal milliseconds since the Unix epoch. Never hands out the same value twice in
// one process: when the clock has not moved past the last one, the last one plus one is
// used, so two things made in the same millisecond still get distinct ids.
QString newId();
}  // namespace identifiers
