#include "widgets/editor/request_tab_bar.h"

#include "look/fonts.h"
#include "look/icons.h"
#include "look/palette.h"
#include "models/request_model.h"
#include "providers/request_provider.h"
#include "widgets/common/busy_spinner.h"
#include "widgets/common/elided_url.h"
#include "widgets/common/side_scroll_area.h"
#include "widgets/common/text_color.h"
#include "widgets/interchange/interchange_actions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace request_tab_bar_detail {

namespace {

// The entries' text colours come from the bar's one style sheet, chosen by a property: a
// change of the active tab recolours two labels, and a style sheet of their own would be
// parsed and polished each time (a palette alone does not outlast a change of theme).
void restyle(QWidget* widget, const char* property, const QVariant& value) {
    widget->setProperty(property, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// The rules behind restyle(): the method colours and the active label's, fixed in both
// themes like the rest of the strip.
QString textColourRules() {
    using look::css;
    QString rules =
        u"QLabel#tabLabel { color: %1; } QLabel#tabLabel[active=\"true\"] { color: %2; }"
        "QLabel#tabMethod { color: %3; }"_s.arg(css(QColor::fromRgba(look::kCaption)),
                                                css(QColor::fromRgba(look::kNearBlack)),
                                                css(look::methodColor(QString())));
    for (const look::MethodColour& known : look::kMethodColours)
        rules += u"QLabel#tabMethod[method=\"%1\"] { color: %2; }"_s.arg(
            known.method, css(QColor::fromRgba(known.colour)));
    return rules;
}

}  // namespace

// One tab's entry. A button, so that it is reachable and announced as one; the method,
// the label and the close button are its children.
class Entry final : public QAbstractButton {
public:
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
        _method->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_method);

        _label = new QLabel(this);
        _label->setObjectName(u"tabLabel"_s);
        _label->setFont(look::uiFont(12, QFont::Normal));
        _label->setAttribute(Qt::WA_TransparentForMouseEvents);
        _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The label is fitted when it gets its real width from the layout, not before.
        _label->installEventFilter(this);
        layout->addWidget(_label, 1);

        // The unsaved marker: a dot before the cross while the request differs from what
        // the tab was opened from.
        _dot = new QWidget(this);
        _dot->setObjectName(u"tabUnsaved"_s);
        _dot->setFixedSize(8, 8);
        _dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        _dot->installEventFilter(this);
        _dot->hide();
        layout->addWidget(_dot);

        // While the request accepts any certificate.
        _unverified = new QLabel(u"TLS"_s, this);
        _unverified->setObjectName(u"tabTlsNotVerified"_s);
        _unverified->setFont(look::uiFont(9, QFont::Bold));
        setTextColor(_unverified, QColor::fromRgba(look::kAlertRed));
        _unverified->setToolTip(u"TLS not verified"_s);
        _unverified->setAccessibleName(u"TLS not verified"_s);
        _unverified->hide();
        layout->addWidget(_unverified);

        _close = new QToolButton(this);
        _close->setObjectName(u"tabClose"_s);
        static const QIcon closeIcon =
            look::icon(look::Icon::close, QColor::fromRgba(look::kCaption), 14);
        _close->setIcon(closeIcon);
        _close->setIconSize(QSize(14, 14));
        _close->setFixedSize(20, 20);
        _close->setFocusPolicy(Qt::TabFocus);
        _close->setAutoRaise(true);
        _close->setCursor(Qt::ArrowCursor);
        _close->setAccessibleName(u"Close tab"_s);
        _close->setToolTip(u"Close tab"_s);
        layout->addWidget(_close);  // its look comes from the bar's one style sheet
    }

    [[nodiscard]] QToolButton* closeButton() const { return _close; }
    [[nodiscard]] const QString& tabId() const { return _tabId; }

