#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class RequestProvider;
class SideScrollArea;
struct RequestModel;

namespace request_tab_bar_detail {
class Entry;
}

// The strip of open request tabs above the request panel: one fixed-width entry per tab
// in the order of `tabs`, the active one marked. A click on an entry activates its tab,
// its cross closes it. Each change of the workspace touches only the entries it concerns:
// a new tab adds one, a closed tab removes one, a keystroke redraws one label.
class RequestTabBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestTabBar)

public:
    static constexpr int kEntryWidth = 160;
    static constexpr int kHeight = 40;

    // The provider is borrowed and must outlive the view.
    explicit RequestTabBar(RequestProvider& provider, QWidget* parent = nullptr);
    ~RequestTabBar() override;

    // The label of an entry before it is fitted to the entry: the name when present (even
    // empty), else the URL, else "New Request"; over 20 UTF-16 units it is cut to 17 and
    // "..." is added.
    [[nodiscard]] static QString labelFor(const RequestModel& request);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Builds every entry anew; used once, at construction. Later changes go entry by entry.
    void _redraw();
    request_tab_bar_detail::Entry* _makeEntry(qsizetype index);
    void _display(qsizetype index);
    void _displayTab(const QString& id);
    void _onTabAdded(const QString& id, qsizetype index);
    void _onTabClosed(const QString& id, qsizetype index);
    void _onActiveTabChanged(const QString& id);
    void _scrollToActive();
    [[nodiscard]] static QColor _getMethodColor(const QString& method);

    RequestProvider& _provider;
    SideScrollArea* _scrollArea;
    QWidget* _strip;
    QHBoxLayout* _stripLayout;
    QList<request_tab_bar_detail::Entry*> _entries;  // children of _strip, in tab order
    QString _shownActiveId;                          // to scroll a newly active entry into view
};
