#include "screens/home_screen.h"

#include "look/palette.h"
#include "look/theme.h"
#include "models/saved_tree.h"
#include "models/window_state.h"
#include "providers/request_provider.h"
#include "providers/run_provider.h"
#include "runner/run_plan.h"
#include "widgets/editor/request_panel.h"
#include "widgets/editor/request_tab_bar.h"
#include "widgets/editor/request_tabs.h"
#include "widgets/interchange/import_notice.h"
#include "widgets/response/find_bar.h"
#include "widgets/response/response_viewer.h"
#include "widgets/runner/run_dialog.h"
#include "widgets/runner/runner_view.h"
#include "widgets/shell/app_menu_bar.h"
#include "widgets/shell/quick_open.h"
#include "widgets/shell/store_warning.h"
#include "widgets/sidebar/sidebar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace home_screen_detail {

// The line between the editor and the response: 1 pixel in the divider colour of the
// theme in force, with a few pixels either side to take hold of.
class Divider final : public QWidget {
public:
    static constexpr int kGrab = 3;

    Divider(EditorResponseSplit* split) : QWidget(split), _split(split) {
        setCursor(Qt::SplitVCursor);
        setAccessibleName(QStringLiteral("Resize editor and response"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, kGrab, width(), 1),
                                theme::dividerColor(look::isDark(palette())));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        _split->dragTo(mapToParent(event->position().toPoint()).y());
    }

private:
    EditorResponseSplit* _split;
};

// The sidebar's right edge, a few pixels wide, laid over the line between the sidebar and
// the rest: it takes no room of its own, so the default layout is the same to the pixel.
class SidebarGrip final : public QWidget {
public:
    static constexpr int kWidth = 6;

