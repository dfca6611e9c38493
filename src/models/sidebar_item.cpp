/*
 * Turns entries of the saved tree into JSON and back, and makes changed copies of them. Writing
 * and reading both recurse through the children and hand the same sealer down, so requests and
 * folder settings at each level seal and open their secrets through it. A malformed value is
 * reported by throwing; a caller that passes a list for skipped entries loses only the unreadable
 * ones below the top entry.
 */
#include "models/sidebar_item.h"

#include "models/json_read_error.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
using json_read::toStd;

QString sidebarItemTypeToString(SidebarItemType type) {
    return type == SidebarItemType::folder ? QStringLiteral("SidebarItemType.folder")
                                           : QStringLiteral("SidebarItemType.request");
}

// Absent means unchanged, so a present but empty child list replaces the old one, while children
// or a request cannot be taken away through this call.
SidebarItem SidebarItem::copyWith(const Changes& c) const {
    SidebarItem s = *this;
    if (c.id) s.id = *c.id;
    if (c.name) s.name = *c.name;
    if (c.children) s.children = c.children;
    if (c.request) s.request = c.request;
    if (c.isExpanded) s.isExpanded = *c.isExpanded;
    if (c.settings) s.settings = *c.settings;
    return s;
}

Json SidebarItem::toJson(const SecretSealer& sealer) const {
    // Keys holding what their absence reads as are left out (a request's type, a folder's
    // request, a request's children, a folded folder), as in the request's own form.
    Json j = Json::object();
    j["id"] = toStd(id);
    j["name"] = toStd(name);
    if (type == SidebarItemType::folder) j["type"] = toStd(sidebarItemTypeToString(type));
    if (request) j["request"] = request->toJson(sealer);
    if (children) {
        Json arr = Json::array();
        for (const SidebarItem& child : *children) arr.push_back(child.toJson(sealer));
        j["children"] = std::move(arr);
    }
    if (isExpanded) j["isExpanded"] = true;
    settings->writeInto(j, sealer);
    return j;
}

SidebarItem SidebarItem::fromJson(const Json& json, const SecretSealer& sealer, const QString& path,
                                  int depth, QStringList* skipped) {
    // The top entry is level 1, so level 1000 is still read and level 1001 throws. Checking before
    // the recursion below is what bounds the stack.
    if (depth > kMaxDepth) {
        // The path down there is thousands of characters of "children[0]"; its two ends
        // say where it is.
        const QString where =
            path.size() > 120 ? path.left(50) + QStringLiteral("…") + path.right(50) : path;
        throw JsonReadError(where, QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
    }
    json_read::requireObject(json, path);
    SidebarItem s;
    s.id = json_read::string(json, "id", path);
    s.name = json_read::string(json, "name", path);
    // Anything but the exact folder form (a bare "folder" included) reads as a request.
    auto type = json.find("type");
    // The string check has to come first: get_ref on another kind of value throws the library's
    // own type error, which the catch for JsonReadError below would not take.
    s.type = (type != json.end() && type->is_string() &&
              type->get_ref<const std::string&>() == "SidebarItemType.folder")
                 ? SidebarItemType::folder
                 : SidebarItemType::request;
    auto req = json.find("request");
    if (req != json.end() && !req->is_null())
        s.request =
            RequestModel::fromJson(*req, sealer, json_read::join(path, QStringLiteral("request")));
    auto kids = json.find("children");
    if (kids != json.end() && !kids->is_null()) {
        const QString here = json_read::join(path, QStringLiteral("children"));
        if (!kids->is_array()) throw JsonReadError(here, QStringLiteral("expected an array"));
        QList<SidebarItem> list;
        list.reserve(static_cast<qsizetype>(kids->size()));
        for (std::size_t i = 0; i < kids->size(); ++i) {
            const QString at = json_read::index(here, i);
            if (!skipped) {
                list.append(SidebarItem::fromJson((*kids)[i], sealer, at, depth + 1));
                continue;
            }
            // The same list goes down the recursion, so the nearest parent catches a failure: a
            // bad grandchild costs only itself. An error in this entry's own keys still goes up to
            // its caller.
            try {
                list.append(SidebarItem::fromJson((*kids)[i], sealer, at, depth + 1, skipped));
            } catch (const JsonReadError& e) {
                skipped->append(json_read::describeUnreadable((*kids)[i], e.message(), at));
            }
        }
        // An empty array gives an empty list, not an absent one, and so is written back as an
        // empty array.
        s.children = std::move(list);
    }
    auto expanded = json.find("isExpanded");
    if (expanded != json.end() && !expanded->is_null()) {
        if (!expanded->is_boolean())
            throw JsonReadError(json_read::join(path, QStringLiteral("isExpanded")),
                                QStringLiteral("expected true or false"));
        s.isExpanded = expanded->get<bool>();
    }
    s.settings = FolderSettings::readFrom(json, sealer, path);
    return s;
}