    void display(const QString& tabId, const QString& method, const QString& label, bool isUrl,
                 const QString& wholeText, bool active, bool modified, bool busy, bool unverified) {
        _showBusy(busy);
        if (_shown && _tabId == tabId && _method->text() == method && _fullLabel == label &&
            _isUrl == isUrl && _wholeText == wholeText && _active == active &&
            _dot->isVisibleTo(this) == modified && _unverified->isVisibleTo(this) == unverified)
            return;
        _dot->setVisible(modified);
        _unverified->setVisible(unverified);
        _wholeText = wholeText;
        _shown = true;
        _tabId = tabId;
        if (_method->text() != method) {
            _method->setText(method);
            restyle(_method, "method", method);
        }
        if (!_shownActive || *_shownActive != active) {
            _shownActive = active;
            _label->setFont(look::uiFont(12, active ? QFont::Medium : QFont::Normal));
            restyle(_label, "active", active);
        }
        _fullLabel = label;
        _isUrl = isUrl;
        _fitLabel();

        setAccessibleName(label);
        const bool run = method == u"RUN";
        setAccessibleDescription((run ? u"Collection run"_s : method + u" request"_s) +
                                 (active ? u", active tab"_s : QString()) +
                                 (modified ? u", unsaved changes"_s : QString()) +
                                 (unverified ? u", TLS not verified"_s : QString()));
        _close->setAccessibleDescription(label);
        if (_active != active) {
            _active = active;
            update();
        }
    }

    [[nodiscard]] bool isActive() const { return _active; }

protected:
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
            p.drawRect(rect().adjusted(2, 4, -3, -3));
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _label && event->type() == QEvent::Resize) _fitLabel();
        if (watched == _dot && event->type() == QEvent::Paint) {
            QPainter p(_dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(look::kAccent));
            p.drawEllipse(QRectF(_dot->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
            return true;
        }
        return false;
    }

    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }

    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    // A send running in a tab out of sight: a small spinner before the close button, made
    // the first time an entry needs one.
    void _showBusy(bool busy) {
        if (!_busy) {
            if (!busy) return;
            _busy = new BusySpinner(QColor::fromRgba(look::kAccent), 12, 2, this);
            _busy->setObjectName(u"tabBusy"_s);
            _busy->setAccessibleName(u"Sending"_s);
            static_cast<QHBoxLayout*>(layout())->insertWidget(2, _busy);
        }
        if (_busy->isVisibleTo(this) != busy) _busy->setVisible(busy);
    }

    // The label keeps its rule text unless the entry is too narrow for it. A URL gives up
    // its host before its path: the path is what tells tabs to one host apart.
    void _fitLabel() {
        const int available = _label->width();
        const QFontMetrics metrics(_label->font());
        const QString fitted = _isUrl ? elideUrl(_fullLabel, metrics, available)
                                      : metrics.elidedText(_fullLabel, Qt::ElideRight, available);
        if (_label->text() != fitted) _label->setText(fitted);
        _label->setAccessibleName(_fullLabel);
        // The whole name or URL where the entry shows less of it.
        const QString tip = fitted != _wholeText ? _wholeText : QString();
        if (toolTip() != tip) setToolTip(tip);
    }

    QLabel* _method;
    QLabel* _label;
    QWidget* _dot;
    QLabel* _unverified;
    QToolButton* _close;
    BusySpinner* _busy = nullptr;
    QString _tabId;
    QString _fullLabel;
    bool _isUrl = false;  // the label is the request's URL
    QString _wholeText;   // the name or URL before the label rule cut it
    bool _active = false;
    bool _shown = false;
    std::optional<bool> _shownActive;
};

}  // namespace request_tab_bar_detail

using request_tab_bar_detail::Entry;

namespace {
// Hidden entries kept for reuse; more are let go.
constexpr int kSparesKept = 8;
}  // namespace

RequestTabBar::RequestTabBar(RequestProvider& provider, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _scrollArea(new SideScrollArea(this)),
      _strip(new QWidget) {
    setFixedHeight(kHeight + 1);  // the entries and the line along the bottom
    setAccessibleName(u"Open requests"_s);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 1);
    layout->setSpacing(0);
    layout->addWidget(_scrollArea);

    // The strip keeps its light colours in the dark theme too.
    // One style sheet for the strip and every entry in it, set once: entries carry none of
    // their own (each would cost tens of kilobytes and a parse).
    _scrollArea->setStyleSheet(
        u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QToolButton#tabClose { border: none; border-radius: 10px; background: transparent; }"
        "QToolButton#tabClose:hover { background: rgba(0, 0, 0, 20); }"_s +
        request_tab_bar_detail::textColourRules());
    // Entries sit at fixed places on the strip; the strip is as wide as all of them.
    _strip->setFixedHeight(kHeight);
    _scrollArea->setWidget(_strip);
    _scrollArea->viewport()->installEventFilter(this);
    connect(_scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &RequestTabBar::_bindWindow);

    connect(&_provider, &RequestProvider::tabAdded, this, &RequestTabBar::_onTabListChanged);
    connect(&_provider, &RequestProvider::tabClosed, this, &RequestTabBar::_onTabListChanged);
    connect(&_provider, &RequestProvider::activeTabChanged, this,
            &RequestTabBar::_onActiveTabChanged);
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                // The entry shows the method, the name or URL, whether it is changed and
                // whether a send runs; an answer or a header changes nothing on it.
                if (fields & (TabFields(TabField::name) | TabField::url | TabField::method |
                              TabField::modified | TabField::loading | TabField::options))
                    _displayTab(id);
            });
    _onTabListChanged();
    _scrollToActive();
}

