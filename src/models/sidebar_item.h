#pragma once

#include "models/folder_settings.h"
#include "models/request_model.h"

#include <nlohmann/json_fwd.hpp>

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class SidebarItemType { request, folder };

// The parts of one saved entry that an operation can change in place. Change signals
// carry a set of these, so a view redraws only the row concerned.
enum class SidebarItemField : quint32 {
    name = 1u << 0,
    expanded = 1u << 1,  // a folder's fold state
    request = 1u << 2,   // a request entry's request (its method, URL, ...)
    settings = 1u << 3,  // a folder's headers, auth, scripts or variables
};
Q_DECLARE_FLAGS(SidebarItemFields, SidebarItemField)
Q_DECLARE_OPERATORS_FOR_FLAGS(SidebarItemFields)

// One node of the saved tree. Children live in an implicitly shared QList, so a change
// deep in a large tree rebuilds only the path to it; untouched subtrees stay shared.
struct SidebarItem {
    QString id;
    QString name;
    SidebarItemType type = SidebarItemType::request;
    std::optional<QList<SidebarItem>> children;
    std::optional<RequestModel> request;
    bool isExpanded = false;
    // A folder's headers, auth, scripts and variables, for the requests below it. Stored
    // as keys appended to the entry's form, each only when set (FolderSettings).
    FolderSettingsValue settings;

    // No `type`: a folder stays a folder. Absent keeps the old value.
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QList<SidebarItem>> children;
        std::optional<RequestModel> request;
        std::optional<bool> isExpanded;
        std::optional<FolderSettings> settings;
    };
    [[nodiscard]] SidebarItem copyWith(const Changes& changes) const;

    [[nodiscard]] bool isFolder() const { return type == SidebarItemType::folder; }

    // Deeper trees are refused as unreadable: reading, storing and drawing a tree all walk
    // it recursively, and a tree nested many thousand levels deep would overflow the stack
    // at every start.
    static constexpr int kMaxDepth = 1000;

    [[nodiscard]] nlohmann::ordered_json toJson(const SecretSealer& sealer) const;
    // Throws JsonReadError naming the offending key under `path`; `depth` is the level of
    // this entry (1 at the top of the tree). With `skipped`, an entry below this one that
    // cannot be read is left out and described there instead (its path, its name where
    // it can be read, and what is wrong), so one bad entry does not cost its siblings.
    static SidebarItem fromJson(const nlohmann::ordered_json& json, const SecretSealer& sealer,
                                const QString& path = {}, int depth = 1,
                                QStringList* skipped = nullptr);

    bool operator==(const SidebarItem& other) const = default;
};

QString sidebarItemTypeToString(SidebarItemType type);
