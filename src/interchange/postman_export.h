#pragma once

#include "models/sidebar_item.h"
#include "models/variable.h"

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

// `variables` are written as the collection's own ("variable"), a secret one's value as
// kSecretVariablePlaceholder unless `includeSecrets`. A credential that is one variable
// reference (`{{apiToken}}`) is written as it is; a literal one as its own placeholder
// ("<password>", "<token>", "<api-key>") unless `includeSecrets`.
[[nodiscard]] QByteArray collection(const QString& name, const QList<SidebarItem>& items,
                                    bool includeSecrets, const QList<Variable>& variables = {});

// Any request below `items` holds a literal secret, or a secret variable has a value.
[[nodiscard]] bool hasSecrets(const QList<SidebarItem>& items,
                              const QList<Variable>& variables = {});

inline constexpr char kSecretVariablePlaceholder[] = "<secret>";

}  // namespace postman_export
