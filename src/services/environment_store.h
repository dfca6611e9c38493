#pragma once

#include "models/environment_set.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class PreferencesStore;
class SecretSealer;

// The environments on disk: one JSON document under "environments" in the preferences
// store (environments.json), written atomically like every other key, secret values
// sealed by the same sealer as passwords.
//
// Unreadable content is copied aside before anything could store over it and reported
// once, in the same words as the workspace's keys. Both the preferences store and the
// sealer are borrowed and must outlive this object and every store it started.
class EnvironmentStore final {
public:
    static inline const QString kKey = QStringLiteral("environments");

    struct Loaded {
        EnvironmentSet set;
        QStringList warnings;
        QStringList keptCopies;
    };

    EnvironmentStore(PreferencesStore& prefs, const SecretSealer& sealer);
    EnvironmentStore(const EnvironmentStore&) = delete;
    EnvironmentStore& operator=(const EnvironmentStore&) = delete;

    // An absent key is an empty set, not a failure.
    [[nodiscard]] Loaded load();
    // Encodes and seals on the writer thread; returns at once.
    void store(const EnvironmentSet& set);

    [[nodiscard]] static QByteArray encode(const EnvironmentSet& set, const SecretSealer& sealer);

private:
    PreferencesStore& _prefs;
    const SecretSealer& _sealer;
};
