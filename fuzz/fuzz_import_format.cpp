// File → "Import…" telling the format from a file's content: any bytes give a format or a
// reason, never a crash or a hang; and a file taken for one of the formats read here is
// one its importer reads (or refuses with a reason).
#include "fuzz_check.h"
#include "interchange/environment/postman_environment.h"
#include "interchange/har/har_import.h"
#include "interchange/import_format.h"
#include "interchange/insomnia/insomnia_import.h"
#include "interchange/openapi/openapi_import.h"
#include "interchange/postman_import.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;
using import_format::Format;

// Runs detection first, then hands the same bytes to the importer for the detected format. Each
// case reduces its importer's result to two values, read and error, so that one check at the end
// serves them all.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const import_format::Detected detected = import_format::detect(bytes);
    if (detected.format == Format::unknown) {
        if (detected.error.isEmpty()) fuzzFail(u"no format and no reason"_s);
        return 0;
    }
    QString error;
    bool read = false;
    switch (detected.format) {
        case Format::postmanCollection: {
            const PostmanImport r = postman_import::parse(bytes);
            read = r.folder.has_value();
            error = r.error;
            break;
        }
        case Format::openApi:
        case Format::swagger: {
            // Both description formats go through one parser, which gets only the bytes and not
            // which of the two was detected.
            const OpenApiImport r = openapi_import::parse(bytes);
            read = r.folder.has_value();
            error = r.error;
            break;
        }
        case Format::insomnia: {
            const InsomniaImport r = insomnia_import::parse(bytes);
            // This importer returns a list of folders rather than an optional one, so an empty
            // list means nothing was read.
            read = !r.folders.isEmpty();
            error = r.error;
            break;
        }
        case Format::har: {
            const HarImport r = har_import::parse(bytes, u"log"_s, true);
            read = r.folder.has_value();
            error = r.error;
            break;
        }
        case Format::postmanEnvironment:
        case Format::postmanGlobals: {
            const PostmanEnvironmentImport r = postman_environment::parse(bytes);
            // With no folder to look at, an empty error is what marks success here.
            read = r.error.isEmpty();
            error = r.error;
            // Detector and importer must agree on the kind of file; the flag is compared only
            // after a successful read.
            if (read && r.globals != (detected.format == Format::postmanGlobals))
                fuzzFail(u"globals taken for an environment, or the other way"_s);
            break;
        }
        // For curl the check ends at detection, with no importer run. The unknown format has
        // already returned above and is listed to complete the switch.
        case Format::curl:
        case Format::unknown:
            return 0;
    }
    if (!read && error.isEmpty()) fuzzFail(u"recognised, then neither read nor refused"_s);
    return 0;
}
