#pragma once

#include "text/body_search.h"

#include <QHash>
#include <QWidget>

class BinaryBodyView;
class BusySpinner;
class FindBar;
class PrettyJsonView;
class ToggleChip;
class JsonBodyView;
class QLabel;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QTimer;
class QTabWidget;
class RequestProvider;
class ResponseHeadersView;
class ResponseTimingView;
class ScriptConsoleView;
class ScriptResultsView;

// The lower half of the right-hand column: what became of the active tab's last exchange.
// It only reads RequestProvider and draws again on every change; the first that holds of
// loading (a spinner), an error text, no response yet (a prompt), or else the summary band
// (status, time, size) over the body, with the response's headers and timing in tabs
// beside it.
//
// A redraw that finds the same response shows it without any work, however large its
// body: the body view keeps the buffer it was given and ignores being given it again.
class ResponseViewer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResponseViewer)

public:
    // The provider is borrowed and must outlive the view.
    explicit ResponseViewer(RequestProvider& provider, QWidget* parent = nullptr);
    ~ResponseViewer() override;

    // Green for 200 to 299, red for everything else (0, 1xx, 3xx, 4xx, 5xx).
    [[nodiscard]] static QColor statusColor(int statusCode);

    // The name "Save body as..." proposes for the shown response.
    [[nodiscard]] QString proposedFileName() const;
    // Writes the shown response's body, as the server sent it, to `path` (atomically).
    [[nodiscard]] bool saveBodyTo(const QString& path, QString* error) const;
    // Asks where, then saves; says so when it cannot.
    void saveBodyAs();
    // Whether a JSON body with a line over 1,000 characters opens indented (the default)
    // or as received.
    void setPrettyByDefault(bool pretty) { _prettyByDefault = pretty; }
    // Shows the find bar over a text body (Ctrl+F while the response has focus).
    void openFind();

private:
    void _offerTrust();
    void _redraw();
    void _showProgress();
    void _syncDetailTabs();
    void _showBodyForm();
    void _ensureBinaryView();
    void _showScripts();
    void _followTabWithFind();
    [[nodiscard]] QWidget* _buildResponsePage();

    RequestProvider& _provider;
    QStackedLayout* _pages;
    QWidget* _loadingPage;
    BusySpinner* _spinner;
    QLabel* _elapsedLabel;
    QTimer* _elapsedTick;
    QLabel* _errorLabel;
    QLabel* _promptLabel;
    QWidget* _responsePage;
    QLabel* _statusLabel;
    QLabel* _timeLabel;
    QLabel* _sizeLabel;
    QLabel* _unresolvedLabel;  // "Unresolved variables: a, b" after the three texts
    QLabel* _testsLabel;       // "Tests: 3/4 passed" when the send had tests
    ScriptResultsView* _tests;
    ToggleChip* _consoleButton;
    ScriptConsoleView* _console = nullptr;  // made when first shown
    QLabel* _authWithheldLabel = nullptr;
    QLabel* _unverifiedLabel = nullptr;
    QPushButton* _trustButton = nullptr;  // "Trust This Certificate…"
    QTabWidget* _tabs;
    QWidget* _bodyPage;
    QStackedWidget* _bodyStack;
    JsonBodyView* _body;
    FindBar* _find = nullptr;  // made when first opened
    // The find bar shows the search of one tab's response: `_findTabId`'s. Each other tab
    // whose bar was open keeps its query here until it is shown again or closed.
    QString _findTabId;
    QHash<QString, BodySearch::Query> _findQueries;
    PrettyJsonView* _pretty;
    ToggleChip* _prettyButton;
    bool _prettyByDefault = true;
    BinaryBodyView* _binary = nullptr;  // each of these three made when first shown
    QWidget* _headersPage;
    ResponseHeadersView* _headers = nullptr;
    QWidget* _timingPage;
    ResponseTimingView* _timing = nullptr;
};
