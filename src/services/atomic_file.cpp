#include "services/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>

#include <unistd.h>
#endif

namespace atomic_file {

bool write(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
#ifdef Q_OS_UNIX
        // Qt words a refusal to replace a file as "Existing file <path> is not writable",
        // the path again and not why; the system says why ("Read-only file system").
        const bool refused =
            ::access(QFile::encodeName(path).constData(), W_OK) != 0 &&
            (errno != ENOENT ||
             ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) != 0);
        if (refused) return fail(QString::fromLocal8Bit(std::strerror(errno)));
#endif
        return fail(file.errorString());
    }
    if (file.write(bytes) != bytes.size()) return fail(file.errorString());
    if (!file.flush() || file.error() != QFileDevice::NoError) return fail(file.errorString());
    // The size the file system holds, not what Qt counted: the two differ when a write
    // was cut short without an error.
    if (file.size() != bytes.size())
        return fail(QStringLiteral("only %1 of %2 bytes were written")
                        .arg(QString::number(file.size()), QString::number(bytes.size())));
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace atomic_file
