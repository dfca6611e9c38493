#include "models/variable_scope.h"

VariableScope::VariableScope(const EnvironmentSet& set) {
    _add(set.globals);
    if (const Environment* active = set.active()) _add(active->variables);
}

void VariableScope::_add(const QList<Variable>& variables) {
    for (const Variable& v : variables) {
        if (!v.enabled || v.name.isEmpty()) continue;
        if (v.lockedValue) {
            // Hides a global of the same name too: sending the global in place of the
            // environment's own (unreadable) value would send to the wrong place.
            _entries.remove(v.name);
            continue;
        }
        _entries.insert(v.name, Entry{v.value, v.secret});
    }
}

VariableScope VariableScope::withoutSecrets() const {
    VariableScope out;
    for (auto it = _entries.cbegin(); it != _entries.cend(); ++it)
        if (!it->secret) out._entries.insert(it.key(), *it);
    return out;
}

const VariableScope::Entry* VariableScope::find(const QString& name) const {
    auto it = _entries.constFind(name);
    return it == _entries.constEnd() ? nullptr : &it.value();
}
