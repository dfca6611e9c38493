#pragma once

#include "models/environment_set.h"

#include <QHash>
#include <QString>
#include <QStringView>

// The variables in force for one send: the enabled globals, overridden by the enabled
// variables of the active environment. Built once per change of the set, then only read;
// a value is looked up by name in constant time.
class VariableScope final {
public:
    struct Entry {
        QString value;
        bool secret = false;
    };

    VariableScope() = default;
    explicit VariableScope(const EnvironmentSet& set);

    // Null when no enabled variable has that name (a secret that could not be opened
    // counts as none: it is left as typed rather than sent empty).
    [[nodiscard]] const Entry* find(const QString& name) const;
    [[nodiscard]] bool isEmpty() const { return _entries.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return _entries.size(); }
    // The same scope less its secrets: for text written out (a cURL command) without them.
    [[nodiscard]] VariableScope withoutSecrets() const;
    // The same scope with `below` under it (names it lacks) and `above` over it: the
    // collection and the scripts' local variables of one send.
    [[nodiscard]] VariableScope layered(const QHash<QString, QString>& below,
                                        const QHash<QString, QString>& above) const;

private:
    void _add(const QList<Variable>& variables);

    QHash<QString, Entry> _entries;
};
