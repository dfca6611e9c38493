#include "providers/environment_provider.h"

#include "models/identifiers.h"
#include "models/secret_sealer.h"

EnvironmentProvider::EnvironmentProvider(PreferencesStore& prefs, const SecretSealer& sealer,
                                         QObject* parent)
    : QObject(parent), _sealer(sealer), _store(prefs, sealer) {
    EnvironmentStore::Loaded loaded = _store.load();
    _set = std::move(loaded.set);
    _loadWarnings = std::move(loaded.warnings);
    _keptCopies = std::move(loaded.keptCopies);
    _rebuildScope();
}

EnvironmentProvider::~EnvironmentProvider() = default;

ResolvedRequest EnvironmentProvider::resolve(const RequestModel& request) const {
    return resolveRequest(request, _scope);
}

QStringList EnvironmentProvider::takeLoadWarnings() {
    // Hands the messages over and leaves an empty list, so a second call returns none.
    return std::exchange(_loadWarnings, {});
}

bool EnvironmentProvider::keyArrived() {
    const auto reopen = [&](QList<Variable>& variables) {
        bool changed = false;
        for (Variable& v : variables) {
            if (!v.lockedValue) continue;
            if (std::optional<QString> opened = _sealer.open(*v.lockedValue)) {
                v.value = std::move(*opened);
                v.lockedValue.reset();
                changed = true;
            }
        }
        return changed;
    };
    bool any = false;
    if (reopen(_set.globals)) {
        any = true;
        Q_EMIT variablesChanged(QString());
    }
    for (Environment& e : _set.environments) {
        if (!reopen(e.variables)) continue;
        any = true;
        Q_EMIT variablesChanged(e.id);
    }
    _save();
    if (any) {
        _rebuildScope();
        Q_EMIT scopeChanged();
    }
    return _set.hasLockedValues();
}

void EnvironmentProvider::_save() {
    _store.store(_set);
}

void EnvironmentProvider::_rebuildScope() {
    _scope = VariableScope(_set);
}

void EnvironmentProvider::setActiveEnvironment(const std::optional<QString>& id) {
    // An id that names no environment changes nothing; nullopt passes this test and switches the
    // environment off.
    if (id && !_set.find(*id)) return;
    if (_set.activeEnvironmentId == id) return;
    _set.activeEnvironmentId = id;
    // The scope is derived data and must follow the new id before scopeChanged, whose slots may
    // resolve references at once.
    _rebuildScope();
    _save();
    Q_EMIT activeEnvironmentChanged(id.value_or(QString()));
    Q_EMIT scopeChanged();
}

QString EnvironmentProvider::addEnvironment(const QString& name, const QList<Variable>& variables) {
    QString id = identifiers::newId();
    // Ids are made from the clock; two made in one millisecond must still differ.
    while (_set.find(id)) id += u'_';
    // The scope is not rebuilt, because the new environment is not the active one and so adds no
    // value in force.
    _set.environments.append(Environment{.id = id, .name = name, .variables = variables});
    _save();
    Q_EMIT environmentListChanged();
    return id;
}

void EnvironmentProvider::renameEnvironment(const QString& id, const QString& name) {
    for (Environment& e : _set.environments) {
        if (e.id != id) continue;
        if (e.name == name) return;
        e.name = name;
        _save();
        Q_EMIT environmentListChanged();
        return;
    }
}

void EnvironmentProvider::removeEnvironment(const QString& id) {
    const qsizetype before = _set.environments.size();
    _set.environments.removeIf([&](const Environment& e) { return e.id == id; });
    // An unchanged size means the id named nothing, so there is nothing to store or announce.
    if (_set.environments.size() == before) return;
    const bool wasActive = _set.activeEnvironmentId == id;
    if (wasActive) {
        // The id is cleared before the rebuild, so the scope is built with no environment active.
        _set.activeEnvironmentId.reset();
        _rebuildScope();
    }
    _save();
    Q_EMIT environmentListChanged();
    if (wasActive) {
        Q_EMIT activeEnvironmentChanged(QString());
        Q_EMIT scopeChanged();
    }
}

void EnvironmentProvider::setVariables(const std::optional<QString>& environmentId,
                                       const QList<Variable>& variables) {
    QList<Variable>* target = &_set.globals;
    if (environmentId) {
        // Null marks "not found", so an unknown id ends below instead of falling back to the
        // globals.
        target = nullptr;
        for (Environment& e : _set.environments)
            if (e.id == *environmentId) target = &e.variables;
        if (!target) return;
    }
    if (*target == variables) return;
    *target = variables;
    // The globals count whichever environment is active, other variables when theirs is the active
    // one. Editing an inactive environment therefore emits variablesChanged but not scopeChanged.
    const bool inForce = !environmentId || _set.activeEnvironmentId == environmentId;
    if (inForce) _rebuildScope();
    _save();
    Q_EMIT variablesChanged(environmentId.value_or(QString()));
    if (inForce) Q_EMIT scopeChanged();
}
