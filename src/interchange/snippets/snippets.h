#pragma once

#include "models/request_model.h"

#include <QString>
#include <QStringList>

// A request as code in another language or tool, built from what the program would send
// (URL completed, parameters merged, authorization and content type as they go out, the
// body's bytes), so that running the code puts the same request on the wire. Variables
// are the caller's: pass the request resolved as it would be sent.
//
// Secrets (the Basic password, the Bearer token, the API key's value) are written only
// with `includeSecrets`; otherwise "<password>", "<token>" and "<api-key>" stand in their
// places. Every generator is pure and quotes for its language, so quotes, "$", backticks,
// newlines, UTF-8 and NUL pass through as bytes.
namespace snippets {

enum class Language {
    curl,
    curlWindowsCmd,
    curlPowerShell,
    httpie,
    wget,
    pythonRequests,
    pythonHttpClient,
    javascriptFetch,
    nodeFetch,
    goNetHttp,
    javaHttpClient,
    csharpHttpClient,
    phpCurl,
    rubyNetHttp,
    rustReqwest,
    swiftUrlSession,
    powerShellInvokeRestMethod,
    http,
};

// Every language, in the order they are offered.
[[nodiscard]] const QList<Language>& languages();
// The name shown for it, e.g. "Python (requests)"; also its stored form.
[[nodiscard]] QString name(Language language);
[[nodiscard]] std::optional<Language> fromName(const QString& name);

[[nodiscard]] QString generate(Language language, const RequestModel& request, bool includeSecrets);

}  // namespace snippets
