/*
 * Builds the tree in memory, with contents that depend only on the entry count, so that runs with
 * the same count work on equal data. makeTree nests its loops from the top folders down, but
 * attaches each folder to its parent only after the folder has been filled, because append stores
 * a copy. One running number ties the parts together: it shapes each request in makeRequest and
 * gives the id that goes into the caller's list.
 */
#pragma once

// The saved tree the benchmarks load and change: folders four levels deep, every folder
// open, requests with headers, parameters and (for all but GET) a JSON body, about 530
// bytes of stored JSON each.
#include "models/sidebar_item.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace bench {

// Needs n to be zero or more, since n % 5 indexes the method table. For n = 7 the method is PUT,
// the page is 0 and the id is "r7".
inline SidebarItem makeRequest(int n) {
    static const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE", "PATCH"};
    RequestModel request;
    const QString name = QStringLiteral("Order lookup %1").arg(n);
    request.name = name;
    request.method = QString::fromLatin1(kMethods[n % 5]);
    request.url =
        QStringLiteral("https://api.example.com/v2/customers/%1/orders?page=%2&sort=created")
            .arg(n)
            .arg(n % 7);
    request.headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    request.headers.set(QStringLiteral("X-Request-Source"), QStringLiteral("bench"));
    request.params.set(QStringLiteral("page"), QString::number(n % 7));
    request.params.set(QStringLiteral("sort"), QStringLiteral("created"));
    if (request.method != QStringLiteral("GET")) {
        // One arg call fills every %1 in the text, so the customer and both sku values carry the
        // same number.
        request.body =
            QStringLiteral(
                "{\n  \"customer\": %1,\n  \"items\": [{\"sku\": \"A-%1\", \"qty\": 2}, {\"sku\": "
                "\"B-%1\", \"qty\": 1}],\n  \"note\": \"deliver to the side door, ring twice\"\n}")
                .arg(n);
    }
    SidebarItem item;
    item.id = QStringLiteral("r%1").arg(n);
    item.name = name;
    item.type = SidebarItemType::request;
    item.request = request;
    return item;
}

inline SidebarItem makeFolder(const QString& id, const QString& name) {
    SidebarItem folder;
    folder.id = id;
    folder.name = name;
    folder.type = SidebarItemType::folder;
    // The list must be set even while empty: makeTree appends through children-> and relies on it
    // being there.
    folder.children = QList<SidebarItem>();
    folder.isExpanded = true;
    return folder;
}

// 8 top folders x 5 x 4 x 3 levels of folders (8 + 40 + 160 + 480 = 688 folders), the
// requests spread over the deepest ones. Fills `requestIds` and `folderIds`.
inline QList<SidebarItem> makeTree(int entries, QStringList& requestIds, QStringList& folderIds) {
    int next = 0;
    const int deepest = 8 * 5 * 4 * 3;
    const int folders = 8 + 40 + 160 + deepest;
    // `entries` counts folders and requests together. With 688 or fewer, no requests are made, but
    // all the folders still are.
    const int requests = entries - folders;
    QList<SidebarItem> top;
    for (int a = 0; a < 8; ++a) {
        SidebarItem fa = makeFolder(QStringLiteral("f%1").arg(a), QStringLiteral("Team %1").arg(a));
        for (int b = 0; b < 5; ++b) {
            SidebarItem fb = makeFolder(QStringLiteral("f%1.%2").arg(a).arg(b),
                                        QStringLiteral("Service %1").arg(b));
            for (int c = 0; c < 4; ++c) {
                SidebarItem fc = makeFolder(QStringLiteral("f%1.%2.%3").arg(a).arg(b).arg(c),
                                            QStringLiteral("Area %1").arg(c));
                for (int d = 0; d < 3; ++d) {
                    SidebarItem fd =
                        makeFolder(QStringLiteral("f%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d),
                                   QStringLiteral("Case %1").arg(d));
                    // Numbers the deepest folders from 0 to 479 in loop order; a=1, b=2, c=3, d=1
                    // gives 94.
                    const int leaf = ((a * 5 + b) * 4 + c) * 3 + d;
                    // The remainder goes one each to the first folders. For 10000 entries there
                    // are 9312 requests: 19 in each folder, and one more in the first 192.
                    const int count = requests / deepest + (leaf < requests % deepest ? 1 : 0);
                    for (int i = 0; i < count; ++i) {
                        fd.children->append(makeRequest(next));
                        // Must stay the same form as the id set in makeRequest, or the list would
                        // name requests that are not in the tree.
                        requestIds.append(QStringLiteral("r%1").arg(next));
                        ++next;
                    }
                    folderIds.append(fd.id);
                    fc.children->append(fd);
                }
                folderIds.append(fc.id);
                fb.children->append(fc);
            }
            folderIds.append(fb.id);
            fa.children->append(fb);
        }
        folderIds.append(fa.id);
        top.append(fa);
    }
    return top;
}

}  // namespace bench
