/*
 * Draws the row of open tabs and keeps it in step with the provider, which owns the tabs and the
 * active id. The provider's `changed` signal runs `_redraw`, which matches the number of entries
 * to the number of tabs and then writes each tab's data into the entry at the same index. Entries
 * are therefore slots that get reused, not objects tied to one tab. A click goes the other way: it
 * hands the entry's current tab id to the provider, and nothing here changes the list of tabs
 * itself.
 */
#include "widgets/request_tab_bar.h"

#include "look/fonts.h"
#include "look/icons.h"
#include "look/palette.h"
#include "models/request_model.h"
#include "providers/request_provider.h"
#include "widgets/side_scroll_area.h"
#include "widgets/text_color.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace request_tab_bar_detail {

// One tab's entry. A button, so that it is reachable and announced as one; the method,
// the label and the close button are its children.
class Entry final : public QAbstractButton {
public:
    // The fixed size makes each entry equally wide whatever its label. Tab-only focus keeps a
    // mouse click from taking the keyboard focus away from the field being edited.
    explicit Entry(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("requestTabEntry"));
        setFixedSize(RequestTabBar::kEntryWidth, RequestTabBar::kHeight);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 0, 4, 0);
        layout->setSpacing(5);

        _method = new QLabel(this);
        _method->setObjectName(u"tabMethod"_s);
        _method->setFont(look::uiFont(10, QFont::Bold));
        // Lets a press on the text fall through to the entry; otherwise the label would be the
        // widget under the mouse. The label below needs the same.
        _method->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_method);

        _label = new QLabel(this);
        _label->setObjectName(u"tabLabel"_s);
        _label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // With the width hint ignored, a long URL cannot push the close button out, and shortening
        // the text does not alter the room the layout gives it.
        _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(_label, 1);

        _close = new QToolButton(this);
        _close->setObjectName(u"tabClose"_s);
        _close->setIcon(look::icon(look::Icon::close, QColor::fromRgba(look::kCaption), 14));
        _close->setIconSize(QSize(14, 14));
        _close->setFixedSize(20, 20);
        // A separate tab stop, so a tab can be closed from the keyboard as well. As a child button
        // it takes its own clicks, and closing does not also activate the entry.
        _close->setFocusPolicy(Qt::TabFocus);
        _close->setAutoRaise(true);
        _close->setCursor(Qt::ArrowCursor);
        _close->setAccessibleName(u"Close tab"_s);
        _close->setToolTip(u"Close tab"_s);
        // The radius of 10 is half the fixed side of 20, which makes the hover background a
        // circle.
        _close->setStyleSheet(
            u"QToolButton { border: none; border-radius: 10px; background: transparent; }"
            "QToolButton:hover { background: rgba(0, 0, 0, 20); }"_s);
        layout->addWidget(_close);
    }

    [[nodiscard]] QToolButton* closeButton() const { return _close; }
    [[nodiscard]] const QString& tabId() const { return _tabId; }

    // Rewrites the whole entry for a tab, possibly a different one from before. The font has to be
    // set before `_fitLabel` measures the text, since the active tab's medium weight can be wider.
    void display(const QString& tabId, const QString& method, QColor methodColor,
                 const QString& label, bool active) {
        _tabId = tabId;
        if (_method->text() != method) _method->setText(method);
        setTextColor(_method, methodColor);

        _label->setFont(look::uiFont(12, active ? QFont::Medium : QFont::Normal));
        setTextColor(_label, QColor::fromRgba(active ? look::kNearBlack : look::kCaption));
        _fullLabel = label;
        _fitLabel();

        setAccessibleName(label);
        // Puts into words what is otherwise shown by colour and weight, for example "GET request,
        // active tab".
        setAccessibleDescription(method + (active ? u" request, active tab"_s : u" request"_s));
        _close->setAccessibleDescription(label);
        // Only the active flag affects what `paintEvent` draws; the child labels repaint
        // themselves when their text changes.
        if (_active != active) {
            _active = active;
            update();
        }
    }

    [[nodiscard]] bool isActive() const { return _active; }

protected:
    // Background first, then the separator on the right edge, which the fill would otherwise
    // cover. The active look wins over hover.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (_active) {
            p.fillRect(rect(), Qt::white);
            p.fillRect(QRect(0, 0, width(), 2), QColor::fromRgba(look::kAccent));
        } else if (underMouse()) {
            p.fillRect(rect(), QColor(255, 255, 255, 110));
        }
        p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(look::kBorder));
        if (hasFocus()) {
            p.setPen(QPen(QColor::fromRgba(look::kAccent), 1, Qt::DotLine));
            // At 160 by 40 the outline runs from x 2 to 157 and y 4 to 37, clear of the accent bar
            // on top and the separator at x 159.
            p.drawRect(rect().adjusted(2, 4, -3, -3));
        }
    }

    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        _fitLabel();
    }

    // `paintEvent` asks `underMouse`, so entering and leaving must each request a repaint or the
    // hover tint would lag behind.
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }

    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    // The label keeps its rule text unless the entry is too narrow for it.
    void _fitLabel() {
        // Uses 80 pixels as the room when the label has no width; `resizeEvent` fits the text
        // again once the size changes.
        const int available = _label->width() > 0 ? _label->width() : 80;
        const QString fitted =
            QFontMetrics(_label->font()).elidedText(_fullLabel, Qt::ElideRight, available);
        if (_label->text() != fitted) _label->setText(fitted);
        // A screen reader gets the text before eliding, not the shortened one on screen.
        _label->setAccessibleName(_fullLabel);
    }

    QLabel* _method;
    QLabel* _label;
    QToolButton* _close;
    QString _tabId;
    QString _fullLabel;
    bool _active = false;
};

}  // namespace request_tab_bar_detail

