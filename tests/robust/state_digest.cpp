/*
 * Reduces a sidebar tree or a history list to one ordered JSON text and hashes it. Both public
 * functions go through digest, which calls the canonical overload for each item. The overloads
 * clear passwords on a copy before toJson runs, then write them back in clear, so sealing cannot
 * affect the text.
 */
#include "state_digest.h"

#include "models/json_read_error.h"
#include "models/secret_sealer.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

namespace robust {
namespace {

using Json = nlohmann::ordered_json;

// Digests are taken with every password removed first, so nothing is ever sealed.
struct NoSealing final : SecretSealer {
    QString seal(const QString&) const override { return {}; }
    std::optional<QString> open(const QString& stored) const override { return stored; }
};
const NoSealing kNoSealing;

Json canonical(const RequestModel& request) {
    RequestModel withoutPassword = request;
    withoutPassword.authPassword.reset();
    Json json = withoutPassword.toJson(kNoSealing);
    // An absent password becomes null and an empty one "", so the two give different digests.
    json["authPassword"] =
        request.authPassword ? Json(json_read::toStd(*request.authPassword)) : Json(nullptr);
    return json;
}

Json canonical(const SidebarItem& item) {
    SidebarItem bare = item;
    bare.request.reset();
    // Request and children are dropped before toJson, since their passwords would otherwise reach
    // the sealer; both are added back in canonical form, children recursively.
    bare.children.reset();
    Json json = bare.toJson(kNoSealing);
    json["request"] = item.request ? canonical(*item.request) : Json(nullptr);
    // A present but empty list is written as [].
    if (item.children) {
        Json children = Json::array();
        for (const SidebarItem& child : *item.children) children.push_back(canonical(child));
        json["children"] = std::move(children);
    }
    return json;
}

Json canonical(const HistoryItem& item) {
    HistoryItem bare = item;
    bare.request.authPassword.reset();
    Json json = bare.toJson(kNoSealing);
    json["request"] = canonical(item.request);
    return json;
}

template <typename Item>
QByteArray digest(const QList<Item>& items) {
    Json array = Json::array();
    for (const Item& item : items) array.push_back(canonical(item));
    const std::string text = array.dump();
    return QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                    QCryptographicHash::Sha1)
        .toHex();
}

}  // namespace

QByteArray treeDigest(const QList<SidebarItem>& items) {
    return digest(items);
}
QByteArray historyDigest(const QList<HistoryItem>& items) {
    return digest(items);
}

}  // namespace robust
