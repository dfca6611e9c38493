/*
 * Builds the side panel, with an icon rail, a header, a search field and two stacked panes for the
 * saved tree and the history, and connects it to the request provider. Tree signals bring ids,
 * which are resolved to entries through the tree model where an entry is needed. Menus hand back a
 * string value for the chosen entry, and the matching action runs through _afterMenu once control
 * is back in the event loop. Dialogs open without blocking and change data through the provider
 * only when confirmed. Deleting an entry skips the dialog and offers an undo notice instead.
 */
#include "widgets/sidebar/sidebar.h"

#include "widgets/folder_settings/folder_settings_dialog.h"

#include "look/fonts.h"
#include "look/icons.h"
#include "look/logo.h"
#include "look/palette.h"
#include "look/theme.h"
#include "models/saved_tree.h"
#include "providers/request_provider.h"
#include "widgets/interchange/import_notice.h"
#include "widgets/interchange/interchange_actions.h"
#include "widgets/sidebar/clear_history_dialog.h"
#include "widgets/sidebar/history_list.h"
#include "widgets/sidebar/saved_tree_model.h"
#include "widgets/sidebar/saved_tree_view.h"
#include "widgets/sidebar/sidebar_icon.h"
#include "widgets/sidebar/sidebar_menu.h"
#include "widgets/sidebar/sidebar_text_dialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using look::Icon;

namespace {
constexpr int kLogoSize = 36;
constexpr int kRailIconSize = 40;
constexpr int kHeaderIconSize = 32;
}  // namespace

