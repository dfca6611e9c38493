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
// its cross closes it. Drawn from RequestProvider on every change; the entry widgets are
// reused from one drawing to the next so that nothing flickers while the user types.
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
    void _redraw();
    [[nodiscard]] static QColor _getMethodColor(const QString& method);

    RequestProvider& _provider;
    SideScrollArea* _scrollArea;
    QWidget* _strip;
    QHBoxLayout* _stripLayout;
    QList<request_tab_bar_detail::Entry*> _entries;  // children of _strip, in tab order
    QString _shownActiveId;                          // to scroll a newly active entry into view
};