RequestTabBar::~RequestTabBar() = default;

QString RequestTabBar::labelFor(const RequestModel& request) {
    QString text;
    if (request.name)
        text = *request.name;
    else if (!request.url.isEmpty())
        return request.url;
    else
        text = u"New Request"_s;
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

bool RequestTabBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _scrollArea->viewport() && event->type() == QEvent::Resize) _bindWindow();
    return QWidget::eventFilter(watched, event);
}

Entry* RequestTabBar::_takeEntry() {
    if (!_spare.isEmpty()) return _spare.takeLast();
    auto* entry = new Entry(_strip);
    entry->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(entry, &QWidget::customContextMenuRequested, this,
            [this, entry](const QPoint& at) { _showMenu(entry->tabId(), entry->mapToGlobal(at)); });
    // Each entry reads its tab id at the moment of the click.
    connect(entry, &QAbstractButton::clicked, this,
            [this, entry] { _provider.setActiveTab(entry->tabId()); });
    connect(entry->closeButton(), &QToolButton::clicked, this,
            [this, entry] { _provider.closeTab(entry->tabId()); });
    return entry;
}

void RequestTabBar::_showMenu(const QString& tabId, const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(u"Tab actions"_s);
    // The id is read now: the entry may be bound to another tab by the time one is picked.
    const RequestTab* tab = _provider.tab(tabId);
    if (tab && !tab->isRunner) {
        menu->addAction(u"Copy as cURL"_s, this, [this, tabId] {
            interchange_actions::copyTabAsCurl(_provider, tabId, this);
        });
        menu->addAction(u"Copy as Code…"_s, this, [this, tabId] {
            interchange_actions::copyTabAsCode(_provider, tabId, this);
        });
        QMenu* requestMenu = menu->addMenu(u"Request"_s);
        const bool idle = !tab->isLoading;
        QAction* send = requestMenu->addAction(u"Send"_s, this, [this, tabId] {
            _provider.setActiveTab(tabId);
            if (!_provider.isLoading()) _provider.sendRequest();
        });
        send->setEnabled(idle);
        QAction* save =
            requestMenu->addAction(u"Send and Save to File\u2026"_s, this, [this, tabId] {
                _provider.setActiveTab(tabId);
                Q_EMIT sendAndSaveRequested();
            });
        save->setEnabled(idle);
    }
    menu->addAction(u"Close Tab"_s, this, [this, tabId] { _provider.closeTab(tabId); });
    menu->popup(globalPos);
}

void RequestTabBar::_release(Entry* entry) {
    // Hiding a focused widget would pass focus on, and the scroll area would scroll to the
    // next one in the middle of binding; the caller hands focus on itself.
    if (entry->isAncestorOf(QApplication::focusWidget()) || entry->hasFocus()) entry->clearFocus();
    // The entry may be the one whose close button is still delivering its click: hidden
    // now, deleted only later.
    entry->hide();
    if (_spare.size() < kSparesKept)
        _spare.append(entry);
    else
        entry->deleteLater();
}

void RequestTabBar::_bindWindow() {
    // Showing, hiding and moving entries can make the scroll area scroll, which asks for
    // another binding: that one runs after this one, never inside it.
    if (_binding) {
        _bindAgain = true;
        return;
    }
    _binding = true;
    do {
        _bindAgain = false;
        _bindOnce();
    } while (_bindAgain);
    _binding = false;
}

