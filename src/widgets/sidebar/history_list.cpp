#include "widgets/sidebar/history_list.h"

#include "look/icons.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/sidebar/history_list_model.h"
#include "widgets/sidebar/history_list_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Posted at the window's repaint priority, so it comes after the repaint that an answer
// asked for in the same turn: the status the user waits for is drawn first, and the list
// (often not even on screen) regroups right after, in the same turn.
const QEvent::Type kRefreshEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

constexpr int kEmptyIconSize = 64;

QWidget* makeEmptyState(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* icon = new QLabel(page);
    icon->setPixmap(
        look::icon(look::Icon::history, QColor::fromRgba(look::kFaintGrey), kEmptyIconSize)
            .pixmap(kEmptyIconSize, kEmptyIconSize));
    icon->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(u"No history yet"_s, page);
    text->setObjectName(u"emptyHistoryText"_s);
    text->setAlignment(Qt::AlignCenter);
    QFont font = text->font();
    font.setPixelSize(13);
    text->setFont(font);
    // A style sheet of its own: the panel sets its palette on every part.
    text->setStyleSheet(u"color: %1;"_s.arg(look::css(QColor::fromRgba(look::kMutedGrey))));

    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(icon);
    layout->addSpacing(12);
    layout->addWidget(text);
    layout->addStretch(1);
    return page;
}
}  // namespace

HistoryList::HistoryList(RequestProvider& provider, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _now([] { return QDateTime::currentDateTime(); }),
      _model(new HistoryListModel(this)),
      _view(new HistoryListView(this)),
      _emptyState(makeEmptyState(this)),
      _stack(new QStackedLayout(this)) {
    _view->setObjectName(u"historyView"_s);
    _view->setModel(_model);
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_emptyState);
    _stack->addWidget(_view);
    _midnight.setSingleShot(true);
    // It fires at most once an hour; a coarse one could wake just before midnight.
    _midnight.setTimerType(Qt::PreciseTimer);
    connect(&_midnight, &QTimer::timeout, this, &HistoryList::_refresh);
    connect(_view, &HistoryListView::tileClicked, this, &HistoryList::_onTileClicked);
    connect(&_provider, &RequestProvider::historyPrepended, this, [this] {
        ++_pendingPrepends;
        _scheduleRefresh();
    });
    const auto regroup = [this] {
        _pendingRegroup = true;
        _scheduleRefresh();
    };
    connect(&_provider, &RequestProvider::historyCleared, this, regroup);
    connect(&_provider, &RequestProvider::historyReplaced, this, regroup);
    _refresh();
}

void HistoryList::setClock(std::function<QDateTime()> now) {
    _now = std::move(now);
    _today = {};  // labels made under the old clock go
    _refresh();
}

void HistoryList::showEvent(QShowEvent* event) {
    // Costs one clock reading when nothing changed; catches a midnight slept through.
    _refresh();
    QWidget::showEvent(event);
}

void HistoryList::_scheduleRefresh() {
    if (std::exchange(_refreshPending, true)) return;
    QCoreApplication::postEvent(this, new QEvent(kRefreshEvent), Qt::LowEventPriority);
}

bool HistoryList::event(QEvent* event) {
    if (event->type() != kRefreshEvent) return QWidget::event(event);
    if (_refreshPending) _refresh();  // a refresh since the request already did the work
    return true;
}

void HistoryList::_wakeAtMidnight(const QDateTime& now) {
    constexpr qint64 kHourMs = 60 * 60 * 1000;
    const qint64 untilMidnight = now.msecsTo(now.date().addDays(1).startOfDay());
    _midnight.start(static_cast<int>(std::clamp<qint64>(untilMidnight, 1, kHourMs)));
}

QDate HistoryList::_localDate(const HistoryItem& item,
                              const QHash<QString, EntryDay>& known) const {
    const auto found = known.constFind(item.id);
    if (found != known.cend() && found->timestamp == item.timestamp) return found->date;
    return item.timestamp.toLocalDateTime().date();
}

QString HistoryList::_getDateLabel(QDate day) {
    const auto found = _dayLabels.constFind(day);
    if (found != _dayLabels.cend()) return *found;
    QString label;
    if (day == _today) {
        label = u"Today"_s;
    } else if (day == _today.addDays(-1)) {
        label = u"Yesterday"_s;
    } else {
        static const QLocale english(QLocale::English, QLocale::UnitedStates);
        label = english.toString(day, u"MMMM d, yyyy"_s);
    }
    _dayLabels.insert(day, label);
    return label;
}

HistoryList::Groups HistoryList::_groupByDate(const QList<HistoryItem>& history) {
    // The cache is rebuilt from the entries shown, so entries that left the history
    // leave it too.
    QHash<QString, EntryDay> entryDays;
    entryDays.reserve(history.size());
    QHash<QDate, qsizetype> groupOfDay;
    Groups groups;
    for (const HistoryItem& item : history) {
        const QDate day = _localDate(item, _entryDays);
        entryDays.insert(item.id, {item.timestamp, day});
        auto group = groupOfDay.constFind(day);
        if (group == groupOfDay.cend()) {
            group = groupOfDay.insert(day, groups.size());
            groups.append({_getDateLabel(day), {}});
        }
        groups[*group].second.append(item);
    }
    _entryDays = std::move(entryDays);
    return groups;
}

