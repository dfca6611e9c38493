/*
 * Moves a request's authorization from one request to another as a block, so a type change never
 * leaves the credentials of the old type behind. Locked secrets travel with their clear
 * counterparts.
 */
#include "models/request_auth.h"

namespace request_auth {

// Secrets locked for the URL and the proxy stay those of `request`, since they belong to its
// addresses.
RequestModel withAuthOf(const RequestModel& request, const RequestModel& source) {
    RequestModel r = request;
    r.authType = source.authType;
    r.authUsername = source.authUsername;
    r.authPassword = source.authPassword;
    r.lockedPassword = source.lockedPassword;
    r.authToken = source.authToken;
    r.lockedToken = source.lockedToken;
    r.apiKeyName = source.apiKeyName;
    r.apiKeyValue = source.apiKeyValue;
    r.lockedApiKeyValue = source.lockedApiKeyValue;
    r.apiKeyIn = source.apiKeyIn;
    r.authDetails = source.authDetails;
    r.oauth2 = source.oauth2;
    return r;
}

RequestModel authOnly(const RequestModel& request) {
    return withAuthOf(RequestModel{}, request);
}

}  // namespace request_auth
