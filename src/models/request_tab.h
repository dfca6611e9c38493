#pragma once

#include "models/request_model.h"
#include "models/response_model.h"

#include <QString>

#include <optional>

// One open editor tab: its request, the latest outcome and the exchange state.
struct RequestTab {
    QString id;
    RequestModel request;
    std::optional<ResponseModel> response;
    bool isLoading = false;
    std::optional<QString> error;
    std::optional<QString> savedItemId;

    // Absent keeps the old value; clearResponse drops the response whatever is given.
    // copyWith cannot drop error or savedItemId: a tab without them is made anew with
    // the same id.
    struct Changes {
        std::optional<RequestModel> request;
        std::optional<ResponseModel> response;
        std::optional<bool> isLoading;
        std::optional<QString> error;
        std::optional<QString> savedItemId;
        bool clearResponse = false;
    };
    [[nodiscard]] RequestTab copyWith(const Changes& changes) const;

    bool operator==(const RequestTab& other) const = default;
};
