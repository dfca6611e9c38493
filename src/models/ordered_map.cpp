/*
 * Keeps text pairs in a list in insertion order, with keys distinct. Look-ups and set scan the
 * list, so the bulk builders use a temporary hash of key to place instead and then hand over the
 * finished list through fromUniqueEntries.
 */
#include "models/ordered_map.h"

#include <QHash>
#include <QStringList>

OrderedMap::OrderedMap(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) set(e.first, e.second);
}

OrderedMap OrderedMap::fromEntries(QList<Entry> entries) {
    QHash<QString, qsizetype> placeOf;
    placeOf.reserve(entries.size());
    // Compacts in place: kept is the next free slot and never passes i. For a=1, b=2, a=3, the
    // third entry writes 3 into slot 0 and kept stays 2, leaving a=3, b=2.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto it = placeOf.constFind(entries.at(i).first);
        if (it != placeOf.cend()) {
            entries[*it].second = std::move(entries[i].second);
            continue;
        }
        placeOf.insert(entries.at(i).first, kept);
        // Skipped while nothing has been dropped yet, as an entry would be moved onto itself.
        if (kept != i) entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
    return fromUniqueEntries(std::move(entries));
}

OrderedMap OrderedMap::fromUniqueEntries(QList<Entry> entries) {
    OrderedMap map;
    // Nothing is checked here: with a repeated key, value and set would reach just the first of
    // the two.
    map._entries = std::move(entries);
    return map;
}

OrderedMap OrderedMap::fromSwitchable(const QList<Switchable>& entries, QStringList* disabled,
                                      Qt::CaseSensitivity cs) {
    QList<Switchable> kept;
    QHash<QString, qsizetype> placeOf;
    kept.reserve(entries.size());
    placeOf.reserve(entries.size());
    for (const Switchable& e : entries) {
        const QString name = cs == Qt::CaseSensitive ? e.key : e.key.toLower();
        const auto it = placeOf.constFind(name);
        if (it == placeOf.cend()) {
            placeOf.insert(name, kept.size());
            kept.append(e);
            continue;
        }
        Switchable& earlier = kept[*it];
        // An "off" row cannot replace an "on" row. In the other cases the later row wins, so off=1
        // then on=2 gives 2 switched on, and two "off" rows keep the second value.
        if (earlier.enabled && !e.enabled) continue;
        earlier.value = e.value;
        earlier.enabled = e.enabled;
    }
    QList<Entry> out;
    out.reserve(kept.size());
    if (disabled) disabled->clear();
    for (Switchable& e : kept) {
        // The key must be copied to disabled before the next line moves it away.
        if (!e.enabled && disabled) disabled->append(e.key);
        out.append({std::move(e.key), std::move(e.value)});
    }
    return fromUniqueEntries(std::move(out));
}

void OrderedMap::set(const QString& key, const QString& value) {
    for (Entry& e : _entries) {
        if (e.first == key) {
            e.second = value;
            return;
        }
    }
    _entries.append({key, value});
}

bool OrderedMap::remove(const QString& key) {
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries.at(i).first == key) {
            _entries.removeAt(i);
            return true;
        }
    }
    return false;
}

// Nullopt means no such key, which differs from a key whose value is empty.
std::optional<QString> OrderedMap::value(const QString& key) const {
    for (const Entry& e : _entries)
        if (e.first == key) return e.second;
    return std::nullopt;
}

bool OrderedMap::contains(const QString& key) const {
    return value(key).has_value();
}

QStringList OrderedMap::keys() const {
    QStringList out;
    out.reserve(_entries.size());
    for (const Entry& e : _entries) out.append(e.first);
    return out;
}
