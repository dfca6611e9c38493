#include "models/request_tab.h"

RequestTab RequestTab::copyWith(const Changes& c) const {
    RequestTab t = *this;
    if (c.request) t.request = *c.request;
    if (c.response) t.response = c.response;
    if (c.clearResponse) t.response.reset();
    if (c.isLoading) t.isLoading = *c.isLoading;
    if (c.error) t.error = c.error;
    if (c.savedItemId) t.savedItemId = c.savedItemId;
    return t;
}
