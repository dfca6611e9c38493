/*
 * Moves requests, collections, environments and history between the application and files or the
 * clipboard. Imports parse on a worker thread and apply their result to the provider in a slot on
 * the context object's thread, which is dropped if that object dies first. Exports ask about
 * secrets, then for a path, and hand over to a function that writes without asking anything.
 * Parent widgets are held through QPointer while a worker runs, since the user may close them.
 * importAnyFile detects the format first and then passes the path to the matching import.
 */
#include "widgets/interchange/interchange_actions.h"

#include "interchange/curl_export.h"
#include "interchange/curl_import.h"
#include "interchange/har_export.h"
#include "interchange/import_format.h"
#include "interchange/postman_export.h"
#include "models/saved_tree.h"
#include "providers/environment_provider.h"
#include "providers/request_provider.h"
#include "scripting/folder_chain.h"
#include "services/atomic_file.h"
#include "widgets/common/file_dialogs.h"
#include "widgets/interchange/copy_as_code_dialog.h"
#include "widgets/interchange/curl_import_dialog.h"
#include "widgets/interchange/import_notice.h"
#include "widgets/interchange/import_report_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace interchange_actions {

namespace {

// Holds the replaceable question in a function-local static, returned by reference so that
// setSecretsQuestion can assign to it. While it tests false, askAboutSecrets shows its own message
// box.
SecretsQuestion& secretsQuestion() {
    static SecretsQuestion question;
    return question;
}

// Has three outcomes: nullopt when the user cancelled, true to write the secrets, false to write
// placeholders. Callers must stop on nullopt and not treat it as false.
std::optional<bool> askAboutSecrets(QWidget* parent, const QString& action) {
    if (secretsQuestion()) return secretsQuestion()(parent, action);
    QMessageBox box(parent);
    box.setObjectName(u"secretsQuestion"_s);
    box.setWindowTitle(action);
    box.setAccessibleName(action);
    box.setIcon(QMessageBox::Question);
    box.setText(u"This holds a secret: a password, token, API key or secret variable."_s);
    box.setInformativeText(
        u"Without \"Include secrets\" each is written as a placeholder (<password>, <token>, "
        "<api-key>, {{name}}), so the result can be shared safely."_s);
    auto* include = new QCheckBox(u"Include secrets"_s, &box);
    include->setObjectName(u"includeSecrets"_s);
    box.setCheckBox(include);
    // The button takes the first word of the action: "Copy as cURL" gives "Copy" and "Export
    // Collection" gives "Export". An action text should therefore start with its verb.
    QPushButton* ok = box.addButton(action.section(u' ', 0, 0), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(ok);
    // exec() runs an event loop of its own, so tabs and folders can change or vanish before it
    // returns. Callers copy what they still need beforehand or look it up again afterwards.
    box.exec();
    // Escape and the window's close button count as Cancel, so anything but the accept button ends
    // as nullopt.
    if (box.clickedButton() != ok) return std::nullopt;
    return include->isChecked();
}

LargeImportQuestion& largeImportQuestion() {
    static LargeImportQuestion question;
    return question;
}

// Returns true only for an explicit Import; Cancel, Escape and closing the box all decline. A
// question installed with setLargeImportQuestion answers instead of the box.
bool askAboutLargeImport(QWidget* parent, const QString& name, qsizetype requests) {
    if (largeImportQuestion()) return largeImportQuestion()(parent, name, requests);
    QMessageBox box(parent);
    box.setObjectName(u"largeImportQuestion"_s);
    box.setWindowTitle(u"Import Collection"_s);
    box.setAccessibleName(u"Import Collection"_s);
    box.setIcon(QMessageBox::Question);
    // The count is grouped in the US manner whatever the system locale is: 12500 is shown as
    // 12,500.
    box.setText(u"\u201c%1\u201d holds %2 requests."_s.arg(
        name, QLocale(QLocale::English, QLocale::UnitedStates).toString(qint64(requests))));
    box.setInformativeText(
        u"A tree this large is slow to load at every start and to store after every "
        "change. Import it anyway?"_s);
    QPushButton* import = box.addButton(u"Import"_s, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    // Cancel is the default here, unlike in the other questions, so that pressing Enter does not
    // let a huge tree in.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == import;
}

// Accepts null and returns null for it, so callers can test the result once before they show a
// notice.
QWidget* windowOf(QWidget* widget) {
    return widget ? widget->window() : nullptr;
}

// An empty string means success. The export functions return this text unchanged, and their
// callers decide with isEmpty() between a warning and a notice.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QString error;
    if (!atomic_file::write(path, bytes, &error))
        return u"The file could not be written: "_s + error +
               u"\nAny file already there was left as it was."_s;
    return {};
}

// open() returns at once and the box deletes itself when closed, so it must live on the heap. Code
// after a call to warn, such as a done callback, runs while the box is still on the screen.
void warn(QWidget* parent, const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setObjectName(u"interchangeWarning"_s);
    box->setAccessibleName(title);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// A file name from a collection name: what the file dialog proposes.
QString fileNameFor(const QString& name, const QString& suffix) {
    // Characters that Windows forbids in file names become underscores, and outer spaces go: "a/b:
    // c" with the suffix ".json" gives "a_b_ c.json". A name that is empty or only spaces gives
    // "collection.json".
    QString base = name;
    for (QChar& c : base)
        if (QStringView(u"/\\:*?\"<>|").contains(c)) c = u'_';
    return (base.trimmed().isEmpty() ? u"collection"_s : base.trimmed()) + suffix;
}

// Holds values and not pointers into the saved tree, so a change to the tree while a dialog is
// open does not pull the data away.
struct ExportSource {
    QString name;
    QList<SidebarItem> items;
    FolderSettings settings;  // the collection's own: the folder's, or the workspace's
};

// No folder id means the whole workspace with its root settings. An id that is not found, or that
// belongs to a request and not a folder, gives nullopt.
std::optional<ExportSource> exportSource(const RequestProvider& provider,
                                         const std::optional<QString>& folderId) {
    if (!folderId)
        return ExportSource{u"Brindlewick API Editor"_s, provider.savedItems(),
                            provider.rootSettings()};
    const SidebarItem* folder = saved_tree::find(provider.savedItems(), *folderId);
    if (!folder || !folder->isFolder()) return std::nullopt;
    // A folder without a child list is exported as an empty collection.
    return ExportSource{folder->name, folder->children.value_or(QList<SidebarItem>()),
                        *folder->settings};
}

}  // namespace

// Replaces the message box in askAboutSecrets for every later copy and export. Setting a value
// that tests false brings the box back.
void setSecretsQuestion(SecretsQuestion question) {
    secretsQuestion() = std::move(question);
}

// Works like setSecretsQuestion, for the question asked when an import has more than kLargeImport
// requests.
void setLargeImportQuestion(LargeImportQuestion question) {
    largeImportQuestion() = std::move(question);
}

// Parses the command on a worker and loads the result into the tab that was active at the time of
// the call. The slot keeps a reference to the provider, so context must not outlive it. Errors go
// only to done; no warning is shown here, which leaves that to the caller.
void importCurl(RequestProvider& provider, const QString& command, QWidget* window,
                QObject* context, UrlSetter setUrl, ImportDone done) {
    // Shared by the worker and the slot. The worker writes it before finished is emitted and the
    // slot reads it afterwards, so no lock is needed.
    auto result = std::make_shared<CurlImport>();
    QThread* worker = QThread::create([command, result] { *result = curl_import::parse(command); });
    QPointer<QWidget> anchor = window;
    // Noted now because the user may switch tabs while the worker runs.
    const QString tabId = provider.activeTabId();
    // Naming context as the receiver makes the slot run in that object's thread, and breaks the
    // connection when the object is destroyed.
    QObject::connect(
        worker, &QThread::finished, context,
        [&provider, anchor, tabId, result, setUrl = std::move(setUrl), done = std::move(done)] {
            if (!result->request) {
                if (done) done(result->error);
                return;
            }
            // If the tab was closed in the meantime, the import ends here and no other tab is
            // touched.
            if (!provider.tab(tabId)) return;
            // The calls below take no tab id, so the noted tab has to be the active one before
            // they run.
            if (provider.activeTabId() != tabId) provider.setActiveTab(tabId);
            if (setUrl) setUrl(result->request->url);
            provider.loadSample(*result->request);
            if (result->clientCertificate)
                provider.setClientCertificate(*result->clientCertificate);
            if (anchor) ImportNotice::show(anchor, u"Imported from cURL"_s, result->notes);
            // An empty string reports success, the counterpart of the error text above.
            if (done) done(QString());
        });
    // A connection separate from the one to context, so the thread object is freed even when
    // context is gone and the slot above does not run.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

namespace {

// What a copy action writes out, with the user's decision. asked stays true whichever answer was
// given, so asked together with a false includeSecrets means that placeholders were chosen.
struct AsSent {
    RequestModel request;
    bool includeSecrets = false;
    bool asked = false;
};

// Variables in force are written as their values, so the code runs as the program would
// send; a secret variable stays `{{name}}` unless secrets are included. nullopt when the
// user cancelled the secrets question.
// What the folders above a tab's saved entry give its request when it is sent: their
// headers, an inherited auth, and the collection variables (with the names of the secret
// ones, which stay `{{name}}` unless secrets are included).
struct FromFolders {
    RequestModel request;
    QHash<QString, QString> variables;
    QSet<QString> secretNames;
};

// Walks from the tab's saved entry up through its folders and applies their settings to the
// request. The request is passed separately, so it may differ from the one stored in the tab.
FromFolders fromFolders(const RequestProvider& provider, const QString& tabId,
                        const RequestModel& request) {
    const RequestTab* tab = provider.tab(tabId);
    // An unknown tab, or one not tied to a saved entry, has no folders; the root settings are
    // still applied to its request below.
    const QList<SidebarItem> folders =
        tab && tab->savedItemId ? folder_chain::ancestors(provider.savedItems(), *tab->savedItemId)
                                : QList<SidebarItem>();
    const folder_chain::Applied applied =
        folder_chain::apply(provider.rootSettings(), folders, request);
    FromFolders out{applied.request, applied.collectionVariables, {}};
    // A name marked secret at one level counts as secret altogether: if the root holds a secret
    // "key" and an inner folder a plain "key", the name is still in the set. This errs on the side
    // of asking.
    auto secrets = [&out](const FolderSettings& settings) {
        for (const Variable& v : settings.variables)
            if (v.secret) out.secretNames.insert(v.name);
    };
    secrets(provider.rootSettings());
    for (const SidebarItem& folder : folders) secrets(*folder.settings);
    return out;
}

// Resolves the request twice, once without secret variables and once with them, and returns the
// version the user's answer selects. Returns nullopt when the question was cancelled, so callers
// must not copy anything then.
std::optional<AsSent> asSent(const RequestModel& request, QWidget* parent,
                             const EnvironmentProvider* environments, const QString& action,
                             const QHash<QString, QString>& collection = {},
                             const QSet<QString>& collectionSecrets = {}) {
    // Without environments both versions stay equal to the request. The collection variables are
    // then not used either, and only secrets written directly in the request lead to a question.
    RequestModel open = request;
    RequestModel full = request;
    if (environments) {
        // Only this copy loses the secret names; full is resolved with the whole collection. In
        // open, a secret collection variable thus has no value from here to be replaced with.
        QHash<QString, QString> shown = collection;
        for (const QString& name : collectionSecrets) shown.remove(name);
        open = resolveRequest(request, environments->scope().withoutSecrets().layered(shown, {}))
                   .request;
        full = collection.isEmpty()
                   ? environments->resolve(request).request
                   : resolveRequest(request, environments->scope().layered(collection, {})).request;
    }
    bool includeSecrets = false;
    // Asks when the request itself holds a secret, or when resolving secret variables changes it.
    // With a header "Bearer {{token}}" and a secret token, open keeps {{token}} while full has the
    // value, so the two differ and the question appears. With a plain token both are the same and
    // no question is asked for it.
    const bool ask = curl_export::hasSecrets(request) || !(open == full);
    if (ask) {
        const std::optional<bool> answer = askAboutSecrets(parent, action);
        if (!answer) return std::nullopt;
        includeSecrets = *answer;
    }
    // Without a question includeSecrets is still false and open is returned, which in that case
    // equals full.
    return AsSent{includeSecrets ? full : open, includeSecrets, ask};
}

}  // namespace

// Copies the request as given: unlike copyTabAsCurl it adds no folder headers, inherited auth or
// collection variables. Cancelling the question leaves the clipboard as it was.
void copyRequestAsCurl(const RequestModel& request, QWidget* parent,
                       const EnvironmentProvider* environments) {
    const std::optional<AsSent> sent = asSent(request, parent, environments, u"Copy as cURL"_s);
    if (!sent) return;
    QApplication::clipboard()->setText(curl_export::command(sent->request, sent->includeSecrets));
    if (QWidget* window = windowOf(parent)) ImportNotice::show(window, u"Copied as cURL"_s, {});
}

void copyTabAsCurl(RequestProvider& provider, const QString& tabId, QWidget* parent,
                   const EnvironmentProvider* environments) {
    // An unknown tab id does nothing at all, without a message.
    if (const RequestTab* tab = provider.tab(tabId)) {
        // Copied before the question, which may let the tab go.
        const FromFolders folders = fromFolders(provider, tabId, tab->request);
        // A caller's own environments win over those of the provider. As the fallback is not null,
        // the variables are resolved here in both cases.
        const std::optional<AsSent> sent =
            asSent(folders.request, parent, environments ? environments : &provider.environments(),
                   u"Copy as cURL"_s, folders.variables, folders.secretNames);
        if (!sent) return;
        QApplication::clipboard()->setText(
            curl_export::command(sent->request, sent->includeSecrets));
        if (QWidget* window = windowOf(parent)) ImportNotice::show(window, u"Copied as cURL"_s, {});
    }
}

// The active tab only decides which folders apply; the request itself is the one the caller passes
// in.
void copyRequestAsCode(RequestProvider& provider, const RequestModel& request, QWidget* parent) {
    copyTabRequestAsCode(provider, provider.activeTabId(), request, parent);
}

// Applies the folders of the given tab to the request, asks about secrets if needed and opens the
// dialog with the resolved result. It returns while the dialog is still open.
void copyTabRequestAsCode(RequestProvider& provider, const QString& tabId,
                          const RequestModel& request, QWidget* parent) {
    const FromFolders folders = fromFolders(provider, tabId, request);
    const std::optional<AsSent> sent =
        asSent(folders.request, parent, &provider.environments(), u"Copy as Code"_s,
               folders.variables, folders.secretNames);
    if (!sent) return;
    // The dialog stays open after this function returns, so its callback checks that the provider
    // still exists before it stores the chosen language.
    QPointer<RequestProvider> alive(&provider);
    // The third argument is true only if the question was asked and the user kept the secrets out.
    // A request with nothing secret passes false there, as does one with its secrets included.
    auto* dialog = new CopyAsCodeDialog(
        sent->request, sent->includeSecrets, sent->asked && !sent->includeSecrets,
        provider.snippetLanguage(),
        [alive](const QString& name) {
            if (alive) alive->setSnippetLanguage(name);
        },
        parent ? parent->window() : nullptr);
    dialog->open();
}

void copyTabAsCode(RequestProvider& provider, const QString& tabId, QWidget* parent) {
    if (const RequestTab* tab = provider.tab(tabId)) {
        const RequestModel request = tab->request;  // the question may let the tab go
        copyTabRequestAsCode(provider, tabId, request, parent);
    }
}

void openCurlImportDialog(RequestProvider& provider, QWidget* parent) {
    auto* dialog = new CurlImportDialog(provider, parent);
    dialog->open();
}

void importCollection(RequestProvider& provider, QWidget* parent) {
    const QString path = file_dialogs::openFileName(
        parent, u"Import Collection"_s, u"Postman collections (*.json);;All files (*)"_s);
    // An empty path means that the file dialog was cancelled, which is no error and gets no
    // message.
    if (!path.isEmpty()) importCollectionFile(provider, path, parent);
}

// Adds the collection in the file as one folder. The slot calls done after success, failure and a
// declined large import alike, so the callee has to look at error and folder to tell them apart.
// If the parent is destroyed before the worker finishes, the slot does not run and nothing is
// added.
void importCollectionFile(RequestProvider& provider, const QString& path, QWidget* parent,
                          std::function<void(const PostmanImport&)> done) {
    auto result = std::make_shared<PostmanImport>();
    // Reading and parsing a large collection takes longer than a frame; only adding the
    // folder, one step, happens on this thread.
    QThread* worker = QThread::create([path, result] {
        // The QFile is created inside the worker, so it is used on one thread only.
        QFile file(path);
        // The size is checked before opening, so an oversized file costs no memory. A missing file
        // reports size 0, passes this test and gets its message from the failed open() below.
        if (QFileInfo(path).size() > postman_import::kMaxBytes) {
            result->error = u"The file is larger than 50 MB and was not read."_s;
        } else if (!file.open(QIODevice::ReadOnly)) {
            result->error = u"The file could not be read: "_s + file.errorString();
        } else {
            *result = postman_import::parse(file.read(postman_import::kMaxBytes + 1));
        }
    });
    // The parent is the preferred context, so closing it drops the import. Without one the
    // provider takes its place, which also ensures that the slot cannot run after the provider is
    // gone.
    QObject* context = parent ? static_cast<QObject*>(parent) : static_cast<QObject*>(&provider);
    QPointer<QWidget> anchor = parent;
    QObject::connect(
        worker, &QThread::finished, context, [&provider, anchor, result, done = std::move(done)] {
            // A hostile or runaway collection would make every later start and store
            // slow; the user decides, knowing how many.
            if (result->folder && result->requestCount > kLargeImport &&
                !askAboutLargeImport(anchor, result->folder->name, result->requestCount)) {
                // Error set and folder removed is the same shape as a failed parse, so done needs
                // no special case for a refusal. No warning follows, because the user has just
                // made that choice. A count equal to kLargeImport does not get this far, as the
                // test is a strict "greater than".
                result->error = u"The import was cancelled."_s;
                result->folder.reset();
                if (done) done(*result);
                return;
            }
            if (result->folder) {
                // The collection's variables are the folder's collection variables.
                provider.addImportedFolder(*result->folder);
                // The folder is added even without a window; only the report depends on one.
                if (anchor) {
                    // Both values go into a single arg() call, which fills them in one pass. With
                    // two chained calls, a collection called "Rate %2" would have its own name
                    // altered by the count.
                    QString summary = u"Imported \u201c%1\u201d: %2 request(s)."_s.arg(
                        result->folder->name, QString::number(result->requestCount));
                    if (!result->variables.isEmpty())
                        summary +=
                            u" Its %1 variable(s) are the folder\u2019s collection variables "
                            u"(Folder Settings\u2026)."_s.arg(
                                QString::number(result->variables.size()));
                    (new ImportReportDialog(summary, result->notes, anchor))->open();
                }
            } else if (anchor) {
                // The added sentence holds because the provider is changed only in the branch with
                // a folder.
                warn(anchor, u"Import Collection"_s, result->error + u"\nNothing was changed."_s);
            }
            if (done) done(*result);
        });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void importOpenApi(RequestProvider& provider, QWidget* parent) {
    const QString path = file_dialogs::openFileName(
        parent, u"Import OpenAPI"_s,
        u"OpenAPI and Swagger descriptions (*.json *.yaml *.yml);;All files (*)"_s);
    if (!path.isEmpty()) importOpenApiFile(provider, path, parent);
}

// Brings in a description as one folder, plus one environment for each entry the parser returns.
// Parsing happens on the worker, while the folder and the environments are added in the slot.
void importOpenApiFile(RequestProvider& provider, const QString& path, QWidget* parent,
                       std::function<void(const OpenApiImport&)> done) {
    auto result = std::make_shared<OpenApiImport>();
    QThread* worker =
        QThread::create([path, result] { *result = openapi_import::parseFile(path); });
    // The YAML parser descends once per level of nesting; the reader bounds the levels,
    // and this leaves them room.
    worker->setStackSize(64 * 1024 * 1024);
    QObject* context = parent ? static_cast<QObject*>(parent) : static_cast<QObject*>(&provider);
    QPointer<QWidget> anchor = parent;
    QObject::connect(
        worker, &QThread::finished, context, [&provider, anchor, result, done = std::move(done)] {
            if (result->folder) {
                provider.addImportedFolder(*result->folder);
                QStringList names;
                // The environments are added whether or not a window is left. The quoted names
                // serve only the report's summary.
                for (const OpenApiImport::Environment& env : result->environments) {
                    provider.environments().addEnvironment(env.name, env.variables);
                    names << u"\u201c"_s + env.name + u"\u201d"_s;
                }
                if (anchor) {
                    QString summary = u"Imported \u201c%1\u201d (%2): %3 request(s)."_s.arg(
                        result->folder->name, result->format,
                        QString::number(result->requestCount));
                    if (!names.isEmpty())
                        summary +=
                            u" Its servers are in the new environment(s) %1, as "
                            u"baseUrl."_s.arg(names.join(u", "_s));
                    (new ImportReportDialog(summary, result->notes, anchor))->open();
                }
            } else if (anchor) {
                warn(anchor, u"Import OpenAPI"_s, result->error + u"\nNothing was changed."_s);
            }
            if (done) done(*result);
        });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Started last, because the stack size counts only if set before start(), and both connections
    // must exist before the thread can finish.
    worker->start();
}

// Asks about secrets and the path, then leaves the writing to exportCollectionFile, which looks
// the folder up again by its id. The file therefore shows the folder as it is after the dialogs,
// and a folder deleted while they were open ends in a warning.
void exportCollection(RequestProvider& provider, const std::optional<QString>& folderId,
                      QWidget* parent) {
    const std::optional<ExportSource> source = exportSource(provider, folderId);
    if (!source) return;
    bool includeSecrets = false;
    // The collection's own settings are checked as well as its items, since a secret may be held
    // in either place.
    if (postman_export::hasSecrets(source->items) || postman_export::hasSecrets(source->settings)) {
        const std::optional<bool> answer = askAboutSecrets(parent, u"Export Collection"_s);
        if (!answer) return;
        includeSecrets = *answer;
    }
    const QString path = file_dialogs::saveFileName(
        parent, u"Export Collection"_s, fileNameFor(source->name, u".postman_collection.json"_s),
        u"Postman collections (*.json)"_s);
    // Cancelling the file dialog ends the export even after the question about secrets was
    // answered.
    if (path.isEmpty()) return;
    const QString error = exportCollectionFile(provider, folderId, path, includeSecrets);
    if (!error.isEmpty()) {
        warn(parent, u"Export Collection"_s, error);
    } else if (QWidget* window = windowOf(parent)) {
        ImportNotice::show(window, u"Collection exported"_s, {});
    }
}

// Writes without any dialog, so the decision about secrets has to be made by the caller. Returns
// an empty string on success and otherwise a text for the user.
QString exportCollectionFile(const RequestProvider& provider,
                             const std::optional<QString>& folderId, const QString& path,
                             bool includeSecrets) {
    const std::optional<ExportSource> source = exportSource(provider, folderId);
    if (!source) return u"The folder is gone."_s;
    return writeFile(path, postman_export::collection(source->name, source->items, includeSecrets,
                                                      source->settings));
}

// The environment scope is passed to the check for secrets along with the history, and
// exportHistoryFile passes the same scope to the writer. Both must go by the same variables for
// the question to fit what is written.
void exportHistory(RequestProvider& provider, QWidget* parent) {
    bool includeSecrets = false;
    if (har_export::hasSecrets(provider.history(), &provider.environments().scope())) {
        const std::optional<bool> answer = askAboutSecrets(parent, u"Export as HAR"_s);
        if (!answer) return;
        includeSecrets = *answer;
    }
    const QString path = file_dialogs::saveFileName(parent, u"Export as HAR"_s, u"history.har"_s,
                                                    u"HTTP Archive (*.har)"_s);
    if (path.isEmpty()) return;
    const QString error = exportHistoryFile(provider, path, includeSecrets);
    if (!error.isEmpty()) {
        warn(parent, u"Export as HAR"_s, error);
    } else if (QWidget* window = windowOf(parent)) {
        ImportNotice::show(window, u"History exported"_s, {});
    }
}

// The entries come from history(), while responses are fetched by id through the callback, which
// holds the provider by reference for the length of this call.
QString exportHistoryFile(const RequestProvider& provider, const QString& path,
                          bool includeSecrets) {
    return writeFile(path,
                     har_export::log(
                         provider.history(), includeSecrets,
                         [&provider](const QString& id) { return provider.historyResponse(id); },
                         &provider.environments().scope()));
}

namespace {

// Work that takes longer than a frame (reading and converting a file) on a thread of its
// own; `then` runs on the UI thread, and not at all once `context` is gone.
template <typename Result, typename Work, typename Then>
void offThread(QObject* context, Work work, Then then) {
    // Result must be default-constructible and assignable, since the worker fills in an object
    // that already exists. `then` receives it as a mutable reference and may change it, as the
    // imports do when the user declines.
    auto result = std::make_shared<Result>();
    QThread* worker =
        QThread::create([result, work = std::move(work)]() mutable { *result = work(); });
    // The YAML parser descends once per level of nesting; the reader bounds the levels,
    // and this leaves them room.
    worker->setStackSize(64 * 1024 * 1024);
    QObject::connect(worker, &QThread::finished, context,
                     [result, then = std::move(then)]() mutable { then(*result); });
    // Not tied to context, so the thread object is released even when `then` is skipped.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// The file's bytes, or why not (over `limit`, unreadable).
QByteArray readLimited(const QString& path, qsizetype limit, QString* error) {
    // The message divides the limit in whole megabytes: 52428800 bytes gives 50. A missing file
    // has size 0 here and is reported by open() instead.
    if (QFileInfo(path).size() > limit) {
        *error = u"The file is larger than %1 MB and was not read."_s.arg(limit / (1024 * 1024));
        // An empty file gives empty bytes too, so callers must test the error text and not the
        // result to notice a failure.
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"The file could not be read: "_s + file.errorString();
        return {};
    }
    // Bounds the memory used even if the file grew after the size check. The one extra byte keeps
    // such a text distinguishable from one that is exactly as long as the limit.
    return file.read(limit + 1);
}

QString quoted(const QString& name) {
    return u"\u201c"_s + name + u"\u201d"_s;
}

// Picks the object whose lifetime decides whether the slot still runs. The import slots use the
// provider by reference, so a parent given here must not outlive it.
QObject* contextOf(RequestProvider& provider, QWidget* parent) {
    return parent ? static_cast<QObject*>(parent) : static_cast<QObject*>(&provider);
}

SkipAssetsQuestion& skipAssetsQuestion() {
    static SkipAssetsQuestion question;
    return question;
}

// nullopt means that the import was cancelled, while false means to import the assets as well;
// callers must keep the two apart. The box starts out ticked, so pressing Enter skips the assets.
std::optional<bool> askToSkipAssets(QWidget* parent) {
    if (skipAssetsQuestion()) return skipAssetsQuestion()(parent);
    QMessageBox box(parent);
    box.setObjectName(u"harImportQuestion"_s);
    box.setWindowTitle(u"Import HAR"_s);
    box.setAccessibleName(u"Import HAR"_s);
    box.setIcon(QMessageBox::Question);
    box.setText(u"Each entry of the log becomes a request."_s);
    auto* skip = new QCheckBox(u"Skip images, style sheets, scripts and fonts"_s, &box);
    skip->setObjectName(u"skipAssets"_s);
    skip->setChecked(true);
    box.setCheckBox(skip);
    QPushButton* ok = box.addButton(u"Import"_s, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(ok);
    box.exec();
    if (box.clickedButton() != ok) return std::nullopt;
    return skip->isChecked();
}

}  // namespace

// Takes the place of the box in askToSkipAssets. Only importAnyFile asks that question;
// importHarFile gets the answer as a parameter.
void setSkipAssetsQuestion(SkipAssetsQuestion question) {
    skipAssetsQuestion() = std::move(question);
}

// Can bring in several folders and environments from one file, unlike the other collection
// imports, which add a single folder. The large-import question names only the first folder but
// gives the total count.
void importInsomniaFile(RequestProvider& provider, const QString& path, QWidget* parent,
                        std::function<void(const InsomniaImport&)> done) {
    QPointer<QWidget> anchor = parent;
    offThread<InsomniaImport>(
        contextOf(provider, parent),
        [path] {
            InsomniaImport result;
            // Errors from reading and from parsing end up in the same field, so the slot does not
            // need to know which step failed.
            const QByteArray text = readLimited(path, insomnia_import::kMaxBytes, &result.error);
            return result.error.isEmpty() ? insomnia_import::parse(text) : result;
        },
        [&provider, anchor, done = std::move(done)](InsomniaImport& result) {
            // An error text alone does not stop the import: if folders came along with it, they
            // are still added. importAnyFile goes by the same rule when it reports the outcome.
            if (!result.error.isEmpty() && result.folders.isEmpty()) {
                if (anchor) warn(anchor, u"Import"_s, result.error + u"\nNothing was changed."_s);
            } else if (result.requestCount > kLargeImport &&
                       !askAboutLargeImport(anchor, result.folders.first().name,
                                            result.requestCount)) {
                // The folders have to be cleared along with setting the error, because callers
                // take a result that still has folders for a success.
                result.error = u"The import was cancelled."_s;
                result.folders.clear();
            } else {
                QStringList folders, environments;
                for (const SidebarItem& folder : result.folders) {
                    provider.addImportedFolder(folder);
                    folders << quoted(folder.name);
                }
                // Reached only after a possible large import was accepted, so a refusal leaves no
                // stray environments behind.
                for (const InsomniaImport::Environment& env : result.environments) {
                    provider.environments().addEnvironment(env.name, env.variables);
                    environments << quoted(env.name);
                }
                if (anchor) {
                    QString summary = u"Imported %1 (%2): %3 request(s)."_s.arg(
                        folders.join(u", "_s), result.format, QString::number(result.requestCount));
                    if (!environments.isEmpty())
                        summary += u" Its variables are in the new environment(s) %1."_s.arg(
                            environments.join(u", "_s));
                    (new ImportReportDialog(summary, result.notes, anchor))->open();
                }
            }
            if (done) done(result);
        });
}

// Turns a log into one folder of requests. The question about assets is not asked here, so the
// function can be used without any dialog unless the log is very large.
void importHarFile(RequestProvider& provider, const QString& path, bool skipAssets, QWidget* parent,
                   std::function<void(const HarImport&)> done) {
    QPointer<QWidget> anchor = parent;
    // Drops only the last suffix: "shop.test.har" gives "shop.test". The parser receives this name
    // together with the text.
    const QString name = QFileInfo(path).completeBaseName();
    offThread<HarImport>(
        contextOf(provider, parent),
        [path, name, skipAssets] {
            HarImport result;
            const QByteArray text = readLimited(path, har_import::kMaxBytes, &result.error);
            return result.error.isEmpty() ? har_import::parse(text, name, skipAssets) : result;
        },
        [&provider, anchor, done = std::move(done)](HarImport& result) {
            // Goes by the folder and not by the error text, so a result without a folder counts as
            // a failure.
            if (!result.folder) {
                if (anchor) warn(anchor, u"Import"_s, result.error + u"\nNothing was changed."_s);
            } else if (result.requestCount > kLargeImport &&
                       !askAboutLargeImport(anchor, result.folder->name, result.requestCount)) {
                result.error = u"The import was cancelled."_s;
                // Without this reset, done would receive an error together with a folder that was
                // not added.
                result.folder.reset();
            } else {
                provider.addImportedFolder(*result.folder);
                if (anchor)
                    (new ImportReportDialog(
                         u"Imported %1 (HAR): %2 request(s)."_s.arg(
                             quoted(result.folder->name), QString::number(result.requestCount)),
                         result.notes, anchor))
                        ->open();
            }
            if (done) done(result);
        });
}

void importEnvironment(RequestProvider& provider, QWidget* parent) {
    const QString path =
        file_dialogs::openFileName(parent, u"Import Environment"_s,
                                   u"Postman environments and globals (*.json);;All files (*)"_s);
    if (!path.isEmpty()) importEnvironmentFile(provider, path, parent);
}

// Imports either a single environment or a set of globals, depending on what the parser found. The
// first is added as a new entry, the second is merged into the globals that exist.
void importEnvironmentFile(RequestProvider& provider, const QString& path, QWidget* parent,
                           std::function<void(const PostmanEnvironmentImport&)> done) {
    QPointer<QWidget> anchor = parent;
    offThread<PostmanEnvironmentImport>(
        contextOf(provider, parent),
        [path] {
            PostmanEnvironmentImport result;
            const QByteArray text =
                readLimited(path, postman_environment::kMaxBytes, &result.error);
            return result.error.isEmpty() ? postman_environment::parse(text) : result;
        },
        [&provider, anchor, done = std::move(done)](PostmanEnvironmentImport& result) {
            if (!result.error.isEmpty()) {
                if (anchor)
                    warn(anchor, u"Import Environment"_s,
                         result.error + u"\nNothing was changed."_s);
            } else {
                EnvironmentProvider& environments = provider.environments();
                QString summary;
                if (result.globals) {
                    // An imported global replaces the one of its name; the others stay.
                    QList<Variable> globals = environments.set().globals;
                    // With globals a=1, b=2 and imported b=5, c=6 the result is a=1, b=5, c=6, and
                    // b keeps its place. The search also covers entries appended earlier in this
                    // loop, so if the file holds a name twice, the later one wins. A match is
                    // replaced as a whole, with its secret mark.
                    for (const Variable& v : result.variables) {
                        auto it =
                            std::find_if(globals.begin(), globals.end(),
                                         [&v](const Variable& g) { return g.name == v.name; });
                        if (it != globals.end())
                            *it = v;
                        else
                            globals.append(v);
                    }
                    // The merge was made on a copy, so the provider gets the finished list in one
                    // call. nullopt in place of an id stands for the globals.
                    environments.setVariables(std::nullopt, globals);
                    summary = u"Imported %1 global variable(s) from %2."_s.arg(
                        QString::number(result.variables.size()), quoted(result.name));
                } else {
                    // Added without looking for an environment of the same name, so no merging
                    // takes place here.
                    environments.addEnvironment(result.name, result.variables);
                    summary = u"Imported the environment %1: %2 variable(s)."_s.arg(
                        quoted(result.name), QString::number(result.variables.size()));
                }
                if (anchor) (new ImportReportDialog(summary, result.notes, anchor))->open();
            }
            if (done) done(result);
        });
}

// Without an id the globals are exported. An id that no longer exists ends the call before any
// dialog is shown.
void exportEnvironment(EnvironmentProvider& environments, const std::optional<QString>& id,
                       QWidget* parent) {
    const Environment* env = id ? environments.set().find(*id) : nullptr;
    if (id && !env) return;
    // The variables and the name are copied, so nothing below reads through env once a dialog has
    // run its event loop.
    const QList<Variable> variables = env ? env->variables : environments.set().globals;
    const QString name = env ? env->name : u"Globals"_s;
    bool includeSecrets = false;
    // Unlike the request and collection exports, this check relies only on the secret mark of each
    // variable and does not look at names or values.
    if (std::any_of(variables.begin(), variables.end(),
                    [](const Variable& v) { return v.secret; })) {
        const std::optional<bool> answer = askAboutSecrets(parent, u"Export Environment"_s);
        if (!answer) return;
        includeSecrets = *answer;
    }
    const QString path = file_dialogs::saveFileName(
        parent, u"Export Environment"_s, fileNameFor(name, u".postman_environment.json"_s),
        u"Postman environments (*.json)"_s);
    if (path.isEmpty()) return;
    // Passes the id and not the copied list, so the environment is looked up afresh and written as
    // it is now.
    const QString error = exportEnvironmentFile(environments, id, path, includeSecrets);
    if (!error.isEmpty()) {
        warn(parent, u"Export Environment"_s, error);
    } else if (QWidget* window = windowOf(parent)) {
        ImportNotice::show(window, u"Environment exported"_s, {});
    }
}

// Looks up the id itself and reports a missing environment as text, since it may have been deleted
// while exportEnvironment had a dialog open.
QString exportEnvironmentFile(const EnvironmentProvider& environments,
                              const std::optional<QString>& id, const QString& path,
                              bool includeSecrets) {
    const Environment* env = id ? environments.set().find(*id) : nullptr;
    if (id && !env) return u"The environment is gone."_s;
    // The globals have no Environment entry of their own, so they get a fixed name, and the last
    // argument true tells the writer what they are.
    return writeFile(path,
                     env ? postman_environment::write(env->name, env->variables, includeSecrets)
                         : postman_environment::write(u"Globals"_s, environments.set().globals,
                                                      includeSecrets, true));
}

// The suffixes only filter the file dialog; what happens to the file is decided by its content in
// importAnyFile.
void importAny(RequestProvider& provider, QWidget* parent) {
    const QString path = file_dialogs::openFileName(
        parent, u"Import"_s,
        u"Collections, descriptions, environments, HAR and cURL (*.json *.yaml *.yml *.har "
        "*.txt *.sh);;All files (*)"_s);
    if (!path.isEmpty()) importAnyFile(provider, path, parent);
}

// Works in two stages: a worker reads and detects, then the slot starts the import for that
// format, which reads the path again on a worker of its own. done receives the detected format and
// a problem text, empty on success.
void importAnyFile(RequestProvider& provider, const QString& path, QWidget* parent,
                   std::function<void(import_format::Format, const QString& problem)> done) {
    // Only a cURL command keeps its text for the second stage, because importCurl takes a string;
    // the other imports take the path.
    struct Read {
        import_format::Detected detected;
        QByteArray command;  // a cURL command's text
    };
    QPointer<QWidget> anchor = parent;
    // Needed only after the HAR question, whose event loop gives the provider a chance to go away.
    QPointer<RequestProvider> alive(&provider);
    offThread<Read>(
        contextOf(provider, parent),
        [path] {
            Read read;
            const QByteArray text =
                readLimited(path, import_format::kMaxBytes, &read.detected.error);
            if (!read.detected.error.isEmpty()) return read;
            // Replaces the whole struct, including its error field, which is known to be empty at
            // this point.
            read.detected = import_format::detect(text);
            if (read.detected.format == import_format::Format::curl) read.command = text;
            return read;
        },
        [&provider, anchor, alive, path, done = std::move(done)](Read& read) {
            using import_format::Format;
            const Format format = read.detected.format;
            // Binds the format so that importers with different result types can all report
            // through one text. done is captured by copy, because this lambda is copied into
            // callbacks that run after this slot has returned.
            auto finished = [done, format](const QString& problem) {
                if (done) done(format, problem);
            };
            if (format == Format::unknown) {
                if (anchor)
                    warn(anchor, u"Import"_s, read.detected.error + u"\nNothing was changed."_s);
                // Reported as well as shown, so a caller without a window also learns why nothing
                // was imported.
                finished(read.detected.error);
                return;
            }
            if (anchor)
                if (QWidget* window = windowOf(anchor))
                    ImportNotice::show(window,
                                       u"Recognised as "_s + import_format::describe(format), {});
            // May be null when no parent was given; the importers then fall back on the provider
            // as their context.
            QWidget* where = anchor.data();
            switch (format) {
                case Format::postmanCollection:
                    importCollectionFile(provider, path, where,
                                         [finished](const PostmanImport& r) { finished(r.error); });
                    break;
                case Format::openApi:
                case Format::swagger:
                    importOpenApiFile(provider, path, where,
                                      [finished](const OpenApiImport& r) { finished(r.error); });
                    break;
                case Format::insomnia:
                    importInsomniaFile(provider, path, where, [finished](const InsomniaImport& r) {
                        // An error next to imported folders is not passed on as a problem, as
                        // importInsomniaFile has added those folders.
                        finished(r.folders.isEmpty() ? r.error : QString());
                    });
                    break;
                case Format::har: {
                    const std::optional<bool> skip = askToSkipAssets(where);
                    // A cancelled question and a provider that vanished during it leave the same
                    // way, with done still being told. Only afterwards is the provider used again.
                    if (!skip || !alive) {
                        finished(u"The import was cancelled."_s);
                        break;
                    }
                    importHarFile(provider, path, *skip, where,
                                  [finished](const HarImport& r) { finished(r.error); });
                    break;
                }
                case Format::postmanEnvironment:
                case Format::postmanGlobals:
                    importEnvironmentFile(
                        provider, path, where,
                        [finished](const PostmanEnvironmentImport& r) { finished(r.error); });
                    break;
                case Format::curl:
                    // importCurl takes the active tab as its target at the moment it is called, so
                    // the new tab has to be opened first. This keeps the request the user was
                    // working on.
                    provider.addNewTab();
                    // The empty argument skips the step that sets the URL separately. `finished`
                    // fits as the callback because importCurl also reports success with an empty
                    // string.
                    importCurl(provider, QString::fromUtf8(read.command), windowOf(where),
                               contextOf(provider, where), {}, finished);
                    break;
                // Dealt with by the early return above; the case only completes the switch.
                case Format::unknown:
                    break;
            }
        });
}

}  // namespace interchange_actions
