/*
 * Guesses a content type from the file's name alone, without opening the file, so it need not
 * exist.
 */
#include "models/request_body.h"

#include <QMimeDatabase>

namespace request_body {

QString guessedContentType(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QStringLiteral("application/octet-stream") : type.name();
}

}  // namespace request_body
