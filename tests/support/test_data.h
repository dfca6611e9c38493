#pragma once

#include <QString>

namespace support {

// The absolute path of a file under tests/support (`relative` as "postman/x.json").
// QFINDTESTDATA finds files through the compiler's spelling of the test's own path, which
// a compiler cache that shortens paths (ccache's base_dir) makes relative to where the
// compiler ran; this does not depend on it.
[[nodiscard]] QString testData(const QString& relative);

}  // namespace support
