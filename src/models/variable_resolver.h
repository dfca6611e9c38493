#pragma once

#include "models/request_model.h"
#include "models/variable_scope.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// `{{name}}` references in request text and their replacement by values.
//
// A name is letters, digits, "_", "-" and "."; blanks inside the braces are allowed
// (`{{ name }}` is `{{name}}`). Replacement is one pass over the typed text: a value that
// itself contains `{{x}}` is sent as it is, so no value can loop or expand another. An
// unknown name stays as typed and is reported.
namespace variables {

struct Reference {
    qsizetype start = 0;   // of the opening "{{"
    qsizetype length = 0;  // through the closing "}}"
    QString name;
};

// A fresh value for a dynamic variable ("$guid", "$timestamp", "$isoTimestamp",
// "$randomInt", "$randomUUID" and the common "$random…" ones); nullopt for other names.
// A variable of the same name in scope wins.
[[nodiscard]] std::optional<QString> dynamicValue(const QString& name);

// Every reference in `text`, in order.
[[nodiscard]] QList<Reference> references(QStringView text);

// `text` with every known reference replaced. Unknown names are appended to `*unknown`
// (each once, in order of first appearance) when given. Text without "{{" is returned
// as it is, sharing its data.
[[nodiscard]] QString resolve(const QString& text, const VariableScope& scope,
                              QStringList* unknown = nullptr);

}  // namespace variables

// A request as it goes on the wire, and the names that could not be resolved.
struct ResolvedRequest {
    RequestModel request;
    QStringList unresolved;
};

// Replaces references in the URL, parameter and header names and values, the body and
// every auth field, then puts the path variables' values into the URL's ":name" segments
// (a segment without a value is reported as ":name"). The tab and the history keep the
// template; only the send sees this.
[[nodiscard]] ResolvedRequest resolveRequest(const RequestModel& request,
                                             const VariableScope& scope);
