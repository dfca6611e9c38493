#pragma once

#include "models/variable.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A Postman environment or globals file ({"name", "values": [{"key", "value", "enabled",
// "type"}]}) as the program's variables. Untrusted text: any bytes give variables or a
// clear error.
struct VariableFile {
    QString name;
    QList<Variable> variables;
    QString error;
};

namespace variable_file {
constexpr qsizetype kMaxBytes = 50 * 1024 * 1024;
[[nodiscard]] VariableFile parse(const QByteArray& bytes);
[[nodiscard]] VariableFile read(const QString& path);
}  // namespace variable_file
