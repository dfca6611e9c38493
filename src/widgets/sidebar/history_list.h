#pragma once

#include "models/history_item.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

class HistoryListModel;
class HistoryListView;
class QStackedLayout;
class RequestProvider;

// The content of the side panel's "History" pane: every entry of `history`, newest
// first, under day headings ("Today", "Yesterday" or "March 5, 2024"), or the empty
// state. A click on an entry loads its request into the active tab, without a saved-entry
// id.
//
// It follows the history's signals, gathered into one pass at the end of the event-loop
// turn, after the window's repaint. Entries put in front (`historyPrepended`) become tiles
// inserted at the top, under the first heading when they are of its day and under a new
// heading otherwise; the oldest entry dropped takes its tile (and its heading, when it was
// the day's last) away. It regroups everything only when the history is cleared, the
// filter changes, the day turns (a timer wakes it at the next local midnight, at the
// latest an hour on, so a suspended machine catches up soon after it wakes; a pass that
// finds another date drops the day labels), or new entries do not fit at the top (a clock
// set back). Entries never change, so each entry's local date is worked out once and kept
// by id; each day's label once a day. A pass reads the clock once.
class HistoryList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryList)

public:
    using Groups = QList<std::pair<QString, QList<HistoryItem>>>;

    // The provider is borrowed and must outlive the view.
    explicit HistoryList(RequestProvider& provider, QWidget* parent = nullptr);

    // Replaces the clock that tells today's date (local time) and regroups at once. For
    // tests.
    void setClock(std::function<QDateTime()> now);

    // Shows only the entries whose method, URL or status contains `text` (any case), and
    // the day headings above them. Empty shows every entry.
    void setFilter(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // An entry's local date, with the instant it was worked out from: an id met again
    // with another time (a hand-edited file) is worked out anew.
    struct EntryDay {
        Timestamp timestamp;
        QDate date;
    };

    void _scheduleRefresh();
    void _refresh();
    // Puts the first `count` entries of `history` in front of the rows shown and drops the
    // tiles of entries no longer in it; false, with nothing changed, when they do not fit
    // at the top (the caller regroups).
    [[nodiscard]] bool _prependRows(const QList<HistoryItem>& history, qsizetype count);
    [[nodiscard]] bool _matches(const HistoryItem& item) const;
    void _wakeAtMidnight(const QDateTime& now);
    void _onTileClicked(int row);
    [[nodiscard]] Groups _groupByDate(const QList<HistoryItem>& history);
    [[nodiscard]] QDate _localDate(const HistoryItem& item,
                                   const QHash<QString, EntryDay>& known) const;
    [[nodiscard]] QString _getDateLabel(QDate day);

    RequestProvider& _provider;
    std::function<QDateTime()> _now;
    bool _refreshPending = false;
    qsizetype _pendingPrepends = 0;  // entries put in front since the last pass
    bool _pendingRegroup = false;
    QTimer _midnight;
    // What the rows show: the provider's list (shared, so an unchanged history is
    // recognised without comparing) and the day it was grouped on.
    QList<HistoryItem> _shownHistory;
    QDate _today;
    QHash<QString, EntryDay> _entryDays;
    QHash<QDate, QString> _dayLabels;  // for `_today`
    QString _filter;
    HistoryListModel* _model;
    HistoryListView* _view;
    QWidget* _emptyState;
    QStackedLayout* _stack;
};