// The order of the steps matters: all widgets are created first, then connected, then given their
// palette, and the first pane is selected last. A widget added to the panel belongs above the
// palette step.
Sidebar::Sidebar(RequestProvider& provider, QWidget* parent)
    : QWidget(parent), _provider(provider) {
    // The main window lets the user change it, from kMinWidth up.
    setFixedWidth(kWidth);

    // The icon rail.
    auto* rail = new QWidget(this);
    rail->setFixedWidth(kRailWidth);
    auto* logo = new QLabel(rail);
    logo->setFixedSize(kLogoSize, kLogoSize);
    // The corner radius works out as 36 / 4.5 = 8. A screen with ratio 1 passes 2.0 as the last
    // argument, while a higher ratio such as 1.5 is passed unchanged.
    logo->setPixmap(look::roundedLogo(kLogoSize, kLogoSize / 4.5,
                                      devicePixelRatioF() > 1 ? devicePixelRatioF() : 2.0));
    logo->setAccessibleName(u"Brindlewick API Editor"_s);
    _apiIcon = new SidebarIcon(Icon::api, u"APIs"_s, kRailIconSize, rail);
    _apiIcon->setObjectName(u"railApis"_s);
    _historyIcon = new SidebarIcon(Icon::history, u"History"_s, kRailIconSize, rail);
    _historyIcon->setObjectName(u"railHistory"_s);
    // These two have no action of their own yet; they are shown as part of the rail.
    auto* bugReport = new SidebarIcon(Icon::bugReport, u"Report a bug"_s, kRailIconSize, rail);
    bugReport->setObjectName(u"railBugReport"_s);
    auto* settings = new SidebarIcon(Icon::settings, u"Settings"_s, kRailIconSize, rail);
    settings->setObjectName(u"railSettings"_s);

    auto* railLayout = new QVBoxLayout(rail);
    railLayout->setContentsMargins(0, 16, 0, 16);
    railLayout->setSpacing(8);
    railLayout->addWidget(logo, 0, Qt::AlignHCenter);
    railLayout->addSpacing(16);
    railLayout->addWidget(_apiIcon, 0, Qt::AlignHCenter);
    railLayout->addWidget(_historyIcon, 0, Qt::AlignHCenter);
    railLayout->addWidget(bugReport, 0, Qt::AlignHCenter);
    // The stretch takes up the spare height, which holds the settings icon at the bottom of the
    // rail.
    railLayout->addStretch(1);
    railLayout->addWidget(settings, 0, Qt::AlignHCenter);

    // The pane column: header, search field, pane.
    auto* column = new QWidget(this);
    _title = new QLabel(column);
    _title->setObjectName(u"paneTitle"_s);
    _title->setFont(look::resized(font(), 16, QFont::DemiBold));
    _addButton = new SidebarIcon(Icon::plus, u"Add"_s, kHeaderIconSize, column);
    _addButton->setObjectName(u"addButton"_s);
    _clearButton = new SidebarIcon(Icon::trash, u"Clear History"_s, kHeaderIconSize, column);
    _clearButton->setObjectName(u"clearHistoryButton"_s);
    _clearButton->setToolTip(u"Clear History"_s);
    _exportHistoryButton =
        new SidebarIcon(Icon::openInNew, u"Export as HAR…"_s, kHeaderIconSize, column);
    _exportHistoryButton->setObjectName(u"exportHistoryButton"_s);
    _exportHistoryButton->setToolTip(u"Export as HAR…"_s);

    _search = new QLineEdit(column);
    _search->setObjectName(u"searchField"_s);
    _search->setPlaceholderText(u"Search"_s);
    _search->setAccessibleName(u"Search"_s);
    QAction* searchIcon = _search->addAction(
        look::icon(Icon::search, QColor::fromRgba(look::kCaption), 16), QLineEdit::LeadingPosition);
    searchIcon->setText(u"Search"_s);
    _search->setFont(look::resized(font(), 13, QFont::Normal));
    // Focus changes only the colour of the border and not its width, so the text does not shift
    // when the field is entered. The four colours fill %1 to %4 in order.
    _search->setStyleSheet(
        u"QLineEdit { background-color: %1; color: %2; border: 1px solid %3;"
        " border-radius: 8px; padding: 5px 6px; }"
        "QLineEdit:focus { border: 1px solid %4; }"_s.arg(
            look::css(QColor::fromRgba(look::kWhite)),
            look::css(QColor::fromRgba(look::kNearBlack)),
            look::css(QColor::fromRgba(look::kBorder)),
            look::css(QColor::fromRgba(look::kAccent))));

    // The model is a child of the panel and the view a child of the column, so neither owns the
    // other.
    _treeModel = new SavedTreeModel(_provider, this);
    _tree = new SavedTreeView(column);
    _tree->setObjectName(u"savedTree"_s);
    _tree->setModel(_treeModel);
    _history = new HistoryList(_provider, column);
    _history->setObjectName(u"historyList"_s);
    _panes = new QStackedWidget(column);
    // The order of these two calls fixes the page numbers that _setSelectedPane relies on: 0 for
    // the tree and 1 for the history.
    _panes->addWidget(_tree);
    _panes->addWidget(_history);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 10, 6);
    header->addWidget(_title, 1);
    header->addWidget(_addButton);
    header->addWidget(_exportHistoryButton);
    header->addWidget(_clearButton);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 4, 12, 10);
    searchRow->addWidget(_search);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addLayout(header);
    columnLayout->addLayout(searchRow);
    columnLayout->addWidget(_panes, 1);

    auto* layout = new QHBoxLayout(this);
    // The one-pixel margin and the one-pixel spacing below leave uncovered the strips where
    // paintEvent draws its lines. Changing either means changing the other side too.
    layout->setContentsMargins(0, 0, 1, 0);  // the line along the right edge
    layout->setSpacing(0);
    layout->addWidget(rail);
    layout->addSpacing(1);  // the divider between rail and column
    layout->addWidget(column, 1);

    connect(_apiIcon, &SidebarIcon::clicked, this, [this] { _setSelectedPane(0); });
    connect(_historyIcon, &SidebarIcon::clicked, this, [this] { _setSelectedPane(1); });
    connect(_addButton, &SidebarIcon::clicked, this, &Sidebar::_showAddMenu);
    connect(_clearButton, &SidebarIcon::clicked, this, &Sidebar::_showClearHistoryDialog);
    connect(_exportHistoryButton, &SidebarIcon::clicked, this,
            [this] { interchange_actions::exportHistory(_provider, this); });
    connect(_tree, &SavedTreeView::folderToggled, this,
            [this](const QString& id) { _provider.toggleExpansion(id); });
    connect(_tree, &SavedTreeView::requestOpened, this, [this](const QString& id) {
        // The id is resolved again here because the signal carries no entry. If the tree no longer
        // has it, or it holds no request, nothing is loaded.
        const SidebarItem* item = _treeModel->itemAt(_treeModel->rowOf(id));
        if (item && item->request) {
            const RequestModel request = *item->request;  // the tree is rebuilt by the call
            _provider.loadRequest(request, id);
        }
    });
    // Both panes follow the field, so switching panes keeps what is typed meaningful.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Both filters get the trimmed text, so typing only spaces has the same effect as an empty
        // field.
        _treeModel->setFilter(text.trimmed());
        _history->setFilter(text.trimmed());
    });
    // Sends the field's events through eventFilter first, which is where Esc is handled.
    _search->installEventFilter(this);
    // Rename and delete act on the selected entry, only while the tree has the focus: in
    // a text field these keys edit text.
    const auto onCurrent = [this](auto action) {
        // Wraps an action that takes an entry into a slot without arguments. The current row is
        // read when the key is pressed, not when the shortcut is connected. Without a current row
        // the number is -1, and the action runs only if the model returns an entry.
        return [this, action] {
            if (const SidebarItem* item = _treeModel->itemAt(_tree->currentIndex().row()))
                action(*item);
        };
    };
    auto* rename = new QShortcut(QKeySequence(Qt::Key_F2), _tree);
    rename->setContext(Qt::WidgetShortcut);
    connect(rename, &QShortcut::activated, this,
            onCurrent([this](const SidebarItem& item) { _showRenameDialog(item); }));
    auto* remove = new QShortcut(QKeySequence(QKeySequence::Delete), _tree);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this,
            onCurrent([this](const SidebarItem& item) { _delete(item); }));
    auto* undo = new QShortcut(QKeySequence(QKeySequence::Undo), _tree);
    undo->setContext(Qt::WidgetShortcut);
    connect(undo, &QShortcut::activated, this, [this] { _provider.undoTree(); });
    // Both usual keys for redo, named one by one: the platform's own list may hold one of
    // them, and two shortcuts on one key in one widget cancel each other.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
        auto* redo = new QShortcut(keys, _tree);
        redo->setContext(Qt::WidgetShortcut);
        connect(redo, &QShortcut::activated, this, [this] { _provider.redoTree(); });
    }
    connect(_tree, &SavedTreeView::contextMenuRequested, this,
            [this](const QPoint& globalPos, const QString& id) {
                // An empty id stands for the space below the entries and opens the root menu. An
                // id that the model no longer finds opens no menu at all.
                if (id.isEmpty())
                    _showRootMenu(globalPos);
                else if (const SidebarItem* item = _treeModel->itemAt(_treeModel->rowOf(id)))
                    _showContextMenu(globalPos, *item);
            });

    // Under an application style sheet children do not inherit a parent's palette, so
    // every part gets the panel's colours itself (scroll bars and labels included).
    const QPalette light = theme::fixedLightPalette();
    setPalette(light);
    // The search is recursive but sees only widgets that exist at this point, so menus and dialogs
    // created later are not covered by it.
    for (QWidget* child : findChildren<QWidget*>()) child->setPalette(light);

    // Besides choosing the page, this first call sets the title and hides the header buttons of
    // the other pane, none of which has been done so far.
    _setSelectedPane(0);
}

