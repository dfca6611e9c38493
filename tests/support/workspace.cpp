/*
 * Builds the preferences store and the password protector over two subfolders of one temporary
 * folder, and makes providers that take both by reference. Ending a provider comes before waiting
 * for the store's writes, so that whatever it still stores on its way out is on disk when the next
 * provider reads.
 */
#include "support/workspace.h"

#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"

#include <QDir>
#include <QFile>

namespace support {

Workspace::Workspace(Start start)
    : sealer(std::make_unique<PasswordProtector>(dir.filePath(QStringLiteral("data")))),
      prefs(std::make_unique<PreferencesStore>(dir.filePath(QStringLiteral("config")))) {
    if (!dir.isValid()) qFatal("no temporary folder for the workspace");
    if (start == Start::now) this->start();
}

Workspace::~Workspace() {
    stop();
}

QString Workspace::keyDirectory() const {
    return dir.filePath(QStringLiteral("data"));
}

RequestProvider& Workspace::start() {
    // Replacing a running provider would build the new one while the old still lived, and without
    // the wait in stop().
    if (provider) qFatal("the workspace's provider is already running");
    provider = make();
    return *provider;
}

void Workspace::stop() {
    provider.reset();
    prefs->waitForWrites();
}

RequestProvider& Workspace::restart() {
    stop();
    return start();
}

std::unique_ptr<RequestProvider> Workspace::make() {
    return std::make_unique<RequestProvider>(*prefs, *sealer);
}

std::unique_ptr<RequestProvider> Workspace::restart(std::unique_ptr<RequestProvider>& other) {
    other.reset();
    prefs->waitForWrites();
    return make();
}

QByteArray Workspace::stored(const QString& key) {
    prefs->waitForWrites();
    QFile f(prefs->textPath(key));
    // A file that cannot be opened and an empty one give the same result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Workspace::writeStored(const QString& key, const QByteArray& text) {
    prefs->writeText(key, [text] { return text; });
    prefs->waitForWrites();
}

QString Workspace::addTab(const RequestModel& request) {
    provider->addNewTab();
    provider->loadSample(request);
    return provider->activeTabId();
}

}  // namespace support
