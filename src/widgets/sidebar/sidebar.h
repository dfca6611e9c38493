#pragma once

#include "models/sidebar_item.h"

#include <QWidget>

#include <functional>

class FolderSettingsDialog;
class HistoryList;
class QLabel;
class QLineEdit;
class QStackedWidget;
class RequestProvider;
class SavedTreeModel;
class SavedTreeView;
class SidebarIcon;

// The panel at the left edge of the main window: an icon rail (logo, the "APIs" and
// "History" pane buttons, a bug-report and a settings button) and the pane column with
// its header, the "Search" field and either the saved tree or the history list. It keeps
// fixed light colours whatever the theme. The one piece of state of its own is the
// selected pane; the tree and the history are read from the provider, and every action
// is one provider call or opens a menu or dialog that ends in one.
class Sidebar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Sidebar)

public:
    static constexpr int kWidth = 300;
    static constexpr int kMinWidth = 220;
    static constexpr int kRailWidth = 60;

    // The provider is borrowed and must outlive the view.
    explicit Sidebar(RequestProvider& provider, QWidget* parent = nullptr);

    // The saved entry whose row is current in the tree, if any.
    [[nodiscard]] std::optional<QString> selectedEntryId() const;
    // Opens the settings of the folder `folderId` (empty: the workspace's), modal.
    FolderSettingsDialog* showFolderSettings(const QString& folderId);

Q_SIGNALS:
    // "Run Folder…" was chosen for the folder `folderId`, or for the whole tree (nullopt).
    void runFolderRequested(const std::optional<QString>& folderId);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _setSelectedPane(int pane);
    void _showAddMenu();
    void _showContextMenu(const QPoint& globalPos, const SidebarItem& item);
    void _showRootMenu(const QPoint& globalPos);
    // Deletes at once and offers "Undo" in a notice for a few seconds.
    void _delete(const SidebarItem& item);
    void _showRenameDialog(const SidebarItem& item);
    void _showCreateFolderDialog();
    void _showClearHistoryDialog();
    // Runs `action` once the current menu has closed, if the panel is still shown then.
    void _afterMenu(std::function<void()> action);

    RequestProvider& _provider;
    int _selectedPane = 0;  // 0: the "APIs" pane, 1: the "History" pane

    SidebarIcon* _apiIcon;
    SidebarIcon* _historyIcon;
    QLabel* _title;
    SidebarIcon* _addButton;
    SidebarIcon* _clearButton;
    SidebarIcon* _exportHistoryButton;
    QLineEdit* _search;
    QStackedWidget* _panes;
    SavedTreeModel* _treeModel;
    SavedTreeView* _tree;
    HistoryList* _history;
};
