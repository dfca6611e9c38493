#pragma once

#include "models/sidebar_item.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Saved entries written as a Postman Collection v2.1 file: folders as item groups,
// requests with method, URL (raw, with the parameters merged in as this program sends
// them), headers, raw bodies with their language, Basic auth. What the format has no
// place for travels in a small extension member (collection_extension.h), so that
// reading the file back gives the same requests. The Basic password is written only with
// `includeSecrets`; otherwise as "<password>".
namespace postman_export {

// `settings` are the collection's own (the exported folder's, or the workspace's): its
// scripts, auth and variables as Postman's, its headers in the extension member; each
// folder's the same way.
[[nodiscard]] QByteArray collection(const QString& name, const QList<SidebarItem>& items,
                                    bool includeSecrets, const FolderSettings& settings = {});
// The folder settings hold a secret (auth, or a secret variable with a value).
[[nodiscard]] bool hasSecrets(const FolderSettings& settings);

// Any entry below `items` holds a literal secret. A credential that is one variable
// reference (`{{apiToken}}`) is written as it is and counts as none; a literal one is
// written as its own placeholder ("<password>", "<token>", "<api-key>") unless
// `includeSecrets`.
[[nodiscard]] bool hasSecrets(const QList<SidebarItem>& items);

}  // namespace postman_export
