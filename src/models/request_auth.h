#pragma once

#include "models/request_model.h"

#include <QString>

// What a request's authorization is made of, as one unit: the inheritance of a folder's
// auth copies exactly these fields, so a new auth type adds its fields here too.
namespace request_auth {

// The auth type of a request or folder that takes the nearest folder's auth (then the
// workspace's); listed after the other types.
inline const QString kInherit = QStringLiteral("Inherit from Parent");

// `request` with every auth field (type, credentials, locked secrets) taken from `source`.
[[nodiscard]] RequestModel withAuthOf(const RequestModel& request, const RequestModel& source);

// Only the auth fields of `request`, everything else at its default.
[[nodiscard]] RequestModel authOnly(const RequestModel& request);

}  // namespace request_auth
