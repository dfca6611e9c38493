// A HAR log read into a folder: any bytes give a folder or a reason, never a crash or a
// hang; skipping assets only ever leaves requests out; no header the program writes
// itself (or a pseudo-header) is kept.
#include "fuzz_check.h"
#include "interchange/har/har_import.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const HarImport all = har_import::parse(bytes, u"log"_s, false);
    const HarImport some = har_import::parse(bytes, u"log"_s, true);
    if (!all.folder || !some.folder) {
        if (all.folder || some.folder) fuzzFail(u"skipping assets changed whether it reads"_s);
        if (all.error.isEmpty()) fuzzFail(u"no folder and no reason"_s);
        return 0;
    }
    if (some.requestCount > all.requestCount) fuzzFail(u"skipping assets added requests"_s);
    if (all.folder->children->size() != all.requestCount) fuzzFail(u"the count is wrong"_s);
    for (const SidebarItem& item : *all.folder->children)
        for (const auto& [name, value] : item.request->headers)
            if (name.startsWith(u':') || name.compare(u"host", Qt::CaseInsensitive) == 0 ||
                name.compare(u"content-length", Qt::CaseInsensitive) == 0)
                fuzzFail(u"a header the program writes was kept: "_s + name);
    return 0;
}
