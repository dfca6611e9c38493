#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Text-to-text map that keeps insertion order: headers and query parameters are shown,
// stored and sent in the order the user entered them. Backed by an implicitly shared
// QList, so copying a record that holds one is cheap and never aliases mutable state.
class OrderedMap final {
public:
    using Entry = QPair<QString, QString>;
    using const_iterator = QList<Entry>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries);

    // The map `set` would build from these entries in turn (a repeated key takes the later
    // value at the place of its first occurrence), in time linear in their number.
    [[nodiscard]] static OrderedMap fromEntries(QList<Entry> entries);
    // An entry that may be switched off (a row of an editor, of an imported list).
    struct Switchable {
        QString key;
        QString value;
        bool enabled = true;
    };
    // The map of such entries as fromEntries builds it, except that an entry switched on
    // wins over entries of its key switched off; `disabled` gets the keys left switched
    // off, in map order. Keys compare as `cs` says (the first spelling is kept). Linear.
    [[nodiscard]] static OrderedMap fromSwitchable(const QList<Switchable>& entries,
                                                   QStringList* disabled,
                                                   Qt::CaseSensitivity cs = Qt::CaseSensitive);
    // Entries whose keys are known to be distinct, taken as they are.
    [[nodiscard]] static OrderedMap fromUniqueEntries(QList<Entry> entries);

    // An existing key keeps its place and takes the new value; a new key is appended.
    void set(const QString& key, const QString& value);
    bool remove(const QString& key);

    [[nodiscard]] std::optional<QString> value(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] qsizetype size() const { return _entries.size(); }
    [[nodiscard]] bool isEmpty() const { return _entries.isEmpty(); }
    [[nodiscard]] const QList<Entry>& entries() const { return _entries; }
    [[nodiscard]] QStringList keys() const;

    [[nodiscard]] const_iterator begin() const { return _entries.cbegin(); }
    [[nodiscard]] const_iterator end() const { return _entries.cend(); }

    bool operator==(const OrderedMap& other) const = default;

private:
    QList<Entry> _entries;
};