    explicit SidebarGrip(HomeScreen* home) : QWidget(home), _home(home) {
        setCursor(Qt::SplitHCursor);
        setAccessibleName(QStringLiteral("Resize sidebar"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        _home->dragSidebarTo(mapToParent(event->position().toPoint()).x());
    }

private:
    HomeScreen* _home;
};

}  // namespace home_screen_detail

using home_screen_detail::Divider;
using home_screen_detail::SidebarGrip;

// The editor tabs above, the response viewer below, the divider between. Neither view's
// preferred or minimum size moves the split: only the user's drag does. At the default
// share the two are of exactly the same height.
EditorResponseSplit::EditorResponseSplit(QWidget* top, QWidget* bottom, QWidget* parent)
    : QWidget(parent), _top(top), _bottom(bottom) {
    top->setParent(this);
    bottom->setParent(this);
    _divider = new Divider(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize EditorResponseSplit::sizeHint() const {
    return {400, 400};
}

QSize EditorResponseSplit::minimumSizeHint() const {
    return {0, 0};
}

void EditorResponseSplit::setShare(double share) {
    share = std::clamp(share, 0.1, 0.9);
    if (share == _share) return;
    _share = share;
    _place();
}

void EditorResponseSplit::dragTo(int y) {
    const int span = std::max(1, height() - 1);
    setShare(double(y) / span);
    Q_EMIT moved();
}

void EditorResponseSplit::resizeEvent(QResizeEvent*) {
    _place();
}

void EditorResponseSplit::_place() {
    const int w = width();
    const int span = std::max(0, height() - 1);
    // At an even split an odd height leaves its spare pixel empty below, so that the
    // halves match exactly.
    const int top = _share == 0.5 ? span / 2 : int(std::lround(span * _share));
    const int bottom = _share == 0.5 ? span / 2 : span - top;
    _top->setGeometry(0, 0, w, top);
    _bottom->setGeometry(0, top + 1, w, bottom);
    _divider->setGeometry(0, top - Divider::kGrab, w, 2 * Divider::kGrab + 1);
    _divider->raise();
}

HomeScreen::HomeScreen(RequestProvider& requestProvider, ThemeProvider& themeProvider,
                       QWidget* parent)
    : QWidget(parent),
      _provider(requestProvider),
      _menuBar(
          new AppMenuBar(requestProvider, requestProvider.environments(), themeProvider, this)) {
    // The window itself is see-through (it was the splash's), so the screen paints the
    // theme's window background over all of it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    screen->addWidget(_menuBar);
    screen->addWidget(new StoreWarning(requestProvider, this));

    // The sidebar keeps its width when the window changes size; the user drags its edge.
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    screen->addLayout(row, 1);
    _sidebar = new Sidebar(requestProvider, this);
    row->addWidget(_sidebar);

    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    row->addLayout(column, 1);
    auto* tabBar = new RequestTabBar(requestProvider, this);
    column->addWidget(tabBar);
    // Below the tabs: the request editor, or the page of the runner tab that is active.
    _pages = new QStackedWidget(this);
    column->addWidget(_pages, 1);
    _editorPage = new QWidget(_pages);
    _pages->addWidget(_editorPage);
    auto* editorColumn = new QVBoxLayout(_editorPage);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(0);
    _panel = new RequestPanel(requestProvider, requestProvider.environments(), this);
    connect(tabBar, &RequestTabBar::sendAndSaveRequested, _panel, &RequestPanel::sendAndSaveToFile);
    // The Save dialog offers the folder of the entry selected in the side panel first: the
    // folder itself, or the one that holds the selected request.
    _panel->setDefaultSaveFolder([this]() -> std::optional<QString> {
        const std::optional<QString> selected = _sidebar->selectedEntryId();
        if (!selected) return std::nullopt;
        const SidebarItem* item = saved_tree::find(_provider.savedItems(), *selected);
        if (!item) return std::nullopt;
        return item->isFolder() ? std::optional(item->id) : _provider.folderOf(item->id);
    });
    editorColumn->addWidget(_panel);
    _response = new ResponseViewer(requestProvider);
    _split = new EditorResponseSplit(new RequestTabs(requestProvider), _response, this);
    editorColumn->addWidget(_split, 1);
    _grip = new SidebarGrip(this);
    restoreLayout(WindowState::kSidebarWidth, 0.5);

    connect(_split, &EditorResponseSplit::moved, this, &HomeScreen::layoutChanged);
    _runs = new RunProvider(requestProvider, this);
    connect(_sidebar, &Sidebar::runFolderRequested, this, &HomeScreen::openRunDialog);
    connect(&requestProvider, &RequestProvider::activeTabChanged, this, &HomeScreen::_showPage);
    connect(&requestProvider, &RequestProvider::tabClosed, this, [this](const QString& id) {
        if (RunnerView* view = _runnerViews.take(id)) view->deleteLater();
    });
    _showPage();
    connect(&requestProvider, &RequestProvider::secretsNotice, this,
            [this](const QString& text) { ImportNotice::show(window(), text, {}); });
    _installShortcuts();
}

namespace {

// A text editor that takes Tab as text: there Ctrl+Tab is the way out, not a tab switch.
bool takesTab(const QWidget* widget) {
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->tabChangesFocus() && !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->tabChangesFocus() && !rich->isReadOnly();
    return false;
}

FindBar* findBarAround(QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (auto* bar = qobject_cast<FindBar*>(widget)) return bar;
    return nullptr;
}

}  // namespace

void HomeScreen::_installShortcuts() {
    const auto add = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
        return shortcut;
    };
    // The editor's keys do nothing while a runner tab is shown.
    const auto onEditor = [this](auto action) {
        return [this, action] {
            if (_pages->currentWidget() == _editorPage) action();
        };
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Return), onEditor([this] { _panel->sendOrCancel(); }));
    add(QKeySequence(Qt::CTRL | Qt::Key_Enter), onEditor([this] { _panel->sendOrCancel(); }));
    add(QKeySequence(Qt::CTRL | Qt::Key_L), onEditor([this] { _panel->focusUrl(); }));

    // Esc belongs to the window only while a send runs; a dialog is a window of its own,
    // and the find bar keeps its Esc.
    QShortcut* cancel = add(QKeySequence(Qt::Key_Escape), [this] {
        // What Esc does there: the bar closes, the send goes on.
        if (FindBar* bar = findBarAround(QApplication::focusWidget())) {
            bar->close();
            return;
        }
        _provider.cancelRequest();
    });
    const auto followLoading = [this, cancel] { cancel->setEnabled(_provider.isLoading()); };
    followLoading();
    connect(&_provider, &RequestProvider::activeTabChanged, cancel, followLoading);
    connect(&_provider, &RequestProvider::tabChanged, cancel,
            [followLoading](const QString&, TabFields fields) {
                if (fields & TabField::loading) followLoading();
            });

    const auto step = [this](int by) {
        if (takesTab(QApplication::focusWidget())) {
            focusNextPrevChild(by > 0);
            return;
        }
        const qsizetype count = _provider.tabs().size();
        const qsizetype at = _provider.tabIndex(_provider.activeTabId());
        _provider.setActiveTab(_provider.tabs().at((at + by + count) % count).id);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), [step] { step(1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [step] { step(-1); });
    for (int n = 1; n <= 9; ++n) {
        add(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n)), [this, n] {
            if (n <= _provider.tabs().size()) _provider.setActiveTab(_provider.tabs().at(n - 1).id);
        });
    }

