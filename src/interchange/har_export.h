#pragma once

#include "models/history_item.h"

#include <QByteArray>
#include <QList>

// The history as a HAR 1.2 log, newest first as the history holds it: each entry's
// request as this program sent it (URL, headers and body as built for the wire) and its
// status. History keeps neither response headers, bodies nor timings, so responses carry
// the status only, sizes unknown (-1), timings zero. A Basic authorization header is
// written only with `includeSecrets`; otherwise as "Basic <password>".
namespace har_export {

[[nodiscard]] QByteArray log(const QList<HistoryItem>& history, bool includeSecrets);

[[nodiscard]] bool hasSecrets(const QList<HistoryItem>& history);

}  // namespace har_export
