/*
 * Turns the provider's history into rows of day headings and entries for a list view, or shows an
 * empty page when there are no entries. Construction, the provider's change signal, a new clock
 * and being shown all end in the same full rebuild, so nothing has to be patched row by row. A
 * click takes the opposite path: its row is looked up in the model and the request found there
 * goes back to the provider.
 */
#include "widgets/history_list.h"

#include "look/icons.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/history_list_model.h"
#include "widgets/history_list_view.h"

#include <QLabel>
#include <QLocale>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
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
    connect(_view, &HistoryListView::tileClicked, this, &HistoryList::_onTileClicked);
    connect(&_provider, &RequestProvider::changed, this, &HistoryList::_refresh);
    // The first fill needs the clock, the model and both stacked pages, so it comes last.
    _refresh();
}

// `now` must hold a callable: the redraw calls it for each entry, and an empty std::function
// throws.
void HistoryList::setClock(std::function<QDateTime()> now) {
    _now = std::move(now);
    _refresh();
}

// The day may have changed while the pane was hidden, without any signal from the provider, so the
// labels are worked out again before it appears.
void HistoryList::showEvent(QShowEvent* event) {
    _refresh();
    QWidget::showEvent(event);
}

// Compares calendar days, not elapsed hours: at 00:01 an entry from 23:59 is already "Yesterday".
// With today at March 1, 2024, February 29 gives "Yesterday" and February 28 gives "February 28,
// 2024". The fixed locale keeps month names in English beside the two English words.
QString HistoryList::_getDateLabel(const Timestamp& timestamp) const {
    const QDate today = _now().date();
    const QDate day = timestamp.toLocalDateTime().date();
    if (day == today) return u"Today"_s;
    if (day == today.addDays(-1)) return u"Yesterday"_s;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, u"MMMM d, yyyy"_s);
}

// Groups stand in the order their label first turns up, and entries keep their order within a
// group. The labels Today, Yesterday, Today give two groups, the first with two entries.
HistoryList::Groups HistoryList::_groupByDate(const QList<HistoryItem>& history) const {
    Groups groups;
    for (const HistoryItem& item : history) {
        const QString label = _getDateLabel(item.timestamp);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& entry) { return entry.first == label; });
        if (group == groups.end()) {
            groups.append({label, {}});
            // append() may move the storage, so the iterator is taken afresh.
            group = std::prev(groups.end());
        }
        group->second.append(item);
    }
    return groups;
}

// Headings take row numbers too: two entries today and one yesterday give headings at rows 0 and 3
// and entries at 1, 2 and 4.
void HistoryList::_refresh() {
    const QList<HistoryItem>& history = _provider.history();
    QList<HistoryListModel::Row> rows;
    for (const auto& [label, items] : _groupByDate(history)) {
        rows.append({.isHeading = true, .label = label, .item = {}});
        for (const HistoryItem& item : items)
            rows.append({.isHeading = false, .label = {}, .item = item});
    }
    _model->setRows(std::move(rows));
    _stack->setCurrentWidget(history.isEmpty() ? _emptyState : static_cast<QWidget*>(_view));
}

void HistoryList::_onTileClicked(int row) {
    const HistoryItem* item = _model->itemAt(row);
    if (!item) return;
    const RequestModel request = item->request;  // the model is rebuilt by the call below
    _provider.loadRequest(request);
}
