/*
 * Lets the user find a saved request by typing part of its path. The constructor flattens the tree
 * into candidates once, and each change of the text scores them again and rebuilds the list. The
 * keyboard focus stays in the field, whose event filter turns Up and Down into moves of the list's
 * current row. Enter or an activated row closes the dialog and reports the id stored on that row.
 */
#include "widgets/shell/quick_open.h"

#include "look/palette.h"
#include "text/fuzzy_match.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

QuickOpen::QuickOpen(const QList<SidebarItem>& tree, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      _field(new QLineEdit(this)),
      _list(new QListWidget(this)) {
    setObjectName(u"quickOpen"_s);
    setAccessibleName(u"Quick Open"_s);
    setModal(true);
    // Must come before the first _filter call below, which fills the list from these candidates.
    _collect(tree, QString());

    _field->setObjectName(u"quickOpenField"_s);
    _field->setAccessibleName(u"Saved request to open"_s);
    _field->setPlaceholderText(u"Open a saved request by name"_s);
    _field->installEventFilter(this);
    _list->setObjectName(u"quickOpenList"_s);
    _list->setAccessibleName(u"Matching saved requests"_s);
    _list->setFocusPolicy(Qt::NoFocus);  // the field keeps the keys; Up and Down steer
    _list->setUniformItemSizes(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(_field);
    layout->addWidget(_list);
    setStyleSheet(
        u"QuickOpen { border: 1px solid %1; }"_s.arg(look::css(QColor::fromRgba(look::kAccent))));

    connect(_field, &QLineEdit::textChanged, this, &QuickOpen::_filter);
    connect(_field, &QLineEdit::returnPressed, this, &QuickOpen::_choose);
    connect(_list, &QListWidget::itemActivated, this, &QuickOpen::_choose);
    _filter(QString());

    if (parent) {
        const QWidget* window = parent->window();
        // Leaves 80 of the window's width free but stays within 320 to 560: a window 500 wide
        // gives 420, one 1000 wide gives 560, placed 220 from its left edge.
        const int width = std::min(560, std::max(320, window->width() - 80));
        resize(width, 360);
        move(window->mapToGlobal(QPoint((window->width() - width) / 2, 60)));
    }
    _field->setFocus(Qt::PopupFocusReason);
}

void QuickOpen::_collect(const QList<SidebarItem>& items, const QString& prefix) {
    for (const SidebarItem& item : items) {
        const QString path = prefix.isEmpty() ? item.name : prefix + u" / "_s + item.name;
        // Only entries with a request become candidates; a folder adds just its name to the paths
        // beneath it. Going depth first keeps the tree's order, which _filter relies on for equal
        // scores.
        if (item.request) _candidates.append({path, item.id});
        if (item.children) _collect(*item.children, path);
    }
}

void QuickOpen::_filter(const QString& text) {
    struct Hit {
        int score;
        qsizetype index;
    };
    std::vector<Hit> hits;
    for (qsizetype i = 0; i < _candidates.size(); ++i)
        if (const std::optional<int> s = fuzzy::score(text, _candidates.at(i).path))
            hits.push_back({*s, i});
    // Best first; equal scores keep the tree's order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.score > b.score; });
    // Cut only after sorting, so the matches dropped are the weakest.
    if (hits.size() > size_t(kMaxShown)) hits.resize(kMaxShown);

    _list->clear();
    for (const Hit& hit : hits) {
        auto* row = new QListWidgetItem(_candidates.at(hit.index).path, _list);
        row->setData(Qt::UserRole, _candidates.at(hit.index).id);
        row->setToolTip(_candidates.at(hit.index).path);
    }
    // Preselecting the best match lets Enter open it straight away. With no match there is no
    // current row, and _choose does nothing.
    if (_list->count() > 0) _list->setCurrentRow(0);
}

void QuickOpen::_choose() {
    const QListWidgetItem* row = _list->currentItem();
    if (!row) return;
    const QString id = row->data(Qt::UserRole).toString();
    // The id is already copied, and the dialog closes first, so listeners to chosen run with the
    // palette out of the way.
    accept();
    Q_EMIT chosen(id);
}

bool QuickOpen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int count = _list->count();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && count > 0) {
            const int step = key == Qt::Key_Down ? 1 : -1;
            // Clamped, not wrapped: Up on row 0 stays at 0, and Down on the last row stays there.
            _list->setCurrentRow(std::clamp(_list->currentRow() + step, 0, count - 1));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
