#pragma once

#include <QString>

// The preferences keys the workspace is stored under, apart from the store itself so that
// whoever names a key need not see how it is encoded.
namespace workspace_keys {

inline const QString kSaved = QStringLiteral("saved_requests");
inline const QString kHistory = QStringLiteral("request_history");
inline const QString kOpenTabs = QStringLiteral("open_tabs");

}  // namespace workspace_keys
