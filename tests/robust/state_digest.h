#pragma once

// Fingerprints of the lasting workspace state, equal for two states exactly when a user
// would see the same saved tree or the same history. The stored form seals passwords
// with a fresh nonce each time, so two stores of one state differ byte for byte; the
// fingerprint is taken over the stored form with each password in clear instead.
#include "models/history_item.h"
#include "models/sidebar_item.h"

#include <QByteArray>
#include <QList>

namespace robust {

// Hex SHA-1 of the canonical JSON text of the tree or the history, in order.
[[nodiscard]] QByteArray treeDigest(const QList<SidebarItem>& items);
[[nodiscard]] QByteArray historyDigest(const QList<HistoryItem>& items);

}  // namespace robust
