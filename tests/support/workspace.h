#pragma once

// A workspace on disk for tests: a temporary folder with the preferences store in
// "config" and the password key in "data", and a RequestProvider over them. A restart is
// a new provider on the same folder, as the next session of the program would be.
//
//   support::Workspace ws;                 // started: ws.p() is the provider
//   ws.p().addFolder(u"F"_s);
//   RequestProvider& next = ws.restart();  // what the next start finds
//
//   support::Workspace ws(support::Workspace::Start::later);
//   ws.writeStored(RequestProvider::kSavedKey, text);  // stored data the start will read
//   ws.start();
//
// Members are declared in the order they must be built; they go in reverse, the provider
// first, and every store it started is on disk before the store and the folder go.
#include "models/request_model.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class PasswordProtector;
class PreferencesStore;
class RequestProvider;

namespace support {

struct Workspace {
    enum class Start { now, later };

    explicit Workspace(Start start = Start::now);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    QTemporaryDir dir;
    // Replaceable, as a user's lost key would be: reset it to a new PasswordProtector over
    // `keyDirectory()` while no provider runs.
    std::unique_ptr<PasswordProtector> sealer;
    std::unique_ptr<PreferencesStore> prefs;
    std::unique_ptr<RequestProvider> provider;

    [[nodiscard]] QString keyDirectory() const;

    // The provider; start() must have run.
    [[nodiscard]] RequestProvider& p() { return *provider; }

    // A provider on what is stored, like a start of the program.
    RequestProvider& start();
    // Ends the provider, then waits until everything it stored (the open tabs it stores as
    // it goes included) is on disk: the order of a real exit. Does nothing when none runs.
    void stop();
    // stop(), then start().
    RequestProvider& restart();

    // Another provider on the same store, owned by the caller; and its restart.
    [[nodiscard]] std::unique_ptr<RequestProvider> make();
    [[nodiscard]] std::unique_ptr<RequestProvider> restart(std::unique_ptr<RequestProvider>& other);

    // The text stored under `key` once every write so far landed; empty when none is.
    [[nodiscard]] QByteArray stored(const QString& key);
    // Stores `text` under `key` as it is, and waits until it is on disk.
    void writeStored(const QString& key, const QByteArray& text);

    // A new tab whose request is given; it becomes the active tab.
    QString addTab(const RequestModel& request);
};

}  // namespace support
