#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

class RequestProvider;
class SideScrollArea;
struct RequestModel;

namespace request_tab_bar_detail {
class Entry;
}

// The strip of open request tabs above the request panel: one fixed-width entry per tab
// in the order of `tabs`, the active one marked, a dot on those with unsaved changes. A
// click on an entry activates its tab, its cross closes it. Each change of the workspace touches
// only the entries it concerns: a keystroke redraws one label, a new or closed tab moves the
// entries after it.
//
// Only the tabs in view and a margin on either side have an entry widget (a few dozen at
// most); an entry scrolled far out of view goes back to a small pool and is handed to the
// next tab that comes into view. A thousand open tabs cost a thousand records, not a
// thousand sets of widgets.
class RequestTabBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestTabBar)

public:
    static constexpr int kEntryWidth = 160;
    static constexpr int kHeight = 40;
    // Entries kept on either side of the view: a flick of the wheel moves a few entries,
    // and binding widgets that were just let go would cost more than keeping them.
    static constexpr int kOverscan = 16;

    // The provider is borrowed and must outlive the view.
    explicit RequestTabBar(RequestProvider& provider, QWidget* parent = nullptr);
    ~RequestTabBar() override;

    // The label of an entry before it is fitted to the entry: the name when present (even
    // empty), cut to 17 UTF-16 units and "..." when over 20; else the URL, whole (the
    // entry shortens it host first, as elideUrl does, keeping its path and query); else
    // "New Request".
    [[nodiscard]] static QString labelFor(const RequestModel& request);

Q_SIGNALS:
    // The tab's context menu asked for its answer to go into a file; the tab has been made
    // the active one, and whoever asks for the file sends it.
    void sendAndSaveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Entry = request_tab_bar_detail::Entry;

    // Gives every tab in the window around the view an entry at its place, and takes the
    // entries of tabs that left it back into the pool.
    void _bindWindow();
    void _bindOnce();
    Entry* _takeEntry();
    void _release(Entry* entry);
    void _display(Entry* entry, qsizetype index);
    void _displayTab(const QString& id);
    void _onTabListChanged();
    void _onActiveTabChanged(const QString& id);
    // The context menu of one entry: Copy as cURL, Copy as Code…, Close Tab.
    void _showMenu(const QString& tabId, const QPoint& globalPos);
    void _scrollToActive();
    [[nodiscard]] static QColor _getMethodColor(const QString& method);

    RequestProvider& _provider;
    SideScrollArea* _scrollArea;
    QWidget* _strip;
    QHash<QString, Entry*> _bound;  // tab id -> its entry, for the tabs in the window
    QList<Entry*> _spare;           // hidden entries ready for the next tab in view
    QString _shownActiveId;         // to scroll a newly active entry into view
    bool _binding = false;
    bool _bindAgain = false;
};
