#pragma once

#include "models/request_model.h"
#include "models/response_model.h"
#include "scripting/script_records.h"

// pm.sendRequest through the program's HTTP layer: the request it sends and the answer the
// script gets, the same for every caller that hands a ScriptRunner a send handler.
namespace script_http {

[[nodiscard]] RequestModel request(const ScriptRequest& request);
// A failed exchange (status 0) becomes the answer's error, without the "Error: " prefix.
[[nodiscard]] ScriptHttpAnswer answer(const ResponseModel& response);

}  // namespace script_http
