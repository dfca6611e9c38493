#pragma once

#include <QString>

// Small file systems of a test's own, seen by no other process: the test enters a mount
// namespace of its own (as root, or as a user allowed to make user namespaces) and mounts
// tmpfs file systems in it, which vanish with the process. For full and read-only disks.
//
// Each function returns an empty string on success, else why it could not be done, for a
// QSKIP message: a kernel or container may refuse namespaces or mounts.
namespace private_mounts {

// Must run before the process starts a second thread (first thing in main).
QString enter();
// A tmpfs of `bytes` at `directory` (which must exist).
QString mountTmpfs(const QString& directory, qint64 bytes);
QString remount(const QString& directory, bool readOnly);
QString unmount(const QString& directory);
// Fills the file system holding `directory` to the last byte with a file `name` in it.
QString fill(const QString& directory, const QString& name = QStringLiteral("filler"));

}  // namespace private_mounts
