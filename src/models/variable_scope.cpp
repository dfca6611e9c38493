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

VariableScope VariableScope::layered(const QHash<QString, QString>& below,
                                     const QHash<QString, QString>& above) const {
    VariableScope out = *this;
    for (auto it = below.begin(); it != below.end(); ++it) {
        if (!out._entries.contains(it.key()))
            out._entries.insert(it.key(), Entry{it.value(), false});
    }
    for (auto it = above.begin(); it != above.end(); ++it) {
        out._entries.insert(it.key(), Entry{it.value(), false});
    }
    return out;
}
