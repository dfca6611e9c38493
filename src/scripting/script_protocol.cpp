/*
 * Converts between JSON objects and lines; compact output holds no newline, so the appended one
 * ends the message.
 */
#include "scripting/script_protocol.h"

#include <QJsonDocument>

namespace script_protocol {

QJsonObject parse(const QByteArray& line) {
    return QJsonDocument::fromJson(line).object();
}

QByteArray frame(const QJsonObject& object) {
    QByteArray out = QJsonDocument(object).toJson(QJsonDocument::Compact);
    out.append('\n');
    return out;
}

}  // namespace script_protocol
