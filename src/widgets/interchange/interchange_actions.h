#pragma once

#include "interchange/environment/postman_environment.h"
#include "interchange/har/har_import.h"
#include "interchange/import_format.h"
#include "interchange/insomnia/insomnia_import.h"
#include "interchange/openapi/openapi_import.h"
#include "interchange/postman_import.h"
#include "models/request_model.h"

#include <QString>

#include <functional>
#include <optional>

class EnvironmentProvider;
class QObject;
class QWidget;
class RequestProvider;

// The user's side of bringing requests in and taking them out, shared by the menu bar,
// the request panel, the sidebar and the tab bar: each entry point asks what it must
// (a file, whether to include secrets), does one provider call or writes one file, and
// says what happened. The provider is borrowed; `parent` anchors the dialogs and notices.
namespace interchange_actions {

// Asked before a secret is written out: true to include it, false for placeholders,
// nullopt when the user cancelled. The default is a dialog with an "Include secrets"
// check box, unchecked; tests put an answer in its place (an empty function restores it).
using SecretsQuestion = std::function<std::optional<bool>(QWidget* parent, const QString& action)>;
void setSecretsQuestion(SecretsQuestion question);

// Asked before an import that adds more than kLargeImport requests is added: true to go
// on. The default is a dialog that says how many; tests put an answer in its place (an
// empty function restores it).
inline constexpr qsizetype kLargeImport = 10000;
using LargeImportQuestion =
    std::function<bool(QWidget* parent, const QString& name, qsizetype requests)>;
void setLargeImportQuestion(LargeImportQuestion question);

// Puts an imported URL into the field it was pasted in, as one edit its undo can take back.
using UrlSetter = std::function<void(const QString& url)>;

// Reads the command off the UI thread (a pasted command of 40,000 headers must not stop
// the window), then replaces the request of the tab that was active when it was given
// (shown again if another one became active meanwhile) and shows "Imported from cURL"
// with what was not carried over. With `setUrl`, the URL goes through it first.
// `done` gets why nothing was imported, or "" when it was. Nothing of it runs once
// `context` is gone, nor when the tab was closed meanwhile.
using ImportDone = std::function<void(const QString& problem)>;
void importCurl(RequestProvider& provider, const QString& command, QWidget* window,
                QObject* context, UrlSetter setUrl, ImportDone done);

// "Copy as cURL": asks about secrets when the request holds any, then puts the command
// on the clipboard.
// With `environments`, variables in force are written as their values and secret ones
// only when the user includes secrets (`{{name}}` otherwise).
void copyRequestAsCurl(const RequestModel& request, QWidget* parent,
                       const EnvironmentProvider* environments = nullptr);
// The same for the request of the tab `tabId` (any tab, not only the active one); does
// nothing when no tab has that id. For the tab bar's context menu.
// With what the folders of its saved entry give it (headers, an inherited auth, collection
// variables); `environments`, when given, in place of the provider's.
void copyTabAsCurl(RequestProvider& provider, const QString& tabId, QWidget* parent,
                   const EnvironmentProvider* environments = nullptr);

// "Copy as Code…": the request as it would be sent (with what the folders of the active
// tab's saved entry give it: headers, an inherited auth, collection variables), after the
// secrets question when it holds any, in the "Copy as Code" dialog, opened at the language
// last chosen.
void copyRequestAsCode(RequestProvider& provider, const RequestModel& request, QWidget* parent);
// The same for `request` as the tab `tabId` would send it.
void copyTabRequestAsCode(RequestProvider& provider, const QString& tabId,
                          const RequestModel& request, QWidget* parent);
// The same for the request of the tab `tabId`; nothing when no tab has that id.
void copyTabAsCode(RequestProvider& provider, const QString& tabId, QWidget* parent);

void openCurlImportDialog(RequestProvider& provider, QWidget* parent);

// Asks for a Postman collection file and imports it.
void importCollection(RequestProvider& provider, QWidget* parent);
// Reads and parses the file off the UI thread, then adds the folder in one step and
// shows the report (or says why nothing was imported). `done`, when given, is called
// after that with the result.
void importCollectionFile(RequestProvider& provider, const QString& path, QWidget* parent,
                          std::function<void(const PostmanImport&)> done = {});

// Asks for an OpenAPI or Swagger description (JSON or YAML) and imports it.
void importOpenApi(RequestProvider& provider, QWidget* parent);
// Reads and parses the file off the UI thread (references to files beside it included),
// then adds the folder and one environment per server in one step and shows the report
// (or says why nothing was imported). `done`, when given, is called after that.
void importOpenApiFile(RequestProvider& provider, const QString& path, QWidget* parent,
                       std::function<void(const OpenApiImport&)> done = {});

// An Insomnia export (v4 JSON or v5 YAML): read off the UI thread, then its workspaces'
// folders and environments added and the report shown (or why nothing was imported).
void importInsomniaFile(RequestProvider& provider, const QString& path, QWidget* parent,
                        std::function<void(const InsomniaImport&)> done = {});

// A HAR log: read off the UI thread into a folder named after the file, then added and
// the report shown. With `skipAssets`, images, style sheets, scripts and fonts are left out.
void importHarFile(RequestProvider& provider, const QString& path, bool skipAssets, QWidget* parent,
                   std::function<void(const HarImport&)> done = {});
// Asked before a HAR log is imported: true to skip images, style sheets, scripts and
// fonts, nullopt when the user cancelled. The default is a dialog with that check box,
// checked; tests put an answer in its place (an empty function restores it).
using SkipAssetsQuestion = std::function<std::optional<bool>(QWidget* parent)>;
void setSkipAssetsQuestion(SkipAssetsQuestion question);

// File → "Import Environment…": a Postman environment file becomes an environment, a
// globals file's variables global ones (replacing globals of the same name).
void importEnvironment(RequestProvider& provider, QWidget* parent);
void importEnvironmentFile(RequestProvider& provider, const QString& path, QWidget* parent,
                           std::function<void(const PostmanEnvironmentImport&)> done = {});

// The "Environments" dialog's "Export…": the environment `id` (the globals when nullopt)
// as a Postman environment file, after the secrets question when it holds a secret.
void exportEnvironment(EnvironmentProvider& environments, const std::optional<QString>& id,
                       QWidget* parent);
// Returns the error, or "" once the file is written.
QString exportEnvironmentFile(const EnvironmentProvider& environments,
                              const std::optional<QString>& id, const QString& path,
                              bool includeSecrets);

// File → "Import…": the file's format is recognised from its content (Postman collection
// or environment, OpenAPI, Swagger, Insomnia, HAR, cURL), said in a notice, and the file
// imported as that format would be (a cURL command into a new tab). `done` gets the format
// and why nothing was imported, or "" when something was.
void importAny(RequestProvider& provider, QWidget* parent);
void importAnyFile(RequestProvider& provider, const QString& path, QWidget* parent,
                   std::function<void(import_format::Format, const QString& problem)> done = {});

// Asks for a file and writes the folder `folderId` (the whole tree when absent) as a
// Postman Collection v2.1.
void exportCollection(RequestProvider& provider, const std::optional<QString>& folderId,
                      QWidget* parent);
// Returns the error, or "" once the file is written.
QString exportCollectionFile(const RequestProvider& provider,
                             const std::optional<QString>& folderId, const QString& path,
                             bool includeSecrets);

// Asks for a file and writes the history as HAR 1.2: variables resolved as in force now,
// and the responses, timings and cookies of the exchanges a tab still shows.
void exportHistory(RequestProvider& provider, QWidget* parent);
QString exportHistoryFile(const RequestProvider& provider, const QString& path,
                          bool includeSecrets);

}  // namespace interchange_actions
