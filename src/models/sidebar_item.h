#pragma once

#include "models/request_model.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

enum class SidebarItemType { request, folder };

// One node of the saved tree. Children live in an implicitly shared QList, so a change
// deep in a large tree rebuilds only the path to it; untouched subtrees stay shared.
struct SidebarItem {
    QString id;
    QString name;
    SidebarItemType type = SidebarItemType::request;
    std::optional<QList<SidebarItem>> children;
    std::optional<RequestModel> request;
    bool isExpanded = false;

    // No `type`: a folder stays a folder. Absent keeps the old value.
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QList<SidebarItem>> children;
        std::optional<RequestModel> request;
        std::optional<bool> isExpanded;
    };
    [[nodiscard]] SidebarItem copyWith(const Changes& changes) const;

    [[nodiscard]] bool isFolder() const { return type == SidebarItemType::folder; }

    [[nodiscard]] nlohmann::ordered_json toJson(const SecretSealer& sealer) const;
    static SidebarItem fromJson(const nlohmann::ordered_json& json, const SecretSealer& sealer,
                                const QString& path = {});

    bool operator==(const SidebarItem& other) const = default;
};

QString sidebarItemTypeToString(SidebarItemType type);
