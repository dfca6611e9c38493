#include "services/atomic_file.h"

#include <QSaveFile>

namespace atomic_file {

bool write(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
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
