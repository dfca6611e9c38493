#pragma once

#include "models/sidebar_item.h"
#include "models/variable.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// An Insomnia export, v4 (JSON, a flat list of resources joined by parentId) or v5 (YAML,
// a nested collection), read into folders of the saved tree: a folder per workspace
// named after it, request groups as folders, requests with their parameters, headers,
// body (text, form, multipart, file, GraphQL) and auth (basic, bearer, API key). The base
// environment and each sub-environment (over the base) become environments. Template
// references `{{ _.name }}` become `{{name}}`; template tags (`{% ... %}`) and what a
// request cannot hold are named in `notes`.
//
// The text is untrusted: any bytes give folders or an error, never a crash or a hang;
// parent cycles, nesting deeper than the saved tree, and texts over kMaxBytes are refused.
struct InsomniaImport {
    struct Environment {
        QString name;
        QList<Variable> variables;
    };
    QList<SidebarItem> folders;
    QList<Environment> environments;
    QStringList notes;
    QString error;
    QString format;  // "Insomnia v4", "Insomnia v5"
    qsizetype requestCount = 0;
};

namespace insomnia_import {

constexpr qsizetype kMaxBytes = 50 * 1024 * 1024;

[[nodiscard]] InsomniaImport parse(const QByteArray& text);
// The same from the text's tree (JSON or YAML, as document_reader reads it).
[[nodiscard]] InsomniaImport fromTree(const nlohmann::ordered_json& tree);
// The tree is an Insomnia export of either version.
[[nodiscard]] bool isInsomnia(const nlohmann::ordered_json& tree);

// `{{ _.name }}` and `{{ name }}` written `{{name}}`; anything else kept.
[[nodiscard]] QString variables(const QString& text);

}  // namespace insomnia_import
