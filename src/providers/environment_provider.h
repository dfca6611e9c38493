#pragma once

#include "models/environment_set.h"
#include "models/variable_resolver.h"
#include "models/variable_scope.h"
#include "services/environment_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class PreferencesStore;
class SecretSealer;

// The environments and global variables, and which environment is active.
//
//   views ──call──► EnvironmentProvider ──environmentListChanged (ids, names, order)
//                        │                activeEnvironmentChanged(id)
//                        │                variablesChanged(environmentId; empty: globals)
//                        │                scopeChanged (the values in force changed) ──► views
//                        ├─ VariableScope: rebuilt once per change, read by every send
//                        └─ EnvironmentStore: "environments", secrets sealed
//
// Every change is stored at once (without waiting). Views that tint or resolve references
// connect to scopeChanged only. The preferences store and the sealer are borrowed and
// must outlive this object.
class EnvironmentProvider final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvironmentProvider)

public:
    // Loads the stored set before returning.
    EnvironmentProvider(PreferencesStore& prefs, const SecretSealer& sealer,
                        QObject* parent = nullptr);
    ~EnvironmentProvider() override;

    [[nodiscard]] const EnvironmentSet& set() const { return _set; }
    [[nodiscard]] const VariableScope& scope() const { return _scope; }
    [[nodiscard]] const Environment* activeEnvironment() const { return _set.active(); }
    // The request as it goes on the wire under the variables in force.
    [[nodiscard]] ResolvedRequest resolve(const RequestModel& request) const;

    // Messages about stored data that could not be read; cleared by the call.
    [[nodiscard]] QStringList takeLoadWarnings();
    [[nodiscard]] const QStringList& keptCopies() const { return _keptCopies; }

    // nullopt: no environment. An id that names none is refused.
    void setActiveEnvironment(const std::optional<QString>& id);
    // Returns the new environment's id. It does not become active.
    QString addEnvironment(const QString& name, const QList<Variable>& variables = {});
    void renameEnvironment(const QString& id, const QString& name);
    // The active one removed leaves no environment active.
    void removeEnvironment(const QString& id);
    // The variables of one environment, or of the globals when `environmentId` is nullopt.
    void setVariables(const std::optional<QString>& environmentId,
                      const QList<Variable>& variables);

    // The sealing key has come (it was fetched in the background): secret values read
    // while it was away are opened, and the set is stored again, so values dropped from
    // the stored form meanwhile are written sealed. True when some value is still locked.
    bool keyArrived();

Q_SIGNALS:
    void environmentListChanged();
    void activeEnvironmentChanged(const QString& id);     // empty: none
    void variablesChanged(const QString& environmentId);  // empty: the globals
    void scopeChanged();

private:
    void _save();
    void _rebuildScope();

    const SecretSealer& _sealer;
    EnvironmentStore _store;
    EnvironmentSet _set;
    VariableScope _scope;
    QStringList _loadWarnings;
    QStringList _keptCopies;
};
