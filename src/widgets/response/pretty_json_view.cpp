/*
 * Shows a JSON body reformatted into lines and coloured, without ever holding the whole formatted
 * text for display. The view keeps the received bytes and a list of cursors, one per fixed number
 * of output lines, that the index job delivers in batches. Painting, listing the visible lines and
 * jumping to a byte start from the nearest earlier cursor and format forward from there. The
 * vertical scroll bar counts lines and the horizontal one counts pixels, and both ranges are
 * recomputed when a batch arrives, the viewport is resized or a wider line is painted.
 */
#include "widgets/response/pretty_json_view.h"

#include "widgets/response/scroll_keys.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "text/json_lexer.h"
#include "text/text_columns.h"
#include "widgets/response/json_body_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPadding = JsonBodyView::kPadding;
// A line is formatted only this far: wider than any screen, short of a 100 MB string.
constexpr qint64 kMaxLineBytes = 64 * 1024;

}  // namespace

PrettyJsonView::PrettyJsonView(QWidget* parent)
    : QAbstractScrollArea(parent), _font(look::monospaceFont(JsonBodyView::kFontPixelSize)) {
    setAccessibleName(u"Response body, pretty"_s);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    JsonBodyView::styleScrollBar(verticalScrollBar());
    JsonBodyView::styleScrollBar(horizontalScrollBar());
    const QFontMetricsF metrics(_font);
    // The width of one M is the column unit for all horizontal positions. The line height is
    // rounded up to whole pixels, and the baseline centres the font's height in it: with spacing
    // and height 16.3 and ascent 13, the line is 17 high and the baseline lies at 13.35.
    _charWidth = metrics.horizontalAdvance(u'M');
    _lineHeight = static_cast<int>(std::ceil(metrics.lineSpacing()));
    _baseline = (_lineHeight - metrics.height()) / 2 + metrics.ascent();
}

PrettyJsonView::~PrettyJsonView() = default;

void PrettyJsonView::setBody(const QByteArray& body) {
    // Compares the buffer address and size, not the content. `_body` holds a reference to its
    // buffer, so that address can't be reused by another body in the meantime. Equal text in a
    // different buffer is indexed again.
    if (body.constData() == _body.constData() && body.size() == _body.size()) return;
    _job.reset();
    _body = body;
    _checkpoints = {pretty_json::Cursor{}};
    _lines = 0;
    _widestSeen = 0;
    _complete = _body.isEmpty();
    if (!_complete) {
        _job = std::make_unique<pretty_json::IndexJob>(
            _body, this, [this](pretty_json::IndexJob::Batch&& batch) {
                // The first checkpoint (line 0) is already there.
                auto from = batch.checkpoints.begin();
                if (_checkpoints.size() == 1 && from != batch.checkpoints.end()) ++from;
                // Entry i must stay the cursor at the start of line i * kLinesPerCheckpoint, since
                // _format and revealRawByte derive line numbers from the position in this list. A
                // duplicated first entry would shift them all.
                _checkpoints.insert(_checkpoints.end(), from, batch.checkpoints.end());
                // A running total for the body, so it is assigned, not added.
                _lines = batch.lines;
                // Known complete before the range is set: while indexing, the range runs a
                // screenful past what is known, and End would scroll onto nothing.
                if (batch.finished) _complete = true;
                _updateScrollRange();
                viewport()->update();
                if (batch.finished) {
                    _job.reset();
                    Q_EMIT indexingFinished();
                }
            });
    }
    _updateScrollRange();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

// Counts the partly visible last line too: a viewport 340 high with lines of 17 gives (340 - 16) /
// 17 + 1 = 20.
qint64 PrettyJsonView::_visibleCount() const {
    return std::max(1, (viewport()->height() - kPadding) / _lineHeight + 1);
}

qint64 PrettyJsonView::_knownLines() const {
    // While indexing, a screenful past what is known, read on from the last checkpoint.
    return _complete ? _lines : _lines + _visibleCount();
}

void PrettyJsonView::_updateScrollRange() {
    const qint64 visible = std::max<qint64>(1, viewport()->height() / _lineHeight);
    const qint64 maximum = std::max<qint64>(0, _knownLines() - visible + 1);
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qint64>(maximum, INT_MAX)));
    verticalScrollBar()->setPageStep(static_cast<int>(visible));
    verticalScrollBar()->setSingleStep(1);
    const int contentWidth = static_cast<int>(_widestSeen * _charWidth) + 2 * kPadding;
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(static_cast<int>(_charWidth));
}

