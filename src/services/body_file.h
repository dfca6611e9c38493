#pragma once

#include "models/response_details.h"

#include <QByteArray>
#include <QString>

// Saving a response body to a file: the name to propose and the atomic write.
namespace body_file {

// The file name a server suggests (Content-Disposition's filename* or filename), else the
// last segment of the final URL's path, else "response" with an extension for the type.
// Always a bare, safe name (see safeName).
[[nodiscard]] QString proposedName(const ResponseDetails& details);

// `name` reduced to something that stays inside the folder it is saved in: no path
// separators (only what follows the last one is kept), no leading dots (so no ".." and no
// hidden file), no control characters; empty when nothing is left.
[[nodiscard]] QString safeName(const QString& name);

// Writes `bytes` to `path` atomically (a temporary file beside it, renamed over it once
// complete): a failed write leaves any old file as it was. False with `*error` saying why.
[[nodiscard]] bool write(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace body_file
