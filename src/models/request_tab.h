#pragma once

#include "models/request_model.h"
#include "models/response_model.h"
#include "scripting/script_records.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <optional>

// The parts of a tab that can change: each field of its request, its link to a saved
// entry, and the three parts of its exchange state. Change signals carry a set of these,
// so a view redraws only what it shows.
enum class TabField : quint32 {
    name = 1u << 0,
    url = 1u << 1,
    method = 1u << 2,
    headers = 1u << 3,
    params = 1u << 4,
    body = 1u << 5,
    bodyContentType = 1u << 6,
    authType = 1u << 7,
    authUsername = 1u << 8,
    authPassword = 1u << 9,
    savedItem = 1u << 10,
    loading = 1u << 11,
    response = 1u << 12,
    error = 1u << 13,
    authToken = 1u << 14,
    apiKey = 1u << 15,         // its name, value or place
    options = 1u << 16,        // redirects, HTTP version, TLS verification, connection
    authDetails = 1u << 19,    // the NTLM domain, the AWS region and service, OAuth 2.0
    scripts = 1u << 20,        // the request's Before Request or After Response script, assertions
    scriptResults = 1u << 21,  // the tests, console and errors of the last send's scripts
    // The body's kind or the fields of a kind other than typed text: form fields,
    // multipart parts, the file, the GraphQL query, variables and operation name.
    bodyParts = 1u << 22,
    pathVariables = 1u << 23,
    // Whether the request differs from what the tab was opened from.
    modified = 1u << 24,
};
Q_DECLARE_FLAGS(TabFields, TabField)
Q_DECLARE_OPERATORS_FOR_FLAGS(TabFields)

namespace tab_fields {
inline constexpr TabFields kAuth = TabFields(TabField::authType) | TabField::authUsername |
                                   TabField::authPassword | TabField::authToken | TabField::apiKey |
                                   TabField::authDetails;
inline constexpr TabFields kExchange =
    TabFields(TabField::loading) | TabField::response | TabField::error | TabField::scriptResults;
// Everything but the exchange, the link and the marker: the request itself.
inline constexpr TabFields kRequest =
    TabFields::fromInt(0xFFFFFF) & ~(kExchange | TabField::savedItem);
}  // namespace tab_fields

// One open editor tab: its request, the latest outcome and the exchange state.
struct RequestTab {
    QString id;
    RequestModel request;
    std::optional<ResponseModel> response;
    bool isLoading = false;
    std::optional<QString> error;
    std::optional<QString> savedItemId;
    // Names that its last send could not resolve (sent as typed); set when a send starts.
    // Reported with the exchange's parts (TabField::response).
    QStringList unresolvedVariables;
    // The tests, console output and errors of the scripts of its last send; absent when
    // that send had none. Never stored.
    std::optional<ScriptReport> scriptReport;
    // What the tab was opened from (its saved entry as last saved, a history entry, a
    // sample, the default request), and whether `request` differs from it. Both share
    // their data with the request they were made from, so keeping them costs no copy.
    RequestModel origin;
    bool modified = false;
    // A runner tab shows a collection run instead of a request: its request only carries
    // the run's title as its name, nothing edits, sends or saves it, and it is never
    // stored with the open tabs (the run's results live as long as the tab).
    bool isRunner = false;

    // Absent keeps the old value; clearResponse drops the response whatever is given.
    // copyWith cannot drop error or savedItemId: a tab without them is made anew with
    // the same id.
    struct Changes {
        std::optional<RequestModel> request;
        std::optional<ResponseModel> response;
        std::optional<bool> isLoading;
        std::optional<QString> error;
        std::optional<QString> savedItemId;
        std::optional<RequestModel> origin;
        bool clearResponse = false;
    };
    [[nodiscard]] RequestTab copyWith(const Changes& changes) const;

    bool operator==(const RequestTab& other) const = default;
};

// Which parts differ between two states of one tab. Values that share their data (the
// usual case after copyWith) are equal without being compared, so a 100 MB response or
// a 4 MB body costs nothing here unless it was replaced.
[[nodiscard]] TabFields differences(const RequestTab& before, const RequestTab& after);

// A fresh tab showing `request` as opened: it is its own origin.
[[nodiscard]] RequestTab openedTab(const QString& id, const RequestModel& request,
                                   std::optional<QString> savedItemId = std::nullopt);
