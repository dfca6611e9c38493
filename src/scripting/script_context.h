#pragma once

#include "models/request_model.h"
#include "models/response_model.h"
#include "scripting/script_records.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

// What a script sees, built from the program's records, and what its changes make of them.
namespace script_context {

// The values of each scope as scripts read them (pm.globals, pm.environment, …).
struct Variables {
    QHash<QString, QString> globals;
    QHash<QString, QString> environment;
    QHash<QString, QString> collection;
    QHash<QString, QString> local;
    QHash<QString, QString> data;
};

struct Info {
    QString requestName;
    QString requestId;
    int iteration = 0;
    int iterationCount = 1;
};

// The request as pm.request shows it: the URL with the query parameters merged in,
// references ({{name}}) as typed.
[[nodiscard]] ScriptRequest scriptRequest(const RequestModel& request);

[[nodiscard]] QJsonObject make(const RequestModel& request, const ResponseModel* response,
                               const Variables& variables, const Info& info);

// `request` with what a script changed in pm.request (`before` is what it was shown).
// Only the parts that changed are taken; a changed URL brings its own query.
[[nodiscard]] RequestModel applyRequest(const RequestModel& request, const ScriptRequest& before,
                                        const ScriptRequest& after);

// `values` with the changes applied.
void apply(QHash<QString, QString>& values, const ScriptVariableChanges& changes);

}  // namespace script_context
