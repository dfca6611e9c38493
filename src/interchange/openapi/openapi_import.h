#pragma once

#include "models/sidebar_item.h"
#include "models/variable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// An OpenAPI 3.0 or 3.1, or Swagger 2.0, description (JSON or YAML) read into one folder
// of the saved tree named after `info.title`: a subfolder per first tag (untagged
// operations at the top), a request per operation, its URL `{{baseUrl}}` + the path with
// `{param}` written `:param`. Parameters carry their example or default (optional ones
// switched off); the body is the example, else a sample built from the schema; the first
// security requirement becomes the auth. Each server becomes an environment with
// `baseUrl`. References inside the file and to files beside it are followed; remote ones
// are not fetched. What was left behind is listed in `notes`.
//
// The text is untrusted: any bytes give either a folder or an error, never a crash or a
// hang. Reference cycles are cut at their second visit.
struct OpenApiImport {
    struct Environment {
        QString name;
        QList<Variable> variables;
    };
    std::optional<SidebarItem> folder;
    QList<Environment> environments;
    QStringList notes;
    QString error;
    QString format;  // "OpenAPI 3.1.0", "Swagger 2.0"
    qsizetype requestCount = 0;
};

namespace openapi_import {

constexpr qsizetype kMaxBytes = 200 * 1024 * 1024;

// `path`, when given, is where the text came from: references to other files are read
// relative to it.
[[nodiscard]] OpenApiImport parse(const QByteArray& text, const QString& path = {});
// Reads the file (refused over kMaxBytes) and parses it.
[[nodiscard]] OpenApiImport parseFile(const QString& path);
// The text looks like an OpenAPI or Swagger description (for recognising a file).
[[nodiscard]] bool looksLikeOpenApi(const QByteArray& text);

}  // namespace openapi_import
