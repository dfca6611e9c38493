#pragma once

#include "models/assertion.h"
#include "models/response_model.h"
#include "scripting/script_records.h"

#include <QList>

// The "Assertions" table evaluated natively against a response: no script engine. Each
// enabled row gives one test result, named after what it checks ("Status Code equals
// 200") and, when it fails, with a message in Chai's words ("expected 404 to equal 200").
// `expected` texts must already be resolved ({{variables}} replaced).
//
// Pure, and safe on any thread: the caller runs it away from the window's thread, since a
// body may be large and a pattern slow.
namespace assertion_check {

[[nodiscard]] QList<ScriptTestResult> evaluate(const QList<Assertion>& assertions,
                                               const ResponseModel& response);

// "Status Code equals 200", "Header Content-Type contains json", "JSON Body user.id exists".
[[nodiscard]] QString nameOf(const Assertion& assertion);

}  // namespace assertion_check
