/*
 * Turns parsed command line options into a CliRun: a plan of requests plus the variables and
 * options to run them with, or an error text with an exit code. The source is either a collection
 * file or a path in the saved tree, and the preferences store is opened only when something has to
 * come from it. Stored text goes through awaitKey before it is parsed, because a value read while
 * the key is still missing would stay locked. Environment, globals and command line overrides are
 * then layered onto the plan, in that order. The first problem met ends the load.
 */
#include "cli/cli_input.h"

#include "interchange/postman_import.h"
#include "models/environment_set.h"
#include "models/folder_settings.h"
#include "models/json_read_error.h"
#include "runner/iteration_data.h"
#include "runner/run_plan.h"
#include "runner/variable_file.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "services/saved_tree_reader.h"
#include "services/workspace_keys.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace cli_input {

namespace {

using Json = nlohmann::ordered_json;

// In milliseconds, so one minute; keyHint says "within a minute" in words and has to change
// together with this value.
constexpr int kKeyringWaitMs = 60000;
// The most of each answer's body the JSON report holds.
constexpr qint64 kReportBodyLimit = 1024 * 1024;
// The window's key for the workspace root's settings (RequestProvider, which the command
// line does not link).
const QString kWorkspaceSettingsKey = QStringLiteral("workspace_settings");

// Starts from a fresh CliRun, so a plan, notes or options that load had already gathered are
// dropped along with the failed run.
CliRun failure(const QString& why, int code = 2) {
    CliRun run;
    run.error = why;
    run.exitCode = code;
    return run;
}

// The set names `name` replaces or adds.
void setVariable(QList<Variable>& list, const QString& name, const QString& value) {
    // Only the first entry of that name is changed; a later duplicate keeps its own value.
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const Variable& v) { return v.name == name; });
    if (it != list.end()) {
        it->value = value;
        // A variable that was switched off would otherwise ignore the value just given for it, and
        // a leftover lockedValue would still mark it as a secret that could not be opened.
        it->enabled = true;
        it->lockedValue.reset();
    } else {
        list.append(Variable{.name = name, .value = value});
    }
}

// Opens a sealed value first, so that a key still on its way from the keyring is awaited
// before anything is read with it.
void awaitKey(const PasswordProtector& sealer, const QByteArray& text) {
    // Finds a quoted sealed value in the raw JSON text before any parsing. From
    // "bwk-secret:v1:QUJD" in quotes it captures the part between the quotes. The first match is
    // enough, since the aim is to get the key and not to read the value; text without a match
    // returns at once and never waits.
    static const QRegularExpression sealed(QStringLiteral("\"(bwk-secret:[A-Za-z0-9]+:[^\"]*)\""));
    const QRegularExpressionMatch match = sealed.match(QString::fromUtf8(text));
    if (!match.hasMatch()) return;
    auto loop = std::make_shared<QEventLoop>();
    // The listener may be called after this function has returned and the loop is gone; the
    // guarded pointer then reads as null and the quit is skipped.
    QPointer<QEventLoop> guard(loop.get());
    sealer.setKeyListener([guard](const QString&) {
        // Queued through the application object, so quit runs from the event loop and not inside
        // the listener call. A key that arrives just before exec() is therefore not lost: its quit
        // is still waiting in the queue and ends the loop as soon as it starts. This needs a
        // living QCoreApplication.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard] {
                if (guard) guard->quit();
            },
            Qt::QueuedConnection);
    });
    // The result is dropped on purpose; the call is made so that the sealer goes looking for its
    // key.
    static_cast<void>(sealer.open(match.captured(1)));
    if (sealer.keyPending()) {
        // Bounds the wait: if the keyring stays silent the loop ends anyway, keyPending() remains
        // true, and keyHint later reports the timeout.
        QTimer::singleShot(kKeyringWaitMs, loop.get(), &QEventLoop::quit);
        if (sealer.keyPending()) loop->exec();
    }
    sealer.setKeyListener({});
}

