#pragma once

#include "models/sidebar_item.h"
#include "models/variable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A Postman collection (format v2.1 or v2.0) read into one folder of the saved tree,
// named after the collection, with its folders and requests in order. The collection's and
// each folder's prerequest and test scripts, auth and variables become that folder's
// settings (a request without auth of its own inherits its folders'). What has no place
// (other scripts, multipart bodies, auth types other than Basic, Bearer and API key,
// variables of a request) is named in `notes`, each with where it was. Every entry gets a
// fresh id. The collection's own variables also come back in `variables`, for a runner
// that takes them apart from the tree.
//
// The text is untrusted: any bytes give either a folder or an error, never a crash or a
// hang; nesting deeper than the saved tree allows and texts over kMaxBytes are refused.
struct PostmanImport {
    std::optional<SidebarItem> folder;
    QStringList notes;
    QString error;
    qsizetype requestCount = 0;
    QList<Variable> variables;
};

namespace postman_import {

constexpr qsizetype kMaxBytes = 50 * 1024 * 1024;

[[nodiscard]] PostmanImport parse(const QByteArray& json);

}  // namespace postman_import