void RequestTabBar::_bindOnce() {
    const QList<RequestTab>& tabs = _provider.tabs();
    const qsizetype count = tabs.size();
    const int left = _scrollArea->horizontalScrollBar()->value();
    const int viewWidth = _scrollArea->viewport()->width();
    const qsizetype first = std::max<qsizetype>(0, left / kEntryWidth - kOverscan);
    const qsizetype last =
        std::min<qsizetype>(count, (left + viewWidth) / kEntryWidth + 1 + kOverscan);

    QHash<QString, Entry*> previous;
    previous.swap(_bound);
    // A focused entry that leaves (its tab closed or scrolled far away) hands focus to the
    // entry that takes its place, so the keyboard keeps its spot in the strip.
    qsizetype focusedAt = -1;
    for (auto it = previous.cbegin(); it != previous.cend(); ++it)
        if (it.value()->isAncestorOf(QApplication::focusWidget()) || it.value()->hasFocus())
            focusedAt = it.value()->x() / kEntryWidth;
    QList<qsizetype> unbound;
    for (qsizetype i = first; i < last; ++i) {
        Entry* entry = previous.take(tabs.at(i).id);
        if (entry) {
            _bound.insert(tabs.at(i).id, entry);
            entry->move(int(i) * kEntryWidth, 0);
        } else {
            unbound.append(i);
        }
    }
    for (Entry* entry : std::as_const(previous)) _release(entry);
    for (const qsizetype i : std::as_const(unbound)) {
        Entry* entry = _takeEntry();
        _bound.insert(tabs.at(i).id, entry);
        entry->move(int(i) * kEntryWidth, 0);
        _display(entry, i);
        entry->show();
    }
    if (focusedAt >= 0 && last > first) {
        const qsizetype at = std::clamp<qsizetype>(focusedAt, first, last - 1);
        Entry* successor = _bound.value(tabs.at(at).id);
        if (successor && !successor->hasFocus() &&
            !successor->isAncestorOf(QApplication::focusWidget()))
            successor->setFocus(Qt::OtherFocusReason);
    }
    if (unbound.isEmpty() && previous.isEmpty()) return;
    // Keyboard focus walks the entries in the order they are shown.
    QWidget* before = nullptr;
    for (qsizetype i = first; i < last; ++i) {
        QWidget* entry = _bound.value(tabs.at(i).id);
        if (before) QWidget::setTabOrder(before, entry);
        before = entry;
    }
}

void RequestTabBar::_display(Entry* entry, qsizetype index) {
    const RequestTab& tab = _provider.tabs().at(index);
    const RequestModel& request = tab.request;
    const QString whole = request.name            ? *request.name
                          : request.url.isEmpty() ? u"New Request"_s
                                                  : request.url;
    const bool active = tab.id == _provider.activeTabId();
    entry->display(tab.id, tab.isRunner ? u"RUN"_s : request.method, labelFor(request),
                   !request.name && !request.url.isEmpty(), whole, active, tab.modified,
                   tab.isLoading && !active, !request.options.verifyTls);
}

void RequestTabBar::_displayTab(const QString& id) {
    Entry* entry = _bound.value(id);
    if (!entry) return;  // out of the window: drawn when it comes into view
    const qsizetype index = _provider.tabIndex(id);
    if (index >= 0) _display(entry, index);
}

void RequestTabBar::_onTabListChanged() {
    // Sized before binding, so the scroll range already covers a tab added at the end.
    const int width = int(_provider.tabs().size()) * kEntryWidth;
    _strip->setMinimumWidth(width);
    _strip->resize(std::max(width, _scrollArea->viewport()->width()), kHeight);
    _bindWindow();
}

void RequestTabBar::_onActiveTabChanged(const QString& id) {
    for (auto it = _bound.cbegin(); it != _bound.cend(); ++it)
        if (it.value()->isActive()) _displayTab(it.key());
    _displayTab(id);
    _scrollToActive();
}

void RequestTabBar::_scrollToActive() {
    const QString& activeId = _provider.activeTabId();
    if (activeId == _shownActiveId) return;
    _shownActiveId = activeId;
    // Once the strip and its range follow the latest tab list.
    QTimer::singleShot(0, this, [this] {
        const qsizetype index = _provider.tabIndex(_provider.activeTabId());
        if (index < 0) return;
        const int x = int(index) * kEntryWidth;
        QScrollBar* bar = _scrollArea->horizontalScrollBar();
        const int viewWidth = _scrollArea->viewport()->width();
        if (x < bar->value())
            bar->setValue(x);
        else if (x + kEntryWidth > bar->value() + viewWidth)
            bar->setValue(x + kEntryWidth - viewWidth);
    });
}
