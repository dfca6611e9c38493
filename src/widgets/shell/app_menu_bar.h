#pragma once

#include "widgets/shell/website.h"

#include <QList>
#include <QMenuBar>

#include <functional>

class EnvironmentProvider;
class QAction;
class QMenu;
class RequestProvider;
struct RequestModel;
class ThemeProvider;

// The strip of five menus across the top of the main window: "File", "Edit",
// "Sample APIs", "Settings" and "Help". It holds no state; every item calls one operation
// of a provider, opens a web page or shows the About dialog. Each item's identifier is
// its QAction::data ("new", "exit", "theme_dark", ...; none where the item has none).
//
// Items that act after their list has closed post their work to the event loop; when it
// runs, work that needs the bar (new tab, samples, About) is dropped if the bar is no
// longer shown, while web pages are opened regardless.
class AppMenuBar final : public QMenuBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppMenuBar)

public:
    // All three are borrowed and must outlive the bar.
    AppMenuBar(RequestProvider& requestProvider, EnvironmentProvider& environments,
               ThemeProvider& themeProvider, QWidget* parent = nullptr);

    // Defaults to the system's URL opener. Tests put a recorder in its place.
    void setUrlOpener(website::UrlOpener openUrl);

    // The theme item whose mode is in force: the one the Settings menu marks.
    [[nodiscard]] QAction* markedThemeItem() const;

Q_SIGNALS:
    // Items whose work belongs to the window's views (File → Save, File → Quick Open…,
    // Edit → Find in Response), by menu or by their shortcut.
    void saveRequested();
    void quickOpenRequested();
    void findRequested();
    // File → Exit: the application root ends the program with `code`.
    void exitRequested(int code);

private:
    QMenu* _addMenu(const QString& title);
    void _buildFileMenu();
    void _buildEditMenu();
    void _buildSampleMenu();
    void _buildSettingsMenu();
    void _buildHelpMenu();

    void _later(std::function<void()> work);
    void _openLater(const QUrl& url);
    void _loadSample(const RequestModel& request);
    void _showRichAboutDialog();

    RequestProvider& _requestProvider;
    EnvironmentProvider& _environments;
    ThemeProvider& _themeProvider;
    website::UrlOpener _openUrl;
    QList<QAction*> _themeItems;
};