using request_tab_bar_detail::Entry;

RequestTabBar::RequestTabBar(RequestProvider& provider, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _scrollArea(new SideScrollArea(this)),
      _strip(new QWidget) {
    setFixedHeight(kHeight + 1);  // the entries and the line along the bottom
    setAccessibleName(u"Open requests"_s);

    auto* layout = new QVBoxLayout(this);
    // The bottom margin of 1 leaves free the line that `paintEvent` draws along the lower edge.
    layout->setContentsMargins(0, 0, 0, 1);
    layout->setSpacing(0);
    layout->addWidget(_scrollArea);

    // The strip keeps its light colours in the dark theme too.
    _scrollArea->setStyleSheet(
        u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    _stripLayout = new QHBoxLayout(_strip);
    _stripLayout->setContentsMargins(0, 0, 0, 0);
    _stripLayout->setSpacing(0);
    // The stretch stays the last item and takes the spare width, which keeps the entries packed to
    // the left.
    _stripLayout->addStretch(1);
    _scrollArea->setWidget(_strip);

    connect(&_provider, &RequestProvider::changed, this, &RequestTabBar::_redraw);
    // The signal only reports later changes, so tabs that are already open need this first call.
    _redraw();
}

RequestTabBar::~RequestTabBar() = default;

QString RequestTabBar::labelFor(const RequestModel& request) {
    QString text;
    if (request.name)
        text = *request.name;
    else if (!request.url.isEmpty())
        text = request.url;
    else
        text = u"New Request"_s;
    // A text of 20 units stays whole; one of 21 becomes 17 plus three dots, which is 20 again.
    if (text.size() > 20) text = text.left(17) + u"..."_s;
    return text;
}

QColor RequestTabBar::_getMethodColor(const QString& method) {
    return look::methodColor(method);
}

void RequestTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(look::kStripGrey));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(look::kBorder));
}

// Safe to call for any change, since it compares counts and refills every slot. Closing A of A, B,
// C drops the third entry and rewrites the first two as B and C.
void RequestTabBar::_redraw() {
    const QList<RequestTab>& tabs = _provider.tabs();
    const QString& activeId = _provider.activeTabId();

    // A surplus entry may be the one whose close button is still delivering its click.
    while (_entries.size() > tabs.size()) {
        Entry* entry = _entries.takeLast();
        _stripLayout->removeWidget(entry);
        entry->hide();
        // Deletion waits for the event loop, because the entry may still be on the call stack;
        // hiding it makes it vanish at once.
        entry->deleteLater();
    }
    while (_entries.size() < tabs.size()) {
        auto* entry = new Entry(_strip);
        // The index equals the number of entries so far, which places the new one after them and
        // before the stretch: with two entries it goes in at 2.
        _stripLayout->insertWidget(static_cast<int>(_entries.size()), entry);
        entry->show();  // at once, not when the layout gets round to it
        // Each entry reads its tab id at the moment of the click, since entries are reused.
        connect(entry, &QAbstractButton::clicked, this,
                [this, entry] { _provider.setActiveTab(entry->tabId()); });
        connect(entry->closeButton(), &QToolButton::clicked, this,
                [this, entry] { _provider.closeTab(entry->tabId()); });
        _entries.append(entry);
    }

    Entry* activeEntry = nullptr;
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        const RequestTab& tab = tabs.at(i);
        const bool active = tab.id == activeId;
        _entries.at(i)->display(tab.id, tab.request.method, _getMethodColor(tab.request.method),
                                labelFor(tab.request), active);
        if (active) activeEntry = _entries.at(i);
    }

    // Scrolls only when another tab became active. Without the remembered id, every change of a
    // request would pull the strip back while the user has scrolled elsewhere.
    if (activeEntry && activeId != _shownActiveId) {
        _shownActiveId = activeId;
        // After the strip's layout has placed a new entry.
        QTimer::singleShot(0, this, [this] {
            // Looks the active entry up again when the timer fires, as slots may have been
            // refilled or removed since it was set.
            for (Entry* entry : std::as_const(_entries))
                if (entry->isActive()) _scrollArea->ensureWidgetVisible(entry, 0, 0);
        });
    }
}
