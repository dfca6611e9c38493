#pragma once

#include "models/history_item.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>
#include <utility>

class HistoryListModel;
class HistoryListView;
class QStackedLayout;
class RequestProvider;

// The content of the side panel's "History" pane: every entry of `history`, newest
// first, under day headings ("Today", "Yesterday" or "March 5, 2024"), or the empty
// state. Labels and groups are worked out from the history and the clock at every
// redraw, so "Today" becomes "Yesterday" at the first redraw after midnight. A click on
// an entry loads its request into the active tab, without a saved-entry id.
class HistoryList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryList)

public:
    using Groups = QList<std::pair<QString, QList<HistoryItem>>>;

    // The provider is borrowed and must outlive the view.
    explicit HistoryList(RequestProvider& provider, QWidget* parent = nullptr);

    // Replaces the clock that tells today's date (local time). For tests.
    void setClock(std::function<QDateTime()> now);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _refresh();
    void _onTileClicked(int row);
    [[nodiscard]] Groups _groupByDate(const QList<HistoryItem>& history) const;
    [[nodiscard]] QString _getDateLabel(const Timestamp& timestamp) const;

    RequestProvider& _provider;
    std::function<QDateTime()> _now;
    HistoryListModel* _model;
    HistoryListView* _view;
    QWidget* _emptyState;
    QStackedLayout* _stack;
};
