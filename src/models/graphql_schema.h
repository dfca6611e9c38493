#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a GraphQL server says of itself in answer to the standard introspection query,
// kept to what completion needs: the types' names, and each type's fields with the named
// type each one gives (lists and non-null markers taken off).
struct GraphqlSchema {
    struct Field {
        QString name;
        QString type;
    };
    QString queryType;
    QString mutationType;
    QString subscriptionType;
    QStringList typeNames;  // in the server's order, without the "__" ones
    QHash<QString, QList<Field>> fields;

    // The standard introspection query (types, their fields and the fields' types).
    static const QString kIntrospectionQuery;

    // The schema of an answer to kIntrospectionQuery; nullopt, with `error` set, for an
    // answer that is not JSON, that carries only errors, or that holds no schema.
    static std::optional<GraphqlSchema> fromAnswer(const QByteArray& answer, QString* error);

    // What may be typed at `cursor` in `query`: the fields of the selection the cursor is
    // in (and "__typename"), or type names after "on" and in variable definitions; each
    // starting with the word being typed, which begins at `*wordStart`.
    [[nodiscard]] QStringList completions(const QString& query, qsizetype cursor,
                                          qsizetype* wordStart) const;
};