// Completes the error messages about sealed values with the places where the key was looked for.
// With a keyring and a session bus the text becomes "neither in the keyring nor in the key file
// ...". A key that is still pending is reported as a timeout instead, as nothing is known yet
// about where it is.
QString keyHint(const PasswordProtector& sealer, const Store& store) {
    if (sealer.keyPending()) return QStringLiteral("the keyring did not answer within a minute");
    QString where = QStringLiteral("the key file %1").arg(sealer.keyFilePath());
    if (store.useKeyring && PasswordProtector::hasSessionBus()) {
        where = QStringLiteral("the keyring nor in ") + where;
    } else if (store.useKeyring) {
        where += QStringLiteral(" (no session bus, so the keyring was not asked)");
    }
    return QStringLiteral("the key they were sealed with is neither in %1").arg(where);
}

// One locked credential of the four is enough, as the request could not be sent as it was saved.
bool lockedRequest(const RequestModel& r) {
    return r.lockedPassword || r.lockedToken || r.lockedApiKeyValue || r.lockedUrlPassword;
}

}  // namespace

Store defaultStore() {
    return Store{.preferencesDirectory = PreferencesStore::defaultDirectory(),
                 .keyDirectory = PasswordProtector::defaultKeyDirectory(),
                 .useKeyring = true};
}

