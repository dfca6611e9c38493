/*
 * Reads typed values out of JSON and throws a JsonReadError when the type is wrong. Callers extend
 * a path with join and index as they descend, and the exception puts that path before the problem.
 * describeUnreadable takes such a message apart again, so that the entry is named only once.
 */
#include "models/json_read_error.h"

JsonReadError::JsonReadError(const QString& path, const QString& problem)
    : std::runtime_error((path.isEmpty() ? problem : path + u": " + problem).toStdString()) {}

namespace json_read {

// An empty path stands for the top of the document, so the result has no leading dot.
QString join(const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + u'.' + key;
}

QString index(const QString& path, std::size_t i) {
    return path + u'[' + QString::number(i) + u']';
}

const Json& requireObject(const Json& j, const QString& path) {
    if (!j.is_object()) throw JsonReadError(path, QStringLiteral("expected an object"));
    return j;
}

std::optional<QString> optString(const Json& obj, const char* key, const QString& path) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw JsonReadError(join(path, QString::fromLatin1(key)),
                            QStringLiteral("expected a string"));
    return fromStd(it->get_ref<const std::string&>());
}

// Unlike in optString, null and a missing key throw here too.
QString string(const Json& obj, const char* key, const QString& path) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        throw JsonReadError(join(path, QString::fromLatin1(key)),
                            QStringLiteral("expected a string"));
    return fromStd(it->get_ref<const std::string&>());
}

// Passing the length keeps text with embedded zero characters whole.
QString fromStd(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStd(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString describeUnreadable(const Json& json, const QString& problem, const QString& path) {
    QString where = path;
    if (json.is_object()) {
        auto name = json.find("name");
        if (name != json.end() && name->is_string())
            where += QStringLiteral(" “") + fromStd(name->get_ref<const std::string&>()) +
                     QStringLiteral("”");
    }
    // The problem names its own path from the top; keep only what lies below the entry.
    QString detail = problem;
    // With path "[3]", the problem "[3].url: expected a string" shrinks to "url: expected a
    // string", and "[3]: expected an object" to "expected an object". For an entry named Login the
    // first gives "[3] “Login”: url: expected a string".
    if (!path.isEmpty() && detail.startsWith(path)) {
        detail = detail.mid(path.size());
        if (detail.startsWith(u'.')) detail = detail.mid(1);
        if (detail.startsWith(u':')) detail = detail.mid(1).trimmed();
    }
    return where + QStringLiteral(": ") + detail;
}

}  // namespace json_read
