// A collection file read into a folder: any bytes give a folder or a reason, never a
// crash or a hang. And a folder that was read, written out and read again is the same
// folder (ids aside): export keeps everything import can hold.
#include "fuzz_check.h"
#include "interchange/postman_export.h"
#include "interchange/postman_import.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

SidebarItem withoutIds(SidebarItem item) {
    item.id.clear();
    if (item.children) {
        QList<SidebarItem> children;
        for (const SidebarItem& c : *item.children) children.append(withoutIds(c));
        item.children = children;
    }
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PostmanImport first = postman_import::parse(bytes);
    if (!first.folder) {
        if (first.error.isEmpty()) fuzzFail(u"no folder and no reason"_s);
        return 0;
    }
    const QList<SidebarItem> children = first.folder->children.value_or(QList<SidebarItem>());
    const PostmanImport second =
        postman_import::parse(postman_export::collection(first.folder->name, children, true));
    if (!second.folder) fuzzFail(u"an exported collection does not import: "_s + second.error);
    const QList<SidebarItem> back = second.folder->children.value_or(QList<SidebarItem>());
    if (back.size() != children.size()) fuzzFail(u"export and import lost entries"_s);
    for (qsizetype i = 0; i < back.size(); ++i) {
        if (!(withoutIds(back.at(i)) == withoutIds(children.at(i))))
            fuzzFail(u"export and import changed \""_s + children.at(i).name + u'"');
    }
    return 0;
}
