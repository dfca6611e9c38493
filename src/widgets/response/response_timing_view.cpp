/*
 * Lays out the timing of one exchange as a grid of name, bar and figure, followed by rows for the
 * total and for facts about the connection. setDetails empties the grid and builds it anew for
 * each different record, walking the list from phasesOf and adding up the durations so that each
 * bar begins where the one before it ended. The bars draw themselves from three numbers fixed when
 * they are made. With no record the grid stays empty and a label says so.
 */
#include "widgets/response/response_timing_view.h"

#include "look/palette.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One phase's bar: a span from `from` to `from + length` of the whole exchange.
class PhaseBar final : public QWidget {
public:
    // The total is raised to at least 1 because paintEvent divides by it, and an exchange may have
    // been timed at 0.
    PhaseBar(qint64 from, qint64 length, qint64 total, QWidget* parent)
        : QWidget(parent), _from(from), _length(length), _total(std::max<qint64>(1, total)) {
        setMinimumSize(120, 14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF track(0, 3, width(), height() - 6);
        painter.fillRect(track, QColor::fromRgba(look::kStripGrey));
        // With from 30,000, length 20,000 and total 100,000, a track 200 pixels wide gets a bar
        // that starts at 60 and is 40 wide.
        const qreal x = track.width() * qreal(_from) / qreal(_total);
        // A phase too short to see still shows as a sliver.
        const qreal w = std::max(1.0, track.width() * qreal(_length) / qreal(_total));
        painter.fillRect(QRectF(x, track.top(), w, track.height()),
                         QColor::fromRgba(look::kAccent));
    }

private:
    qint64 _from;
    qint64 _length;
    qint64 _total;
};

}  // namespace

ResponseTimingView::ResponseTimingView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(u"Response timing"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    _grid = new QGridLayout;
    _grid->setHorizontalSpacing(16);
    _grid->setVerticalSpacing(6);
    _grid->setColumnStretch(1, 1);
    column->addLayout(_grid);
    column->addStretch(1);
    _empty = new QLabel(u"No timing for this response"_s, this);
    _empty->setObjectName(u"timingEmpty"_s);
    // The label sits in the outer column and not in the grid, so emptying the grid in setDetails
    // leaves it alive to be shown again.
    column->insertWidget(0, _empty);
}

ResponseTimingView::~ResponseTimingView() = default;

// The order matters: setDetails places each bar at the sum of the phases listed before it, so a
// phase moved in this list moves its bar too.
QList<ResponseTimingView::Phase> ResponseTimingView::phasesOf(const ResponseTiming& t) {
    return {{u"Redirects"_s, t.redirects}, {u"DNS lookup"_s, t.dns},
            {u"Connect"_s, t.connect},     {u"TLS handshake"_s, t.tls},
            {u"Request sent"_s, t.send},   {u"Waiting (first byte)"_s, t.wait},
            {u"Download"_s, t.download}};
}

QString ResponseTimingView::figure(qint64 micros) {
    // 12,340 microseconds become "12.34 ms". QString::number ignores the user's locale, so the
    // decimal sign is a point everywhere.
    return QString::number(double(micros) / 1000.0, 'f', 2) + u" ms"_s;
}

void ResponseTimingView::setDetails(std::shared_ptr<const ResponseDetails> details) {
    if (details && details == _details) return;
    _details = std::move(details);
    // takeAt hands over the layout item, which does not own its widget, so both are deleted here.
    // Without deleting the widget, the old labels and bars would stay on screen as children of
    // this view.
    while (QLayoutItem* child = _grid->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    _empty->setVisible(!_details);
    if (!_details) return;

    const ResponseTiming& t = _details->timing;
    int row = 0;
    auto text = [this](const QString& s, const QString& name = QString()) {
        auto* label = new QLabel(s, this);
        label->setTextFormat(Qt::PlainText);
        if (!name.isEmpty()) label->setObjectName(name);
        return label;
    };
    qint64 from = 0;
    for (const Phase& phase : phasesOf(t)) {
        _grid->addWidget(text(phase.name), row, 0);
        _grid->addWidget(new PhaseBar(from, phase.micros, t.total, this), row, 1);
        QLabel* value = text(figure(phase.micros), u"timingFigure"_s);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        _grid->addWidget(value, row, 2);
        // With no redirects, 5,000 for DNS and 10,000 for the connection, the TLS bar starts at
        // 15,000.
        from += phase.micros;
        ++row;
    }
    QLabel* totalName = text(u"Total"_s);
    QFont bold = totalName->font();
    bold.setBold(true);
    totalName->setFont(bold);
    _grid->addWidget(totalName, row, 0);
    QLabel* total = text(figure(t.total), u"timingTotal"_s);
    total->setFont(bold);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _grid->addWidget(total, row, 2);
    ++row;
    _grid->addWidget(text(u"HTTP version"_s), row, 0);
    // The value spans the bar and figure columns, as these rows have no bar.
    _grid->addWidget(text(QString::fromLatin1(_details->httpVersion), u"timingVersion"_s), row, 1,
                     1, 2);
    ++row;
    _grid->addWidget(text(u"Remote address"_s), row, 0);
    _grid->addWidget(text(QString::fromLatin1(_details->remoteAddress), u"timingAddress"_s), row, 1,
                     1, 2);
    ++row;
    _grid->addWidget(text(u"Connection"_s), row, 0);
    _grid->addWidget(text(_details->reusedConnection ? u"reused connection"_s : u"new connection"_s,
                          u"timingConnection"_s),
                     row, 1, 1, 2);
    ++row;
    _grid->addWidget(text(u"Proxy"_s), row, 0);
    _grid->addWidget(
        text(_details->proxy.isEmpty() ? u"none (direct)"_s : _details->proxy, u"timingProxy"_s),
        row, 1, 1, 2);
}
