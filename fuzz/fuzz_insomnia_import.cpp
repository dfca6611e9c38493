// An Insomnia export (v4 JSON or v5 YAML) read into folders: any bytes give folders or a
// reason, never a crash or a hang, and what the report counts is what the folders hold.
#include "fuzz_check.h"
#include "interchange/insomnia/insomnia_import.h"

#include <cstddef>
#include <cstdint>
#include <functional>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const InsomniaImport imported = insomnia_import::parse(bytes);
    if (imported.folders.isEmpty()) {
        if (imported.error.isEmpty()) fuzzFail(u"no folder and no reason"_s);
        return 0;
    }
    qsizetype requests = 0;
    std::function<void(const SidebarItem&, int)> walk = [&](const SidebarItem& item, int depth) {
        if (depth > SidebarItem::kMaxDepth) fuzzFail(u"deeper than the saved tree holds"_s);
        if (item.isFolder()) {
            for (const SidebarItem& child : item.children.value_or(QList<SidebarItem>()))
                walk(child, depth + 1);
        } else if (!item.request) {
            fuzzFail(u"a request entry without a request"_s);
        } else {
            ++requests;
        }
    };
    for (const SidebarItem& folder : imported.folders) walk(folder, 1);
    if (requests != imported.requestCount) fuzzFail(u"the report counts other requests"_s);
    return 0;
}