bool HistoryList::_matches(const HistoryItem& item) const {
    if (_filter.isEmpty()) return true;
    return item.request.method.contains(_filter, Qt::CaseInsensitive) ||
           item.request.url.contains(_filter, Qt::CaseInsensitive) ||
           (item.responseStatus &&
            QString::number(*item.responseStatus).contains(_filter, Qt::CaseInsensitive));
}

void HistoryList::_refresh() {
    _refreshPending = false;
    const QDateTime now = _now();
    _wakeAtMidnight(now);
    const QList<HistoryItem>& history = _provider.history();
    const qsizetype prepended = std::exchange(_pendingPrepends, 0);
    const bool regroup = std::exchange(_pendingRegroup, false);
    if (now.date() == _today && !regroup) {
        if (history.isSharedWith(_shownHistory)) return;
        if (prepended > 0 && _prependRows(history, prepended)) {
            _shownHistory = history;
            _stack->setCurrentWidget(history.isEmpty() ? _emptyState
                                                       : static_cast<QWidget*>(_view));
            return;
        }
    } else if (now.date() != _today) {
        _today = now.date();
        _dayLabels.clear();
    }
    _shownHistory = history;

    QList<HistoryListModel::Row> rows;
    for (const auto& [label, items] : _groupByDate(history)) {
        const qsizetype heading = rows.size();
        rows.append({.isHeading = true, .label = label, .item = {}});
        for (const HistoryItem& item : items)
            if (_matches(item)) rows.append({.isHeading = false, .label = {}, .item = item});
        if (rows.size() == heading + 1) rows.removeLast();  // a day with no match
    }
    _model->setRows(std::move(rows));
    _stack->setCurrentWidget(history.isEmpty() ? _emptyState : static_cast<QWidget*>(_view));
}

bool HistoryList::_prependRows(const QList<HistoryItem>& history, qsizetype count) {
    // What is left of the rows shown must be the entries after the new ones, in order.
    const qsizetype dropped = _shownHistory.size() + count - history.size();
    if (count > history.size() || dropped < 0 || dropped > _shownHistory.size()) return false;
    const qsizetype kept = _shownHistory.size() - dropped;
    if (kept > 0 && (history.at(count).id != _shownHistory.first().id ||
                     history.at(history.size() - 1).id != _shownHistory.at(kept - 1).id)) {
        return false;
    }
    // The new entries go on top together: they must all be of one day, and that day must
    // not already have a heading further down.
    const QDate day = _localDate(history.first(), _entryDays);
    for (qsizetype i = 1; i < count; ++i)
        if (_localDate(history.at(i), _entryDays) != day) return false;
    const QString label = _getDateLabel(day);
    const QList<HistoryListModel::Row>& shown = _model->rows();
    for (qsizetype row = 1; row < shown.size(); ++row)
        if (shown.at(row).isHeading && shown.at(row).label == label) return false;

    // The oldest entries leave from the bottom; a heading left with no tile goes too.
    for (qsizetype i = _shownHistory.size() - 1; i >= kept; --i) {
        const QString& id = _shownHistory.at(i).id;
        _entryDays.remove(id);
        const QList<HistoryListModel::Row>& rows = _model->rows();
        qsizetype row = rows.size() - 1;
        while (row >= 0 && (rows.at(row).isHeading || rows.at(row).item.id != id)) --row;
        if (row < 0) continue;  // not shown under the filter
        const bool last = row + 1 == rows.size() || rows.at(row + 1).isHeading;
        const bool alone = last && row > 0 && rows.at(row - 1).isHeading;
        _model->removeRowsAt(int(alone ? row - 1 : row), alone ? 2 : 1);
    }

    QList<HistoryListModel::Row> tiles;
    for (qsizetype i = 0; i < count; ++i) {
        const HistoryItem& item = history.at(i);
        _entryDays.insert(item.id, {item.timestamp, day});
        if (_matches(item)) tiles.append({.isHeading = false, .label = {}, .item = item});
    }
    if (tiles.isEmpty()) return true;
    const QList<HistoryListModel::Row>& rows = _model->rows();
    if (!rows.isEmpty() && rows.first().isHeading && rows.first().label == label) {
        _model->insertRowsAt(1, std::move(tiles));
    } else {
        tiles.prepend({.isHeading = true, .label = label, .item = {}});
        _model->insertRowsAt(0, std::move(tiles));
    }
    return true;
}

void HistoryList::setFilter(const QString& text) {
    if (text == _filter) return;
    _filter = text;
    _pendingRegroup = true;  // regrouped through the filter at once
    _refresh();
}

void HistoryList::_onTileClicked(int row) {
    const HistoryItem* item = _model->itemAt(row);
    if (!item) return;
    const RequestModel request = item->request;  // copied: the rows may change under the call
    _provider.loadRequest(request);
}
