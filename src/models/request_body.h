#pragma once

#include <QList>
#include <QString>

// The kinds of request body besides the text typed into the body editor, and the parts
// of a multipart form. A request's `bodyKind` names one of these; the fields of the
// other kinds are kept while another is chosen, so switching back loses nothing.
namespace request_body {

inline const QString kText;                                     // `body` as typed (the default)
inline const QString kForm = QStringLiteral("form");            // formFields, form-encoded
inline const QString kMultipart = QStringLiteral("multipart");  // multipartParts
inline const QString kFile = QStringLiteral("file");            // the file at bodyFile
inline const QString kGraphql = QStringLiteral("graphql");      // query, variables, name

inline const QString kFormType = QStringLiteral("application/x-www-form-urlencoded");
inline const QString kMultipartType = QStringLiteral("multipart/form-data");

// The type a file's name suggests; "application/octet-stream" when it suggests none.
[[nodiscard]] QString guessedContentType(const QString& path);

}  // namespace request_body

// One part of a multipart/form-data body: a text value, or a file streamed from disk
// when sent. An empty content type means none for text and one guessed from the file's
// name for a file.
struct MultipartPart {
    QString name;
    bool isFile = false;
    QString value;  // the text, or the file's path
    QString contentType;
    bool enabled = true;  // a part switched off stays in the table but is not sent

    bool operator==(const MultipartPart& other) const = default;
};
using MultipartParts = QList<MultipartPart>;
