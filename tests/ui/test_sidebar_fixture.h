#pragma once

// A side panel over a real RequestProvider whose preferences directory (a temporary
// folder) starts with a given saved tree and history, plus helpers that find the panel's
// parts and drive them the way a user does.
#include "models/history_item.h"
#include "models/sidebar_item.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/workspace.h"
#include "widgets/sidebar/saved_tree_delegate.h"
#include "widgets/sidebar/saved_tree_model.h"
#include "widgets/sidebar/saved_tree_view.h"
#include "widgets/sidebar/sidebar.h"

#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

#include <memory>

#include <nlohmann/json.hpp>

namespace fixture {

using namespace Qt::StringLiterals;

inline SidebarItem request(const QString& id, const QString& name,
                           const QString& method = u"GET"_s) {
    RequestModel model;
    model.name = name;
    model.method = method;
    model.url = u"https://example.test/"_s + id;
    return SidebarItem{.id = id, .name = name, .type = SidebarItemType::request, .request = model};
}

inline SidebarItem folder(const QString& id, const QString& name, bool expanded,
                          QList<SidebarItem> children = {}) {
    return SidebarItem{.id = id,
                       .name = name,
                       .type = SidebarItemType::folder,
                       .children = std::move(children),
                       .isExpanded = expanded};
}

// The tree most tests start from. "Samples" carries the sample folder's id, so loading
// does not add the seeded folder.
//   Alpha (expanded)          a1 GET, Beta (collapsed: b1 POST, Gamma (expanded: c1 PATCH))
//   r1 DELETE
//   Samples (expanded, empty)
inline QList<SidebarItem> standardTree() {
    return {
        folder(
            u"alpha"_s, u"Alpha"_s, true,
            {request(u"a1"_s, u"a1"_s), folder(u"beta"_s, u"Beta"_s, false,
                                               {request(u"b1"_s, u"b1"_s, u"POST"_s),
                                                folder(u"gamma"_s, u"Gamma"_s, true,
                                                       {request(u"c1"_s, u"c1"_s, u"PATCH"_s)})})}),
        request(u"r1"_s, u"r1"_s, u"DELETE"_s),
        folder(u"sample_collection"_s, u"Samples"_s, true),
    };
}

// Lets the views catch up: they follow the provider once, at the end of the event-loop
// turn in which it changed.
inline void endOfTurn() {
    QCoreApplication::processEvents();
}

template <typename Item>
QByteArray encode(const QList<Item>& items, const SecretSealer& sealer) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Item& item : items) array.push_back(item.toJson(sealer));
    return QByteArray::fromStdString(array.dump());
}

// A workspace whose stored tree and history are given before it starts.
struct Workspace : support::Workspace {
    explicit Workspace(const std::optional<QList<SidebarItem>>& tree = standardTree(),
                       const std::optional<QList<HistoryItem>>& history = std::nullopt)
        : support::Workspace(Start::later) {
        if (tree) writeStored(RequestProvider::kSavedKey, encode(*tree, *sealer));
        if (history) writeStored(RequestProvider::kHistoryKey, encode(*history, *sealer));
        start();
    }
};

// The panel, shown in a window of its own.
struct Panel : Workspace {
    std::unique_ptr<Sidebar> sidebar;

    explicit Panel(const std::optional<QList<SidebarItem>>& tree = standardTree(),
                   const std::optional<QList<HistoryItem>>& history = std::nullopt)
        : Workspace(tree, history) {
        sidebar = std::make_unique<Sidebar>(*provider);
        sidebar->resize(Sidebar::kWidth, 720);
        sidebar->show();
        if (!QTest::qWaitForWindowExposed(sidebar.get())) qFatal("the panel was not shown");
    }
    ~Panel() { sidebar.reset(); }

    template <typename T>
    T* part(const QString& objectName) const {
        return sidebar->findChild<T*>(objectName);
    }
    SavedTreeView* tree() const { return part<SavedTreeView>(u"savedTree"_s); }
    SavedTreeModel* model() const { return qobject_cast<SavedTreeModel*>(tree()->model()); }
    QWidget* viewport() const { return tree()->viewport(); }

