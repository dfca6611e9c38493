#pragma once

#include "models/history_item.h"
#include "models/response_model.h"
#include "models/variable_scope.h"

#include <QByteArray>
#include <QList>

#include <functional>

// The history as a HAR 1.2 log, newest first as the history holds it: each entry's
// request as this program sends it (URL, headers and body as built for the wire, with
// the variables of `variables` resolved when given, secret ones only with
// `includeSecrets`). Where `responseOf` finds the exchange's response still in memory (a
// tab shows it), the entry carries its real timings, response headers, cookies and
// content; the history itself keeps only the status, so the others carry that alone (the
// log's comment says so). A credential is written only with `includeSecrets`; otherwise
// as its placeholder.
namespace har_export {

using ResponseLookup = std::function<const ResponseModel*(const QString& historyId)>;

[[nodiscard]] QByteArray log(const QList<HistoryItem>& history, bool includeSecrets,
                             const ResponseLookup& responseOf = {},
                             const VariableScope* variables = nullptr);

[[nodiscard]] bool hasSecrets(const QList<HistoryItem>& history,
                              const VariableScope* variables = nullptr);

}  // namespace har_export
