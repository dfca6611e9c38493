#pragma once

#include "models/sidebar_item.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A Postman collection (format v2.1 or v2.0) read into one folder of the saved tree,
// named after the collection, with its folders and requests in order. What a request
// cannot hold (scripts, multipart bodies, auth types other than Basic and Bearer,
// variables) is named in `notes`, each with where it was. Every entry gets a fresh id.
//
// The text is untrusted: any bytes give either a folder or an error, never a crash or a
// hang; nesting deeper than the saved tree allows and texts over kMaxBytes are refused.
struct PostmanImport {
    std::optional<SidebarItem> folder;
    QStringList notes;
    QString error;
    qsizetype requestCount = 0;
};

namespace postman_import {

constexpr qsizetype kMaxBytes = 50 * 1024 * 1024;

[[nodiscard]] PostmanImport parse(const QByteArray& json);

}  // namespace postman_import