// One Esc press can arrive twice. It comes first as ShortcutOverride, and accepting that tells the
// toolkit to deliver the key to the field instead of triggering a shortcut. The KeyPress that
// follows does the clearing. With an empty field both events pass through, so Esc keeps whatever
// meaning it has elsewhere.
bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    // Esc empties the search; while there is text to clear, the key is the field's.
    if (watched == _search &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !_search->text().isEmpty()) {
        event->accept();
        if (event->type() == QEvent::KeyPress) _search->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The four fills cover the width without gap or overlap: rail, divider, pane column and right edge
// line. With a width of 300 and a rail of 60, that is 60 + 1 + 238 + 1 = 300, which is why the
// column subtracts 2.
void Sidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int h = height();
    const QColor line = QColor::fromRgba(look::kBorder);
    painter.fillRect(QRect(0, 0, kRailWidth, h), QColor::fromRgba(look::kWhite));
    painter.fillRect(QRect(kRailWidth, 0, 1, h), line);
    painter.fillRect(QRect(kRailWidth + 1, 0, width() - kRailWidth - 2, h),
                     QColor::fromRgba(look::kPanelBackground));
    painter.fillRect(QRect(width() - 1, 0, 1, h), line);
}

// The number must match the order in which the pages were added to _panes. The add button belongs
// to the tree, and the clear and export buttons belong to the history, so they swap visibility
// together with the page.
void Sidebar::_setSelectedPane(int pane) {
    _selectedPane = pane;
    _apiIcon->setSelected(pane == 0);
    _historyIcon->setSelected(pane == 1);
    _title->setText(pane == 0 ? u"APIs"_s : u"History"_s);
    _addButton->setVisible(pane == 0);
    _clearButton->setVisible(pane == 1);
    _exportHistoryButton->setVisible(pane == 1);
    _panes->setCurrentIndex(pane);
}

