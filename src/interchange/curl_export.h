#pragma once

#include "models/request_model.h"

#include <QString>

// A request as a POSIX shell command line that, run with the real curl, puts the same
// method, target, headers and body bytes on the wire as this program does: it is built
// from what the program would send (URL completed, parameters merged, Basic and
// content-type headers as they go out), not from the fields as typed. It carries the
// program's User-Agent (unless the request sets its own) and --compressed, so the only
// header curl adds of its own is "Accept: */*".
//
// Every value is single-quoted, so quotes, "$", backticks, newlines and UTF-8 pass
// through the shell untouched. A body too large for one argument, or holding a NUL, is
// piped in through printf instead. The Basic password, the Bearer token and the API key's
// value are written only with `includeSecrets`; otherwise "<password>", "<token>" and
// "<api-key>" stand in their places.
namespace curl_export {

// The request holds something that is written only with includeSecrets.
[[nodiscard]] bool hasSecrets(const RequestModel& request);

[[nodiscard]] QString command(const RequestModel& request, bool includeSecrets);

// `text` quoted for a POSIX shell.
[[nodiscard]] QString quoted(const QString& text);

inline const QString kPasswordPlaceholder = QStringLiteral("<password>");
inline const QString kTokenPlaceholder = QStringLiteral("<token>");
inline const QString kApiKeyPlaceholder = QStringLiteral("<api-key>");

}  // namespace curl_export
