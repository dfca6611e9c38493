#include "models/request_tab.h"

// id, unresolvedVariables and modified come over as they are. A new request or origin does not
// recompute modified here.
RequestTab RequestTab::copyWith(const Changes& c) const {
    RequestTab t = *this;
    if (c.request) t.request = *c.request;
    if (c.response) t.response = c.response;
    // Comes after the assignment of response, so clearing wins when a change carries both.
    if (c.clearResponse) t.response.reset();
    // The test asks whether a value was given, not what it is, so a given false does switch
    // loading off.
    if (c.isLoading) t.isLoading = *c.isLoading;
    if (c.error) t.error = c.error;
    if (c.savedItemId) t.savedItemId = c.savedItemId;
    if (c.origin) t.origin = *c.origin;
    return t;
}

namespace {

bool same(const QString& a, const QString& b) {
    return a.isSharedWith(b) || a == b;
}

// An absent value differs from a present empty string.
bool same(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
}

bool same(const OrderedMap& a, const OrderedMap& b) {
    return a.entries().isSharedWith(b.entries()) || a == b;
}

bool same(const MultipartParts& a, const MultipartParts& b) {
    return a.isSharedWith(b) || a == b;
}

// Two empty bodies need not share a buffer, so they are matched by a test of their own.
bool same(const std::optional<ResponseModel>& a, const std::optional<ResponseModel>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    // A response body is only ever replaced whole: another buffer means another response,
    // and comparing two 100 MB bodies byte by byte would stall the window.
    return a->statusCode == b->statusCode && a->durationMs == b->durationMs &&
           a->sizeBytes == b->sizeBytes &&
           (a->body.isSharedWith(b->body) || (a->body.isEmpty() && b->body.isEmpty()));
}

}  // namespace

TabFields differences(const RequestTab& before, const RequestTab& after) {
    TabFields out;
    const RequestModel& a = before.request;
    const RequestModel& b = after.request;
    if (!same(a.name, b.name)) out |= TabField::name;
    if (!same(a.url, b.url)) out |= TabField::url;
    if (!same(a.method, b.method)) out |= TabField::method;
    if (!same(a.headers, b.headers) || a.disabledHeaders != b.disabledHeaders)
        out |= TabField::headers;
    if (!same(a.params, b.params) || a.disabledParams != b.disabledParams) out |= TabField::params;
    if (!same(a.body, b.body)) out |= TabField::body;
    if (!same(a.bodyContentType, b.bodyContentType)) out |= TabField::bodyContentType;
    if (!same(a.authType, b.authType)) out |= TabField::authType;
    if (!same(a.authUsername, b.authUsername)) out |= TabField::authUsername;
    if (!same(a.authPassword, b.authPassword)) out |= TabField::authPassword;
    if (!same(a.preRequestScript, b.preRequestScript) || !same(a.testScript, b.testScript) ||
        a.assertions != b.assertions) {
        out |= TabField::scripts;
    }
    if (!same(a.authToken, b.authToken)) out |= TabField::authToken;
    if (!same(a.apiKeyName, b.apiKeyName) || !same(a.apiKeyValue, b.apiKeyValue) ||
        !same(a.apiKeyIn, b.apiKeyIn))
        out |= TabField::apiKey;
    if (!(a.options == b.options)) out |= TabField::options;
    if (!(a.authDetails == b.authDetails) || !(a.oauth2 == b.oauth2)) out |= TabField::authDetails;
    if (!same(a.bodyKind, b.bodyKind) || !same(a.formFields, b.formFields) ||
        a.disabledFormFields != b.disabledFormFields || !same(a.multipartParts, b.multipartParts) ||
        !same(a.bodyFile, b.bodyFile) || !same(a.graphqlQuery, b.graphqlQuery) ||
        !same(a.graphqlVariables, b.graphqlVariables) ||
        !same(a.graphqlOperationName, b.graphqlOperationName))
        out |= TabField::bodyParts;
    if (!same(a.pathVariables, b.pathVariables)) out |= TabField::pathVariables;
    if (!same(before.savedItemId, after.savedItemId)) out |= TabField::savedItem;
    if (before.isLoading != after.isLoading) out |= TabField::loading;
    if (!same(before.response, after.response)) out |= TabField::response;
    if (!same(before.error, after.error)) out |= TabField::error;
    if (before.unresolvedVariables != after.unresolvedVariables) out |= TabField::response;
    if (before.modified != after.modified) out |= TabField::modified;
    if (before.scriptReport != after.scriptReport) out |= TabField::scriptResults;
    return out;
}

// request and origin start out equal, so the default modified = false holds for the new tab.
RequestTab openedTab(const QString& id, const RequestModel& request,
                     std::optional<QString> savedItemId) {
    return RequestTab{
        .id = id, .request = request, .savedItemId = std::move(savedItemId), .origin = request};
}