// Works in a fixed order: source, folder filter, environment, globals, check for locked secrets,
// overrides, iteration data, plain options. Each step builds on what the earlier ones left in run,
// so moving one changes which value wins or which error is reported first.
CliRun load(const CliOptions& o, const Store& store) {
    CliRun run;
    // Opened only when the store is read: a collection file with environment files needs
    // no key.
    std::unique_ptr<PasswordProtector> sealer;
    std::unique_ptr<PreferencesStore> prefs;
    // Can be called repeatedly; prefs marks the store as open, and sealer is set in the same call,
    // so whenever prefs is non-null both may be dereferenced.
    const auto openStore = [&] {
        if (prefs) return;
        prefs = std::make_unique<PreferencesStore>(store.preferencesDirectory);
        sealer = std::make_unique<PasswordProtector>(
            store.keyDirectory, store.useKeyring ? PasswordProtector::KeyPlace::keyringOrFile
                                                 : PasswordProtector::KeyPlace::file);
    };
    // Keeps the parsed set, because the environment and the globals may both ask for it in one
    // load.
    std::optional<EnvironmentSet> storedSet;
    const auto environments = [&]() -> std::optional<EnvironmentSet> {
        if (storedSet) return storedSet;
        openStore();
        const std::optional<QByteArray> text = prefs->readText(QStringLiteral("environments"));
        // Nothing stored is not an error: the run gets an empty set. Text that is there but cannot
        // be read gives nullopt instead, and the callers turn that into a failure.
        if (!text) return EnvironmentSet{};
        awaitKey(*sealer, *text);
        try {
            storedSet =
                EnvironmentSet::fromJson(Json::parse(text->cbegin(), text->cend()), *sealer);
        } catch (const Json::exception&) {
            return std::nullopt;
        } catch (const JsonReadError&) {
            return std::nullopt;
        }
        return storedSet;
    };

    const QFileInfo source(o.source);
    // Remembered for the globals below: only a run from the saved tree falls back to the stored
    // ones.
    bool fromStore = false;
    if (source.isFile()) {
        QFile file(o.source);
        if (!file.open(QIODevice::ReadOnly)) {
            return failure(QStringLiteral("Cannot read %1: %2").arg(o.source, file.errorString()));
        }
        // Reads at most one byte past the limit: an oversized file is not loaded whole, yet
        // reaches the parser longer than kMaxBytes instead of being cut to a length that looks
        // acceptable.
        const PostmanImport imported =
            postman_import::parse(file.read(postman_import::kMaxBytes + 1));
        if (!imported.folder) {
            return failure(QStringLiteral("%1 is not a Postman collection: %2")
                               .arg(source.fileName(), imported.error));
        }
        run.notes = imported.notes;
        // The imported folder becomes a tree with a single entry and is then chosen by its own id,
        // so files and saved folders share the same planning code.
        std::optional<RunPlan> plan = run_plan::forFolder({*imported.folder}, imported.folder->id);
        if (!plan) return failure(QStringLiteral("%1 holds no requests").arg(source.fileName()), 4);
        run.plan = *plan;
        for (const Variable& v : imported.variables) {
            if (v.enabled) run.plan.collectionVariables.insert(v.name, v.value);
        }
    } else {
        fromStore = true;
        openStore();
        const std::optional<QByteArray> text = prefs->readText(workspace_keys::kSaved);
        if (!text) {
            return failure(QStringLiteral("%1 is neither a file nor a folder of the saved tree: "
                                          "nothing is saved in %2")
                               .arg(o.source, store.preferencesDirectory));
        }
        awaitKey(*sealer, *text);
        QList<SidebarItem> tree;
        // The fast reader may decline a text. The slower path then decides whether it is readable,
        // and its errors name the entry, such as "[2]" for the third one.
        if (std::optional<QList<SidebarItem>> fast = readSavedTreeFast(*text, *sealer)) {
            tree = std::move(*fast);
        } else {
            try {
                const Json doc = Json::parse(text->cbegin(), text->cend());
                if (!doc.is_array())
                    throw JsonReadError(QString(), QStringLiteral("expected an array"));
                for (std::size_t i = 0; i < doc.size(); ++i) {
                    tree.append(
                        SidebarItem::fromJson(doc[i], *sealer, QStringLiteral("[%1]").arg(i)));
                }
            } catch (const Json::exception&) {
                return failure(QStringLiteral("The saved tree in %1 is not valid JSON")
                                   .arg(prefs->textPath(workspace_keys::kSaved)));
            } catch (const JsonReadError& e) {
                return failure(QStringLiteral("The saved tree in %1 cannot be read: %2")
                                   .arg(prefs->textPath(workspace_keys::kSaved), e.message()));
            }
        }
        // The workspace's own headers, auth, scripts and variables, under every request.
        FolderSettings root;
        // Without stored settings, root keeps its defaults and the run goes on.
        if (const std::optional<QByteArray> rootText = prefs->readText(kWorkspaceSettingsKey)) {
            awaitKey(*sealer, *rootText);
            try {
                const Json json = Json::parse(rootText->cbegin(), rootText->cend());
                json_read::requireObject(json, QString());
                root = FolderSettings::readFrom(json, *sealer);
            } catch (const Json::exception&) {
                return failure(QStringLiteral("The workspace settings in %1 are not valid JSON")
                                   .arg(prefs->textPath(kWorkspaceSettingsKey)));
            } catch (const JsonReadError& e) {
                return failure(QStringLiteral("The workspace settings in %1 cannot be read: %2")
                                   .arg(prefs->textPath(kWorkspaceSettingsKey), e.message()));
            }
        }
        const QString path = o.source.trimmed();
        std::optional<RunPlan> plan;
        // "/" is a directory and not a file, so it fails the isFile() test above and arrives here,
        // where it stands for the whole tree, as a blank path does.
        if (path == u"/" || path.isEmpty()) {
            plan = run_plan::forFolder(tree, {}, QStringLiteral("Saved requests"), root);
        } else if (const SidebarItem* folder = run_plan::findPath(tree, path)) {
            plan = run_plan::forFolder(tree, folder->id, {}, root);
        }
        if (!plan) {
            QStringList top;
            // Only the top-level folders are offered as a hint; nested ones are not listed.
            for (const SidebarItem& item : tree) {
                if (item.isFolder()) top.append(u'"' + item.name + u'"');
            }
            return failure(
                QStringLiteral("No file and no folder of the saved tree is called \"%1\"%2")
                    .arg(o.source, top.isEmpty()
                                       ? QString()
                                       : QStringLiteral(" (folders: %1)").arg(top.join(u", "))));
        }
        run.plan = *plan;
        // Looks at the planned requests and not at the whole tree, so a locked request outside the
        // chosen folder does not stop the run.
        for (const RunItem& item : run.plan.items) {
            if (lockedRequest(item.request)) {
                return failure(QStringLiteral("The credentials of \"%1\" are sealed and cannot be "
                                              "opened: %2")
                                   .arg(item.name, keyHint(*sealer, store)));
            }
        }
    }

    if (!o.folders.isEmpty()) {
        QStringList missing;
        run.plan = run_plan::onlyFolders(run.plan, o.folders, &missing);
        if (!missing.isEmpty()) {
            // The separator carries the inner quotes and the message the outer ones: A and B
            // missing gives "A", "B".
            return failure(QStringLiteral("No folder or request is called \"%1\"")
                               .arg(missing.join(QStringLiteral("\", \""))));
        }
    }

    // Environment: a Postman file, else a stored environment by name.
    if (!o.environment.isEmpty()) {
        // A file wins over a stored environment of the same name.
        if (QFileInfo(o.environment).isFile()) {
            const VariableFile file = variable_file::read(o.environment);
            if (!file.error.isEmpty()) return failure(file.error);
            run.options.environment = file.variables;
            // completeBaseName() drops only the last suffix, so staging.eu.json without a name of
            // its own is called "staging.eu".
            run.options.environmentName =
                file.name.isEmpty() ? QFileInfo(o.environment).completeBaseName() : file.name;
        } else {
            const std::optional<EnvironmentSet> set = environments();
            if (!set) return failure(QStringLiteral("The stored environments cannot be read"));
            // The name must match exactly, including case.
            const auto it =
                std::find_if(set->environments.cbegin(), set->environments.cend(),
                             [&](const Environment& e) { return e.name == o.environment; });
            if (it == set->environments.cend()) {
                QStringList names;
                for (const Environment& e : set->environments) names.append(u'"' + e.name + u'"');
                return failure(
                    QStringLiteral("No environment file and no stored environment is called "
                                   "\"%1\"%2")
                        .arg(o.environment,
                             names.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (stored: %1)").arg(names.join(u", "))));
            }
            run.options.environment = it->variables;
            run.options.environmentName = it->name;
        }
    }
    if (!o.globals.isEmpty()) {
        const VariableFile file = variable_file::read(o.globals);
        if (!file.error.isEmpty()) return failure(file.error);
        run.options.globals = file.variables;
    } else if (fromStore) {
        // A folder of the saved tree runs with the program's own globals, as in the window.
        const std::optional<EnvironmentSet> set = environments();
        // Applies even when no environment was asked for: running without the globals would send
        // requests with their variables unfilled.
        if (!set) return failure(QStringLiteral("The stored environments cannot be read"));
        run.options.globals = set->globals;
    }
    for (const auto& [list, what] : {std::pair{&run.options.environment, u"environment"_qs},
                                     std::pair{&run.options.globals, u"globals"_qs}}) {
        // Disabled variables are passed over, so a locked secret that is switched off does not
        // block the run.
        const auto locked = std::find_if(list->cbegin(), list->cend(), [](const Variable& v) {
            return v.enabled && v.lockedValue;
        });
        if (locked != list->cend()) {
            return failure(
                QStringLiteral("The secret variable \"%1\" of the %2 cannot be opened: %3")
                    .arg(locked->name,
                         what == u"environment" && !run.options.environmentName.isEmpty()
                             ? QStringLiteral("environment \"%1\"").arg(run.options.environmentName)
                             : what,
                         sealer ? keyHint(*sealer, store) : QString()));
        }
    }
    // Applied after files and stored sets have been read, so a value from the command line wins
    // over both.
    for (const auto& [name, value] : o.envVars) setVariable(run.options.environment, name, value);
    for (const auto& [name, value] : o.globalVars) setVariable(run.options.globals, name, value);

    if (!o.iterationData.isEmpty()) {
        const IterationData data = iteration_data::read(o.iterationData);
        if (!data.error.isEmpty()) return failure(data.error);
        run.options.data = data.rows;
    }
    run.options.iterations = o.iterations;
    run.options.delayMs = o.delayRequestMs;
    run.options.requestTimeoutMs = o.timeoutRequestMs;
    run.options.scriptTimeoutMs = o.timeoutScriptMs;
    run.options.bail = o.bail;
    run.options.insecure = o.insecure;
    // The json report carries bodies; the others only need them while the scripts run.
    run.options.keepBodies = o.reporters.contains(u"json"_qs);
    run.options.keptBodyLimit = kReportBodyLimit;
    return run;
}

}  // namespace cli_input