    connect(_menuBar, &AppMenuBar::saveRequested, _panel, onEditor([this] { _panel->save(); }));
    connect(_menuBar, &AppMenuBar::quickOpenRequested, this, &HomeScreen::openQuickOpen);
    connect(_menuBar, &AppMenuBar::findRequested, _response,
            onEditor([this] { _response->openFind(); }));
    // The menu's Ctrl+F reaches the find bar from anywhere in the window; the viewer's own
    // key, which only works inside it, would make the key ambiguous there.
    for (QShortcut* own : _response->findChildren<QShortcut*>())
        if (own->key() == QKeySequence(QKeySequence::Find)) own->setEnabled(false);

    // A new tab starts at its URL.
    connect(&_provider, &RequestProvider::tabAdded, this, [this] {
        QTimer::singleShot(0, _panel, [this] {
            if (isVisible() && _pages->currentWidget() == _editorPage) _panel->focusUrl();
        });
    });
}

void HomeScreen::openRunDialog(const std::optional<QString>& folderId) {
    std::optional<RunPlan> plan =
        run_plan::forFolder(_provider.savedItems(), folderId.value_or(QString()), u"APIs"_s);
    if (!plan) return;  // the folder went away meanwhile
    if (plan->items.isEmpty()) {
        ImportNotice::show(window(), u"\u201c%1\u201d holds no requests to run"_s.arg(plan->name),
                           {});
        return;
    }
    auto* dialog = new RunDialog(std::move(*plan), _provider.environments(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &RunDialog::confirmed, this, [this, dialog] {
        RunOptions options = dialog->options();
        options.scriptTimeoutMs = _provider.scriptTimeLimitMs();
        _runs->startRun(
            dialog->plan(), std::move(options),
            {.variables = dialog->keepVariables(), .environmentId = dialog->environmentId()});
    });
    dialog->open();
}

RunnerView* HomeScreen::runnerView(const QString& tabId) const {
    return _runnerViews.value(tabId);
}

void HomeScreen::_showPage() {
    const RequestTab& tab = _provider.activeTab();
    if (!tab.isRunner) {
        _pages->setCurrentWidget(_editorPage);
        return;
    }
    RunnerView*& view = _runnerViews[tab.id];
    if (!view) {
        view = new RunnerView(*_runs, tab.id, _pages);
        _pages->addWidget(view);
    }
    _pages->setCurrentWidget(view);
}

void HomeScreen::openQuickOpen() {
    auto* palette = new QuickOpen(_provider.savedItems(), this);
    palette->setAttribute(Qt::WA_DeleteOnClose);
    connect(palette, &QuickOpen::chosen, this, [this](const QString& id) {
        const SidebarItem* item = saved_tree::find(_provider.savedItems(), id);
        if (item && item->request) {
            const RequestModel request = *item->request;  // the tree may change under the call
            _provider.loadRequest(request, id);
        }
    });
    palette->open();
}

void HomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(_focusedOnce, true)) return;
    // The URL is where work starts: focused, its text selected to be typed over.
    QTimer::singleShot(0, _panel, [this] { _panel->focusUrl(); });
}

int HomeScreen::sidebarWidth() const {
    return _sidebar->minimumWidth();
}

double HomeScreen::editorShare() const {
    return _split->share();
}

void HomeScreen::restoreLayout(int sidebarWidth, double editorShare) {
    _setSidebarWidth(sidebarWidth, false);
    _split->setShare(editorShare);
}

void HomeScreen::dragSidebarTo(int x) {
    if (_setSidebarWidth(x, true)) Q_EMIT layoutChanged();
}

bool HomeScreen::_setSidebarWidth(int width, bool leaveRoom) {
    // A drag leaves room for the request editor; a restored width is taken as stored (the
    // screen may not have its real size yet).
    const int most =
        leaveRoom ? std::max(WindowState::kSidebarMinWidth, this->width() - 400) : 4000;
    width = std::clamp(width, WindowState::kSidebarMinWidth, most);
    if (width == _sidebar->minimumWidth() && width == _sidebar->maximumWidth()) return false;
    _sidebar->setFixedWidth(width);
    _placeGrip();
    return true;
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeGrip();
}

void HomeScreen::_placeGrip() {
    const QRect side = _sidebar->geometry();
    const int right = _sidebar->x() + _sidebar->minimumWidth();
    _grip->setGeometry(right - SidebarGrip::kWidth / 2, side.y(), SidebarGrip::kWidth,
                       std::max(side.height(), height() - side.y()));
    _grip->raise();
}