// A zero-length timer postpones the action until the event loop runs again, so the menu's own
// handling is finished before a dialog opens. With the panel as context object, the action is
// dropped if the panel is destroyed first.
void Sidebar::_afterMenu(std::function<void()> action) {
    QTimer::singleShot(0, this, [this, action = std::move(action)] {
        // The panel may have been hidden between the choice and this call, and then the choice is
        // discarded.
        if (!isVisible()) return;
        action();
    });
}

void Sidebar::_showAddMenu() {
    auto* menu = new SidebarMenu(this);
    menu->setObjectName(u"addMenu"_s);
    // A new menu is built for each opening, so it must delete itself on closing; otherwise the
    // menus would pile up as children of the panel.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addEntry(u"New Request"_s, u"request"_s);
    menu->addEntry(u"New Folder"_s, u"folder"_s);
    menu->addEntry(u"Workspace Settings…"_s, u"workspaceSettings"_s);
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        // The value is copied out now, because the action belongs to the menu and may be gone when
        // the postponed step runs. The value "request" has no test of its own and ends in the last
        // branch.
        const QString value = action->data().toString();
        _afterMenu([this, value] {
            if (value == u"folder")
                _showCreateFolderDialog();
            else if (value == u"workspaceSettings")
                showFolderSettings(QString());
            else
                _provider.addNewTab();
        });
    });
    // Places the menu at the button's lower left corner. popup() returns at once, so the choice
    // arrives through the triggered signal and not as a return value.
    menu->popup(_addButton->mapToGlobal(QPoint(0, _addButton->height())));
}

void Sidebar::_showRootMenu(const QPoint& globalPos) {
    auto* menu = new SidebarMenu(this);
    menu->setObjectName(u"rootMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addEntry(u"New Folder"_s, u"folder"_s);
    menu->addEntry(u"Workspace Settings…"_s, u"settings"_s);
    menu->addEntry(u"Run Folder…"_s, u"run"_s);
    // These choices concern the workspace as a whole, so the run signal carries no id and the
    // settings get an empty one. _showContextMenu sends the folder's id in both cases.
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        const QString value = action->data().toString();
        _afterMenu([this, value] {
            if (value == u"folder")
                _showCreateFolderDialog();
            else if (value == u"run")
                Q_EMIT runFolderRequested(std::nullopt);
            else
                showFolderSettings(QString());
        });
    });
    menu->popup(globalPos);
}

// open() returns at once, so the caller receives the dialog while it is still being shown. The
// menus pass an empty id for the workspace's settings.
FolderSettingsDialog* Sidebar::showFolderSettings(const QString& folderId) {
    auto* dialog = new FolderSettingsDialog(_provider, folderId, this);
    dialog->open();
    return dialog;
}

// Reads the tree's current row, since the view keeps no selection. No current row, the drop zone
// and an empty id all give nullopt, so a returned id is never empty.
std::optional<QString> Sidebar::selectedEntryId() const {
    const QModelIndex current = _tree->currentIndex();
    if (!current.isValid() || current.data(SavedTreeModel::IsDropZoneRole).toBool())
        return std::nullopt;
    const QString id = current.data(SavedTreeModel::ItemIdRole).toString();
    return id.isEmpty() ? std::nullopt : std::optional(id);
}

