#pragma once

#include "models/sidebar_item.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A HAR 1.2 log (a browser's "Save all as HAR") read into one folder named `name`: each
// entry a request in the order of the log, named by its method and path, with its URL as
// sent, its headers without HTTP/2 pseudo-headers, hop-by-hop headers and those the
// program writes itself (Host, Content-Length), and `postData` as the matching body kind
// (form fields, multipart parts, or text with its type). With `skipAssets`, entries for
// images, style sheets, scripts and fonts are left out (counted in `notes`).
//
// The text is untrusted: any bytes give a folder or an error, never a crash or a hang;
// texts over kMaxBytes are refused.
struct HarImport {
    std::optional<SidebarItem> folder;
    QStringList notes;
    QString error;
    qsizetype requestCount = 0;
};

namespace har_import {

constexpr qsizetype kMaxBytes = 50 * 1024 * 1024;

[[nodiscard]] HarImport parse(const QByteArray& text, const QString& name, bool skipAssets);
[[nodiscard]] HarImport fromTree(const nlohmann::ordered_json& tree, const QString& name,
                                 bool skipAssets);
[[nodiscard]] bool isHar(const nlohmann::ordered_json& tree);

}  // namespace har_import
