#pragma once

#include <QByteArray>
#include <QString>

// Which of the formats the program imports a file is in, judged from its content (never
// its name): a cURL command, or a JSON or YAML document that is a Postman collection,
// a Postman environment or globals file, an OpenAPI or Swagger description, an Insomnia
// export, or a HAR log.
namespace import_format {

enum class Format {
    unknown,
    postmanCollection,
    postmanEnvironment,
    postmanGlobals,
    openApi,
    swagger,
    insomnia,
    har,
    curl,
};

struct Detected {
    Format format = Format::unknown;
    QString error;  // with unknown: why nothing was recognised
};

// The largest file looked at (the largest any importer reads).
constexpr qsizetype kMaxBytes = 200 * 1024 * 1024;

[[nodiscard]] Detected detect(const QByteArray& text);
// "a Postman collection", "an OpenAPI description", ...: for "Recognised as %1".
[[nodiscard]] QString describe(Format format);

}  // namespace import_format