void Sidebar::_showContextMenu(const QPoint& globalPos, const SidebarItem& item) {
    auto* menu = new SidebarMenu(this);
    menu->setObjectName(u"contextMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addEntry(u"Rename"_s, u"rename"_s);
    menu->addEntry(u"Duplicate"_s, u"duplicate"_s);
    menu->addEntry(u"Delete"_s, u"delete"_s, true);
    // Requests get only the three entries above. These four act on a folder, and their values are
    // tested further down, so a new entry needs a branch there as well.
    if (item.isFolder()) {
        menu->addEntry(u"Export Collection…"_s, u"export"_s);
        menu->addEntry(u"New Request"_s, u"newRequest"_s);
        menu->addEntry(u"Folder Settings…"_s, u"settings"_s);
        menu->addEntry(u"Run Folder…"_s, u"run"_s);
    }
    // The entry as it was when the menu opened is what the choice acts on.
    connect(menu, &QMenu::triggered, this, [this, item](QAction* action) {
        const QString value = action->data().toString();
        _afterMenu([this, item, value] {
            if (value == u"rename")
                _showRenameDialog(item);
            else if (value == u"duplicate")
                _provider.duplicateItem(item.id);
            else if (value == u"delete")
                _delete(item);
            else if (value == u"export")
                interchange_actions::exportCollection(_provider, item.id, this);
            else if (value == u"newRequest")
                _provider.addRequestToFolder(item.id);
            else if (value == u"settings")
                showFolderSettings(item.id);
            else if (value == u"run")
                Q_EMIT runFolderRequested(item.id);
        });
    });
    menu->popup(globalPos);
}

void Sidebar::_delete(const SidebarItem& item) {
    // Deleting stays immediate; the notice offers the way back for a few seconds.
    QString title = u"Deleted \u201c%1\u201d"_s.arg(item.name);
    // The count is appended after the name has been filled in, so a name that contains "%1" is
    // left as it is. A folder with three requests adds " (3 requests)", and one with a single
    // request adds " (1 request)".
    if (item.isFolder()) {
        const qsizetype requests = saved_tree::countRequests(item);
        title +=
            requests == 1 ? u" (1 request)"_s : u" (%1 requests)"_s.arg(QString::number(requests));
    }
    // The title is finished before this call and the item is not read after it, because the
    // reference may point into the tree that the call changes.
    _provider.deleteItem(item.id);
    // This number identifies the delete among the tree's edits, so the notice can later tell
    // whether it is still the latest. With 0 no notice is shown.
    const quint64 edit = _provider.lastTreeEdit();
    if (edit == 0) return;
    // The notice is given the window, not the panel, and its callback may run after the panel is
    // gone. The guarded pointer is null by then, and Undo does nothing.
    QPointer<Sidebar> self(this);
    ImportNotice::show(window(), title, {}, u"Undo"_s, [self, edit] {
        // Only while the delete is still the latest edit: otherwise Undo would take back
        // something else.
        if (self && self->_provider.lastTreeEdit() == edit) self->_provider.undoTree();
    });
}

void Sidebar::_showRenameDialog(const SidebarItem& item) {
    auto* dialog = new SidebarTextDialog({.title = u"Rename"_s,
                                          .hint = u"Enter new name"_s,
                                          .text = item.name,
                                          .confirmLabel = u"Rename"_s,
                                          .focusField = true},
                                         this);
    dialog->setObjectName(u"renameDialog"_s);
    // Only the id is kept for the callback, because the dialog stays open after this method
    // returns and the item reference may no longer be valid by then.
    const QString id = item.id;
    connect(dialog, &SidebarTextDialog::confirmed, this,
            [this, id](const QString& name) { _provider.renameItem(id, name); });
    dialog->open();
}

void Sidebar::_showCreateFolderDialog() {
    auto* dialog = new SidebarTextDialog({.title = u"New Folder"_s,
                                          .hint = u"Enter folder name"_s,
                                          .text = {},
                                          .confirmLabel = u"Create"_s,
                                          .focusField = false},
                                         this);
    dialog->setObjectName(u"createFolderDialog"_s);
    // The folder is created only on confirmation, and the call passes a name but no parent folder.
    connect(dialog, &SidebarTextDialog::confirmed, this,
            [this](const QString& name) { _provider.addFolder(name); });
    dialog->open();
}

void Sidebar::_showClearHistoryDialog() {
    auto* dialog = new ClearHistoryDialog(this);
    dialog->setObjectName(u"clearHistoryDialog"_s);
    // Unlike _delete, which acts at once and offers an undo, clearing the history waits for the
    // dialog's confirmation.
    connect(dialog, &ClearHistoryDialog::confirmed, this, [this] { _provider.clearHistory(); });
    dialog->open();
}
