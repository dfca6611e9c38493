#include "interchange/import_format.h"

#include "interchange/environment/postman_environment.h"
#include "interchange/har/har_import.h"
#include "interchange/import_json.h"
#include "interchange/insomnia/insomnia_import.h"
#include "interchange/openapi/document_reader.h"

using namespace Qt::StringLiterals;
using namespace import_json;

namespace import_format {

Detected detect(const QByteArray& text) {
    if (text.size() > kMaxBytes) return {Format::unknown, u"The file is larger than 200 MB."_s};
    const QByteArray head = text.left(256).trimmed();
    if (head.startsWith("curl ") || head.startsWith("curl\t") || head.startsWith("curl\\") ||
        head.startsWith("curl\n") || head.startsWith("curl.exe "))
        return {Format::curl, {}};
    const document_reader::Result read = document_reader::read(text);
    if (!read.error.isEmpty()) return {Format::unknown, read.error};
    const Json& tree = read.tree;
    if (!tree.is_object())
        return {Format::unknown, u"The file holds no object of any format read here."_s};
    if (member(tree, "openapi")) return {Format::openApi, {}};
    if (member(tree, "swagger")) return {Format::swagger, {}};
    if (insomnia_import::isInsomnia(tree)) return {Format::insomnia, {}};
    if (har_import::isHar(tree)) return {Format::har, {}};
    if (postman_environment::isGlobals(tree)) return {Format::postmanGlobals, {}};
    if (postman_environment::isEnvironment(tree)) return {Format::postmanEnvironment, {}};
    const Json* info = member(tree, "info");
    if ((info && (member(*info, "schema") || member(*info, "_postman_id"))) || member(tree, "item"))
        return {Format::postmanCollection, {}};
    return {Format::unknown,
            u"The file is none of the formats read here (Postman collection or environment, "
            "OpenAPI, Swagger, Insomnia, HAR, cURL)."_s};
}

QString describe(Format format) {
    switch (format) {
        case Format::postmanCollection:
            return u"a Postman collection"_s;
        case Format::postmanEnvironment:
            return u"a Postman environment"_s;
        case Format::postmanGlobals:
            return u"Postman globals"_s;
        case Format::openApi:
            return u"an OpenAPI description"_s;
        case Format::swagger:
            return u"a Swagger description"_s;
        case Format::insomnia:
            return u"an Insomnia export"_s;
        case Format::har:
            return u"a HAR log"_s;
        case Format::curl:
            return u"a cURL command"_s;
        case Format::unknown:
            break;
    }
    return u"an unknown format"_s;
}

}  // namespace import_format
