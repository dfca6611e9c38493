#pragma once

#include <QByteArray>
#include <QString>

// Replacing a file whole: the bytes go to a temporary file beside it, which is renamed
// over it only once every byte is known to be on disk. A write that fails (a full disk,
// a folder that cannot be written) leaves the old file exactly as it was.
//
// QSaveFile alone is not enough: Qt 6.4 buffers a small write and, in commit(), ignores
// a failure of the final flush, so a full disk replaced a file of up to 16 KB by an empty
// one and reported success. Here the write is unbuffered, and the flush, the error state
// and the size on disk are checked before the rename.
namespace atomic_file {

// False with `*error` (when given) saying why, in the system's words.
[[nodiscard]] bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace atomic_file
