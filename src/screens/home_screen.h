#pragma once

#include <QHash>
#include <QWidget>

#include <optional>

class AppMenuBar;
class RequestPanel;
class RequestProvider;
class QStackedWidget;
class ResponseViewer;
class RunProvider;
class RunnerView;
class ThemeProvider;

class Sidebar;

namespace home_screen_detail {
class Divider;
class SidebarGrip;
}  // namespace home_screen_detail

// The editor above, the response below, a line between that the user can drag.
class EditorResponseSplit final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorResponseSplit)

public:
    EditorResponseSplit(QWidget* top, QWidget* bottom, QWidget* parent);

    [[nodiscard]] double share() const { return _share; }
    // The editor's part of the height, kept between 0.1 and 0.9.
    void setShare(double share);
    // Moves the line to `y` (in this widget), as a drag does.
    void dragTo(int y);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void moved();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place();

    QWidget* _top;
    QWidget* _bottom;
    home_screen_detail::Divider* _divider = nullptr;
    double _share = 0.5;
};

// The main window's one screen. It arranges the views, and each view follows the state it
// shows; what it holds is how the user sized the sidebar and the split, and the collection
// runs of the runner tabs (RunProvider) with the page of each runner tab once shown.
//
//   ┌──────────────── menu bar ────────────────┐
//   │ sidebar │ request tab bar                │
//   │         │ request panel                  │
//   │         │ editor tabs          ┐ halves  │
//   │         │ ─── divider (1 px) ──┤ until   │
//   │         │ response viewer      ┘ dragged │
//   └─────────┴────────────────────────────────┘
//   (below the tab bar: the active runner tab's page instead, when a runner tab is active)
//
// Its views are the first to ask for the RequestProvider. The keys that act on the whole
// window and have no menu item (send, cancel, tab switching, go to the URL) are its own;
// the others are on the menu items that show them.
class HomeScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeScreen)

public:
    HomeScreen(RequestProvider& requestProvider, ThemeProvider& themeProvider,
               QWidget* parent = nullptr);

    [[nodiscard]] AppMenuBar* menuBar() const { return _menuBar; }

    // Opens the quick-open palette over the window (Ctrl+P).
    void openQuickOpen();
    // "Run Folder…" for the folder `folderId`, or for the whole tree (nullopt).
    void openRunDialog(const std::optional<QString>& folderId);
    [[nodiscard]] RunProvider& runs() const { return *_runs; }
    // The page of a runner tab, once it was shown; null otherwise.
    [[nodiscard]] RunnerView* runnerView(const QString& tabId) const;

    [[nodiscard]] int sidebarWidth() const;
    [[nodiscard]] double editorShare() const;
    void restoreLayout(int sidebarWidth, double editorShare);
    // Puts the sidebar's edge at `x`, as a drag does (kept between 220 px and room for
    // the editor).
    void dragSidebarTo(int x);

Q_SIGNALS:
    // The user dragged the sidebar's edge or the line between editor and response.
    void layoutChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _installShortcuts();
    bool _setSidebarWidth(int width, bool leaveRoom);
    void _placeGrip();
    // The editor, or the active runner tab's page (made when first shown).
    void _showPage();

    RequestProvider& _provider;
    AppMenuBar* _menuBar;
    Sidebar* _sidebar = nullptr;
    RequestPanel* _panel = nullptr;
    ResponseViewer* _response = nullptr;
    QStackedWidget* _pages = nullptr;
    QWidget* _editorPage = nullptr;
    RunProvider* _runs = nullptr;
    QHash<QString, RunnerView*> _runnerViews;
    bool _focusedOnce = false;
    EditorResponseSplit* _split = nullptr;
    home_screen_detail::SidebarGrip* _grip = nullptr;
};
