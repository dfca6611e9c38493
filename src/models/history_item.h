/*
 * Declares the record of one exchange, which holds its request by value and converts itself to and
 * from JSON.
 */
#pragma once

#include "models/request_model.h"
#include "models/timestamp.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// One recorded exchange. Made whole, never copied with changes.
struct HistoryItem {
    QString id;
    RequestModel request;
    Timestamp timestamp;
    // Absent is written as null, and read back from null or a missing key.
    std::optional<int> responseStatus;

    [[nodiscard]] nlohmann::ordered_json toJson(const SecretSealer& sealer) const;
    static HistoryItem fromJson(const nlohmann::ordered_json& json, const SecretSealer& sealer,
                                const QString& path = {});

    bool operator==(const HistoryItem& other) const = default;
};
