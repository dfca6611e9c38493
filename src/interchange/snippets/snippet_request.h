#pragma once

#include "models/request_model.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// What every generator writes from: the request as the program would put it on the wire,
// with the secrets already replaced by placeholders unless they are included.
struct SnippetRequest {
    QString method;
    QString url;  // fully encoded, as sent
    // As sent, in order, except the Basic authorization header when `basic` is set:
    // generators write that one in their language's own way.
    QList<QPair<QString, QString>> headers;
    std::optional<QByteArray> body;  // absent: no body goes out
    struct Credentials {
        QString user;
        QString password;
    };
    std::optional<Credentials> basic;
    // A multipart/form-data body: its parts in order, files by path. Its content type (with
    // the boundary) is each runtime's to write, so it is not among `headers`.
    struct Part {
        QString name;
        QString value;  // the text, or the file's path
        bool isFile = false;
        QString contentType;  // empty: none for text, the runtime's guess for a file
    };
    bool isMultipart = false;
    QList<Part> parts;
    // The whole body is the content of this file, read when the code runs.
    std::optional<QString> bodyFile;

    // Some body goes out: text, a multipart form or a file.
    [[nodiscard]] bool hasBody() const { return body || isMultipart || bodyFile; }

    [[nodiscard]] bool hasHeader(QStringView name) const;
    [[nodiscard]] QString header(QStringView name) const;
    // The body as text; NUL and invalid bytes come out as U+0000 and U+FFFD.
    [[nodiscard]] QString bodyText() const;
    // Methods whose requests carry a body when they have one (POST, PUT, PATCH, DELETE and
    // any other than GET and HEAD), and which the program sends with an empty one otherwise.
    [[nodiscard]] bool sendsEmptyBody() const;
};

namespace snippet_request {

[[nodiscard]] SnippetRequest build(const RequestModel& request, bool includeSecrets);

}  // namespace snippet_request