    // The rows as shown: two blanks per level before the name; the drop zone as "[root]".
    QStringList rows() const {
        QStringList out;
        SavedTreeModel* m = model();
        for (int row = 0; row < m->rowCount(); ++row) {
            const QModelIndex index = m->index(row);
            if (index.data(SavedTreeModel::IsDropZoneRole).toBool()) {
                out.append(u"[root]"_s);
                continue;
            }
            out.append(QString(index.data(SavedTreeModel::DepthRole).toInt() * 2, u' ') +
                       index.data(Qt::DisplayRole).toString());
        }
        return out;
    }
    // The names of the rows drawn as the active entry.
    QStringList activeRows() const {
        QStringList out;
        for (int row = 0; row < model()->rowCount(); ++row) {
            const QModelIndex index = model()->index(row);
            if (index.data(SavedTreeModel::IsActiveRole).toBool())
                out.append(index.data(Qt::DisplayRole).toString());
        }
        return out;
    }

    QModelIndex indexOf(const QString& name) const {
        for (int row = 0; row < model()->rowCount(); ++row) {
            const QModelIndex index = model()->index(row);
            if (index.data(SavedTreeModel::IsDropZoneRole).toBool()
                    ? name == u"[root]"
                    : index.data().toString() == name)
                return index;
        }
        qFatal("no row named %s", qPrintable(name));
    }
    // Points inside the parts of a row, in viewport coordinates.
    QPoint labelPoint(const QString& name) const {
        const QModelIndex index = indexOf(name);
        tree()->scrollTo(index);
        return tree()->visualRect(index).center() + QPoint(40, 0);
    }
    QPoint arrowPoint(const QString& name) const {
        const QModelIndex index = indexOf(name);
        tree()->scrollTo(index);
        const int depth = index.data(SavedTreeModel::DepthRole).toInt();
        return SavedTreeDelegate::arrowRect(tree()->visualRect(index), depth).center();
    }
    QPoint indentationPoint(const QString& name) const {
        const QRect rect = tree()->visualRect(indexOf(name));
        return {rect.left() + 4, rect.center().y()};
    }
    QPoint pointOf(const QString& name) const {
        if (name.isEmpty()) {  // the blank area below the drop zone
            const QRect zone = tree()->visualRect(indexOf(u"[root]"_s));
            return {zone.center().x(), zone.bottom() + 40};
        }
        return tree()->visualRect(indexOf(name)).center();
    }

    // A click on a label, then the wait that tells it from a double click.
    void clickLabel(const QString& name) {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, labelPoint(name));
        QTest::qWait(QApplication::doubleClickInterval() + 100);
    }
    void doubleClickLabel(const QString& name) {
        const QPoint at = labelPoint(name);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    }

    struct DragResult {
        bool acceptedOver = false;  // whether the row under the pointer took the drag
        int hoverRow = -1;          // the row lit while hovering
    };
    // Drags the row `source` with the datum the model gives it, hovers `target` ("[root]"
    // for the drop zone, empty for the blank below) and drops there.
    DragResult dragAndDrop(const QString& source, const QString& target) {
        std::unique_ptr<QMimeData> data(model()->mimeData({indexOf(source)}));
        const QPoint from = pointOf(source);
        const QPoint to = pointOf(target);
        QDragEnterEvent enter(from, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent move(to, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &move);
        DragResult result{move.isAccepted(), tree()->dropHoverRow()};
        QDropEvent drop(to, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &drop);
        return result;
    }
};

// The pop-up menu that is open now, or nullptr.
inline QMenu* openMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

inline QStringList entries(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions()) out.append(action->text());
    return out;
}

// Clicks the menu entry labelled `label`, as a user does.
inline void choose(QMenu* menu, const QString& label) {
    for (QAction* action : menu->actions()) {
        if (action->text() == label) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    qFatal("no entry %s", qPrintable(label));
}

}  // namespace fixture
