// An OpenAPI or Swagger description (JSON or YAML) read into a folder: any bytes give a
// folder or a reason, never a crash or a hang, and what the report counts is what the
// folder holds.
#include "fuzz_check.h"
#include "interchange/openapi/openapi_import.h"

#include <cstddef>
#include <cstdint>
#include <functional>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const OpenApiImport imported = openapi_import::parse(bytes);
    if (!imported.folder) {
        if (imported.error.isEmpty()) fuzzFail(u"no folder and no reason"_s);
        return 0;
    }
    qsizetype requests = 0;
    std::function<void(const SidebarItem&)> walk = [&](const SidebarItem& item) {
        if (item.isFolder()) {
            for (const SidebarItem& child : item.children.value_or(QList<SidebarItem>()))
                walk(child);
        } else if (!item.request) {
            fuzzFail(u"a request entry without a request"_s);
        } else {
            ++requests;
        }
    };
    walk(*imported.folder);
    if (requests != imported.requestCount) fuzzFail(u"the report counts other requests"_s);
    return 0;
}