// Formats up to `count` lines from line `first`; the result is shorter when the body ends sooner.
std::vector<PrettyJsonView::Shown> PrettyJsonView::_format(qint64 first, qint64 count) const {
    std::vector<Shown> out;
    if (_checkpoints.empty()) return out;
    // Past the indexed part this settles on the last checkpoint, and the loop below walks the
    // remaining lines, which is how lines not yet indexed can be shown.
    const auto k = std::min<qint64>(first / pretty_json::kLinesPerCheckpoint,
                                    static_cast<qint64>(_checkpoints.size()) - 1);
    pretty_json::Cursor cursor = _checkpoints[static_cast<size_t>(k)];
    qint64 line = k * pretty_json::kLinesPerCheckpoint;
    for (; line < first; ++line) {
        if (!pretty_json::nextLine(_body, cursor, nullptr)) return out;
    }
    Shown shown;
    for (qint64 i = 0; i < count; ++i) {
        if (!pretty_json::nextLine(_body, cursor, &shown.text, kMaxLineBytes, &shown.raw)) break;
        out.push_back(shown);
    }
    return out;
}

QStringList PrettyJsonView::visibleLines() const {
    QStringList lines;
    for (const Shown& s : _format(verticalScrollBar()->value(), _visibleCount()))
        lines.append(QString::fromUtf8(s.text));
    return lines;
}

void PrettyJsonView::revealRawByte(qint64 raw) {
    // The last checkpoint at or before `raw`, then line by line.
    auto it = std::upper_bound(_checkpoints.begin(), _checkpoints.end(), raw,
                               [](qint64 r, const pretty_json::Cursor& c) { return r < c.raw; });
    if (it != _checkpoints.begin()) --it;
    qint64 line = (it - _checkpoints.begin()) * pretty_json::kLinesPerCheckpoint;
    pretty_json::Cursor cursor = *it;
    for (;;) {
        // Steps a copy, so that `cursor` and `line` stay on the last line starting at or before
        // `raw` when the next one starts beyond it.
        pretty_json::Cursor next = cursor;
        if (!pretty_json::nextLine(_body, next, nullptr) || next.raw > raw) break;
        cursor = next;
        ++line;
    }
    verticalScrollBar()->setValue(static_cast<int>(std::min<qint64>(line, INT_MAX)));
}

void PrettyJsonView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor::fromRgba(look::dracula::kBackground));
    painter.setFont(_font);
    const qreal left = kPadding - horizontalScrollBar()->value();
    // One column of slack on the left and two on the right keep partly visible characters drawn.
    const qint64 firstColumn =
        std::max<qint64>(0, static_cast<qint64>(horizontalScrollBar()->value() / _charWidth) - 1);
    const qint64 columns = static_cast<qint64>(viewport()->width() / _charWidth) + 2;
    const std::vector<Shown> lines = _format(verticalScrollBar()->value(), _visibleCount());
    int widest = _widestSeen;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QByteArray& text = lines[i].text;
        const qreal y = kPadding + static_cast<qreal>(i) * _lineHeight + _baseline;
        const char* data = text.constData();
        JsonLexer lexer(data, 0, text.size());
        JsonToken token;
        qint64 column = 0;
        while (lexer.next(token, text.size())) {
            const qint64 cells = text_columns::count(data, token.begin, token.end);
            // Tokens outside the view are not drawn, but their cells still count below, or the
            // later tokens would shift left.
            if (token.cls != JsonTokenClass::Whitespace && column + cells >= firstColumn &&
                column <= firstColumn + columns) {
                painter.setPen(JsonBodyView::colorFor(token.cls));
                painter.drawText(QPointF(left + static_cast<qreal>(column) * _charWidth, y),
                                 QString::fromUtf8(data + token.begin, token.end - token.begin));
            }
            column += cells;
        }
        // Capped so that the width in pixels still fits an int in _updateScrollRange.
        widest = std::max<int>(widest, static_cast<int>(std::min<qint64>(column, INT_MAX / 64)));
    }
    // Only painted lines are measured, so the horizontal range grows as wider lines come into view
    // and doesn't shrink until another body is set.
    if (widest != _widestSeen) {
        _widestSeen = widest;
        _updateScrollRange();
    }
}

void PrettyJsonView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Lines are not wrapped, so a new size changes only the scroll ranges.
    _updateScrollRange();
}

void PrettyJsonView::_copyAll() const {
    // Formatting a large body takes a while: done on the global pool (which the
    // application waits for at exit), the text lands on the clipboard when ready.
    QThreadPool::globalInstance()->start([body = _body] {
        auto text = std::make_shared<QString>(QString::fromUtf8(pretty_json::format(body)));
        // The clipboard belongs to the GUI thread, hence the queued call through the application
        // object, which doesn't depend on this view still existing.
        QMetaObject::invokeMethod(
            qApp, [text] { QApplication::clipboard()->setText(*text); }, Qt::QueuedConnection);
    });
}

void PrettyJsonView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        // Without a selection of its own, both mean the whole body.
        if (event->matches(QKeySequence::Copy)) _copyAll();
        return;
    }
    if (scrollToEnds(event, verticalScrollBar())) return;
    QAbstractScrollArea::keyPressEvent(event);
}

void PrettyJsonView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(u"Copy all"_s, this, &PrettyJsonView::_copyAll);
    menu.addSeparator();
    // Only passes the request on as a signal; the saving is done by whoever is connected.
    menu.addAction(u"Save body as\u2026"_s, this, &PrettyJsonView::saveRequested);
    menu.exec(event->globalPos());
}
