/*
 * Shows a response body as wrapped, coloured text in fixed-width cells, laying out only the rows
 * it needs. setBody() indexes a first part at once and leaves the rest of a large body to a job,
 * whose batches reach _onBatch(). _layoutRows() takes rows from the index or, past its end, from
 * the raw bytes; painting, hit testing and the lists of visible text build on the result. The
 * selection and the hits are byte offsets into _body, rows depend on the wrap width, and scroll
 * positions are pixels, so code that mixes them has to convert.
 */
#include "widgets/response/json_body_view.h"

#include "widgets/response/scroll_keys.h"

#include "widgets/response/body_view_accessible.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "text/body_index_job.h"
#include "text/body_scanner.h"
#include "text/text_columns.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Scroll bar values are ints; a body of billions of rows scrolls in coarser steps.
constexpr qint64 kMaxScrollSteps = 1'000'000'000;

bool isControl(char32_t cp) {
    return cp < 0x20 || cp == 0x7F;
}

// Above this a copy is turned into text on a pool thread: converting 100 MB would hold the
// window for longer than the clipboard itself does.
constexpr qsizetype kConvertAsideBytes = 8 << 20;

// Puts UTF-8 text on the clipboard; a large one lands a moment later. The global pool is
// waited for when the application ends, so no conversion outlives it.
void toClipboard(const QByteArray& utf8) {
    if (utf8.size() < kConvertAsideBytes) {
        QApplication::clipboard()->setText(QString::fromUtf8(utf8));
        return;
    }
    // Capturing the byte array by value keeps its buffer alive even if the view moves on to
    // another body. The clipboard belongs to the GUI thread, so the finished text is posted back
    // there through qApp.
    QThreadPool::globalInstance()->start([utf8] {
        auto text = std::make_shared<QString>(QString::fromUtf8(utf8));
        QMetaObject::invokeMethod(
            qApp, [text] { QApplication::clipboard()->setText(*text); }, Qt::QueuedConnection);
    });
}

// Letters, digits, "_" and anything beyond ASCII make up a word for a double-click.
bool isWordByte(char c) {
    // char may be signed, and then no byte would compare as 0x80 or above. Every byte of a
    // multi-byte UTF-8 character is in that range, so a word never ends inside one.
    const auto u = static_cast<uchar>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
           (u >= 'A' && u <= 'Z') || u == '_';
}

}  // namespace

JsonBodyView::JsonBodyView(QWidget* parent)
    : QAbstractScrollArea(parent), _font(look::monospaceFont(kFontPixelSize)) {
    BodyViewAccessible::install();  // its text is read through the accessible text interface
    setAccessibleName(u"Response body"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Below a short body the window background shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The scroll bar only shows beside a body taller than the view, so it belongs to the
    // dark area: Dracula's background with its selection colour for the handle.
    styleScrollBar(verticalScrollBar());

    const QFontMetricsF metrics(_font);
    // Columns are placed at multiples of _charWidth, which relies on the font's ASCII glyphs all
    // being as wide as M.
    _charWidth = metrics.horizontalAdvance(u'M');
    _lineHeight = static_cast<int>(std::ceil(metrics.lineSpacing()));
    _baseline = (_lineHeight - metrics.height()) / 2 + metrics.ascent();

    // Rasterising the glyphs is the costliest part of a first paint; done here, while the
    // window is being built, it does not hold up the first response.
    QImage warmUp(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter warmUpPainter(&warmUp);
    warmUpPainter.setFont(_font);
    QString printable;
    for (char16_t c = 0x20; c < 0x7F; ++c) printable += QChar(c);
    warmUpPainter.drawText(QPointF(0, _baseline), printable);
    warmUpPainter.end();

    // Indexes the empty body as setBody() would. An empty QByteArray given to a fresh view makes
    // setBody() return early, so the index has to be in order already.
    _index.setWrapColumns(_wrapForWidth(viewport()->width()));
    BodyScanner scanner{QByteArray()};
    scanner.scan(std::numeric_limits<qint64>::max(), true);
    _index.append(scanner.takeBatch());
    _updateScrollRange();
}

JsonBodyView::~JsonBodyView() = default;

void JsonBodyView::styleScrollBar(QScrollBar* bar) {
    // Set once, when the view is made: never on a path that runs per change.
    bar->setStyleSheet(
        u"QScrollBar { background: %1; width: 12px; height: 12px; margin: 0; border: none; }"
        u"QScrollBar::handle { background: %2; border-radius: 4px; min-height: 24px;"
        u" min-width: 24px; margin: 2px; }"
        u"QScrollBar::handle:hover { background: %3; }"
        u"QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
        u"QScrollBar::add-page, QScrollBar::sub-page { background: none; }"_s.arg(
            look::css(QColor::fromRgba(look::dracula::kBackground)),
            look::css(QColor::fromRgba(look::dracula::kCurrentLine)),
            look::css(QColor::fromRgba(look::dracula::kComment))));
}

QColor JsonBodyView::colorFor(JsonTokenClass cls) {
    switch (cls) {
        case JsonTokenClass::Key:
            return QColor::fromRgba(look::dracula::kCyan);
        case JsonTokenClass::String:
            return QColor::fromRgba(look::dracula::kYellow);
        case JsonTokenClass::Number:
        case JsonTokenClass::Literal:
            return QColor::fromRgba(look::dracula::kOrange);
        case JsonTokenClass::Whitespace:
        case JsonTokenClass::Text:
        case JsonTokenClass::Punctuation:
            break;
    }
    return QColor::fromRgba(look::dracula::kForeground);
}

QSize JsonBodyView::sizeHint() const {
    return {400, 200};
}

QSize JsonBodyView::minimumSizeHint() const {
    return {0, 0};
}

void JsonBodyView::setBody(const QByteArray& body) {
    // The same buffer is recognised by address and size, without comparing contents. _body keeps
    // its buffer alive, so another body cannot turn up at the same address.
    if (body.constData() == _body.constData() && body.size() == _body.size()) return;
    // The job goes first: a batch of the old body must not be appended to the index of the new
    // one.
    _job.reset();
    _body = body;
    _anchor = _cursor = 0;
    // Hits are byte offsets into the old body and would mark unrelated text in the new one.
    _hits.reset();
    _currentHit = -1;
    _index.clear();
    _index.setWrapColumns(_wrapForWidth(viewport()->width()));

    auto scanner = std::make_unique<BodyScanner>(_body);
    if (_body.size() <= kIndexAtOnceBytes) {
        scanner->scan(std::numeric_limits<qint64>::max(), true);
    } else {
        // This slice is scanned before returning, so the first paint has rows to show; the same
        // scanner then carries on from there inside the job.
        scanner->scan(kFirstSliceBytes, false);
    }
    _index.append(scanner->takeBatch());
    if (!scanner->atEnd()) {
        _job = std::make_unique<BodyIndexJob>(
            std::move(scanner), this,
            [this](BodyTextIndex::Batch&& batch) { _onBatch(std::move(batch)); });
    }
    _updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    if (_index.isComplete()) Q_EMIT indexingFinished();
}

bool JsonBodyView::isIndexing() const {
    return !_index.isComplete();
}

// Each batch can lengthen the document, so the scroll range is worked out again, which keeps the
// position at the top. Rows that _layoutTail() had found straight from the bytes are now taken
// from the index.
void JsonBodyView::_onBatch(BodyTextIndex::Batch&& batch) {
    _index.append(std::move(batch));
    _updateScrollRange();
    viewport()->update();
    if (_index.isComplete()) {
        _job.reset();
        Q_EMIT indexingFinished();
    }
}

qint64 JsonBodyView::_knownRows() const {
    if (_index.isComplete()) return _index.rowCount();
    // One viewport of rows, plus two, is added as an allowance, so that the user can scroll past
    // the index and _layoutTail() has rows to fill.
    return _index.rowCount() + viewport()->height() / _lineHeight + 2;
}

qint64 JsonBodyView::contentHeight() const {
    return 2 * kPadding + _knownRows() * _lineHeight;
}

qint64 JsonBodyView::_wrapForWidth(int width) const {
    // One column is kept spare at the right for a wide character that starts in the last one.
    const qreal usable = width - 2 * kPadding - _charWidth;
    // A usable 705 pixels at 8.4 per column give floor(83.9) = 83. A view that is too narrow gives
    // 1 rather than 0 or less, since the row arithmetic divides by this.
    return std::max<qint64>(1, static_cast<qint64>(std::floor(usable / _charWidth)));
}

qint64 JsonBodyView::_top() const {
    return static_cast<qint64>(verticalScrollBar()->value()) * _scale;
}

// Rounds up to a whole step: with _scale 3, pixel 100 becomes step 34, which is pixel 102. A
// multiple of _scale comes back unchanged, so repeated calls of _updateScrollRange() do not make
// the text creep.
void JsonBodyView::_setTop(qint64 pixels) {
    verticalScrollBar()->setValue(static_cast<int>(
        std::clamp<qint64>((pixels + _scale - 1) / _scale, 0, verticalScrollBar()->maximum())));
}

void JsonBodyView::_updateScrollRange() {
    // Read before _scale and the range change: the bar's value stands for other pixels under a new
    // scale, and setRange() may clamp it.
    const qint64 top = _top();
    const qint64 viewHeight = viewport()->height();
    const qint64 excess = std::max<qint64>(0, contentHeight() - viewHeight);
    // Below a billion excess pixels _scale is 1 and a step is a pixel. With 2.5 billion it is 3,
    // and the range is rounded up to 833,333,334 steps, so the last pixel can still be reached.
    _scale = excess / kMaxScrollSteps + 1;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>((excess + _scale - 1) / _scale));
    bar->setPageStep(static_cast<int>(std::max<qint64>(1, viewHeight / _scale)));
    bar->setSingleStep(static_cast<int>(std::max<qint64>(1, _lineHeight / _scale)));
    _setTop(top);
}

void JsonBodyView::_rewrap() {
    const qint64 wrap = _wrapForWidth(viewport()->width());
    if (wrap == _index.wrapColumns()) return;
    // Keep the text at the top of the view in place: the same line, the same column.
    const qint64 offset = _top() - kPadding;
    const qint64 row = offset > 0 ? offset / _lineHeight : -1;
    // No indexed line to hold on to: the view is at the very top or in rows the index has not
    // reached, so the pixel position is kept instead.
    if (row < 0 || row >= _index.rowCount()) {
        _index.setWrapColumns(wrap);
        _updateScrollRange();
        return;
    }
    const BodyTextIndex::Line line = _index.lineAtRow(row);
    // The column of the line at which the top row starts. If the line begins at row 40 and row 43
    // is on top at 80 columns, this is 240; at 60 columns that text is in the line's row 240 / 60
    // = 4.
    const qint64 column = (row - line.firstRow) * _index.wrapColumns();
    const qint64 withinRow = offset - row * _lineHeight;
    _index.setWrapColumns(wrap);
    // Looked up again by number, since the new wrap width can change how many rows the lines above
    // take.
    const BodyTextIndex::Line moved = _index.lineAt(line.number);
    _updateScrollRange();
    _setTop(kPadding + (moved.firstRow + column / wrap) * _lineHeight + withinRow);
}

void JsonBodyView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _rewrap();
    // _rewrap() returns early when the column count is unchanged, yet a new height still alters
    // the range and the page step.
    _updateScrollRange();
}

// The deltas are ignored: they are in bar steps, which are not pixels once _scale is above 1.
void JsonBodyView::scrollContentsBy(int, int) {
    viewport()->update();
}

void JsonBodyView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (scrollToEnds(event, verticalScrollBar())) return;
    QAbstractScrollArea::keyPressEvent(event);
}

std::vector<JsonBodyView::Row> JsonBodyView::_visibleLayout() const {
    const qint64 top = _top();
    // Picks the rows that touch the viewport, the last one exclusive. Scrolled 100 pixels into the
    // text, with 17-pixel rows and a height of 340, that is 100 / 17 = 5 up to 440 / 17 + 1 = 26.
    const qint64 first = std::max<qint64>(0, (top - kPadding) / _lineHeight);
    const qint64 last =
        std::min(_knownRows(), (top + viewport()->height() - kPadding) / _lineHeight + 1);
    if (last <= first) return {};
    return _layoutRows(first, last - first);
}

void JsonBodyView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const qint64 top = _top();
    const int width = viewport()->width();
    const qint64 darkBottom = std::min<qint64>(viewport()->height(), contentHeight() - top);
    if (darkBottom <= 0) return;
    painter.fillRect(QRect(0, 0, width, static_cast<int>(darkBottom)),
                     QColor::fromRgba(look::dracula::kBackground));
    painter.setFont(_font);
    const std::vector<Row> rows = _visibleLayout();
    const auto [selBegin, selEnd] = selection();
    for (const Row& row : rows) {
        if (_hits && !_hits->empty()) {
            // The hits that touch this row: from the first one ending inside it.
            const qint64 rowEnd = std::max(row.endByte, row.startByte + 1);
            for (qint64 i = _hits->firstEndingAfter(row.startByte); i < _hits->size(); ++i) {
                const BodySearch::Hit& hit = _hits->at(i);
                // Relies on hits being in body order: the first one that starts past the row ends
                // the loop. rowEnd lies at least one byte after startByte, so a hit on the break
                // of an empty line is still marked.
                if (hit.begin >= rowEnd) break;
                _paintMarks(painter, row, top, hit.begin, hit.end,
                            QColor::fromRgba(i == _currentHit ? look::dracula::kOrange
                                                              : look::dracula::kComment));
            }
        }
        if (selEnd > selBegin)
            _paintMarks(painter, row, top, selBegin, selEnd,
                        QColor::fromRgba(look::dracula::kCurrentLine).lighter(150));
    }
    // A second pass, so that no marks are painted over the text.
    for (const Row& row : rows) {
        const qreal y = static_cast<qreal>(kPadding + row.row * _lineHeight - top) + _baseline;
        for (const Run& run : row.runs) {
            if (run.cls == JsonTokenClass::Whitespace) continue;
            painter.setPen(colorFor(run.cls));
            painter.drawText(QPointF(kPadding + static_cast<qreal>(run.column) * _charWidth, y),
                             run.text);
        }
    }
}

QStringList JsonBodyView::visibleRows() const {
    QStringList rows;
    for (const Row& row : _visibleLayout()) {
        QString text;
        qint64 column = 0;
        for (const Run& run : row.runs) {
            if (run.column > column) text += QString(run.column - column, u' ');
            text += run.text;
            column = run.column + run.cells;
        }
        rows.append(text);
    }
    return rows;
}

QList<JsonBodyView::VisibleRun> JsonBodyView::visibleRuns() const {
    QList<VisibleRun> runs;
    for (const Row& row : _visibleLayout()) {
        for (const Run& run : row.runs) runs.append({row.row, run.column, run.text, run.cls});
    }
    return runs;
}

// Walks line by line from the one that holds `first`. Only that line can be entered in the middle;
// later ones start at their row 0. With lines of 1, 5 and 1 rows, asking for rows 3 to 6 takes
// rows 2 to 4 of the second line and row 0 of the third.
std::vector<JsonBodyView::Row> JsonBodyView::_layoutRows(qint64 first, qint64 count) const {
    std::vector<Row> out;
    out.reserve(static_cast<size_t>(count));
    const qint64 end = first + count;
    qint64 row = first;
    if (row < _index.rowCount()) {
        BodyTextIndex::Line line = _index.lineAtRow(row);
        for (;;) {
            _layoutLine(line, row - line.firstRow, std::min(line.rows, end - line.firstRow), out);
            row = line.firstRow + line.rows;
            if (row >= end || line.number + 1 >= _index.lineCount()) break;
            line = _index.lineAfter(line);
        }
    }
    if (row < end && !_index.isComplete()) _layoutTail(row, end, out);
    return out;
}

// Rows past the index while it is being built: lines found straight from the bytes, each
// search bounded by what the rows still wanted can hold (a column takes at most 4 bytes).
void JsonBodyView::_layoutTail(qint64 from, qint64 end, std::vector<Row>& out) const {
    const char* data = _body.constData();
    const qint64 size = _body.size();
    const qint64 wrap = _index.wrapColumns();
    qint64 pos = _index.indexedBytes();
    qint64 rowBase = _index.rowCount();
    // pos == size is let through: a body that ends in a line break has one more, empty line after
    // it.
    while (rowBase < end && pos <= size) {
        const qint64 wanted = end - rowBase;
        // For 30 rows of 80 columns the search covers 9,600 bytes and some slack, however long the
        // line is.
        const qint64 reach =
            std::min(size - pos, wanted * wrap * 4 + 2 * JsonLexer::kClassifyWindow + 8);
        const void* hit = std::memchr(data + pos, '\n', static_cast<size_t>(reach));
        BodyTextIndex::Line line;
        line.start = pos;
        line.firstRow = rowBase;
        if (hit || pos + reach == size) {
            qint64 contentEnd = hit ? static_cast<const char*>(hit) - data : size;
            const bool cr = hit && contentEnd > pos && data[contentEnd - 1] == '\r';
            if (cr) --contentEnd;
            line.length = contentEnd - pos;
            line.columns = text_columns::count(data, pos, contentEnd);
            line.rows = BodyTextIndex::rowsFor(line.columns, wrap);
        } else {
            // Longer than the rows wanted: lay out just what they hold.
            line.length = reach;
            line.rows = wanted;
        }
        // Lines that end above `from` are only counted, so that rowBase stays right for those
        // below.
        if (rowBase + line.rows > from) {
            _layoutLine(line, std::max<qint64>(0, from - rowBase),
                        std::min(line.rows, end - rowBase), out);
        }
        rowBase += line.rows;
        if (!hit) break;
        pos = static_cast<const char*>(hit) - data + 1;
    }
}

void JsonBodyView::_layoutLine(const BodyTextIndex::Line& line, qint64 fromRow, qint64 toRow,
                               std::vector<Row>& out) const {
    if (toRow <= fromRow) return;
    const char* data = _body.constData();
    const auto* bytes = reinterpret_cast<const uchar*>(data);
    const qint64 wrap = _index.wrapColumns();
    const qint64 startColumn = fromRow * wrap;
    const qint64 endColumn = toRow * wrap;
    const qint64 lineEnd = line.start + line.length;

    // put() addresses rows relative to base, so all of them are created before the first character
    // is placed.
    const size_t base = out.size();
    // A row that gets no character (an empty line) sits at the line's end.
    for (qint64 r = fromRow; r < toRow; ++r)
        out.push_back({line.firstRow + r, {}, {}, lineEnd, lineEnd});

    // Start at the line, or at the last checkpoint before the first wanted column.
    qint64 pos = line.start;
    qint64 column = 0;
    JsonToken pending;
    bool hasPending = false;
    if (line.longLine && !line.longLine->checkpoints.empty()) {
        const auto& checkpoints = line.longLine->checkpoints;
        // Finds the first checkpoint past startColumn and steps back one: with checkpoints at
        // columns 0, 1000 and 2000 and startColumn 1500, the walk starts at 1000.
        auto it = std::upper_bound(
            checkpoints.begin(), checkpoints.end(), startColumn,
            [](qint64 c, const BodyTextIndex::Checkpoint& cp) { return c < cp.column; });
        if (it != checkpoints.begin()) --it;
        pos = it->byte;
        column = it->column;
        // A checkpoint may fall inside a token. What remains of it is taken as the first token,
        // with the class stored for it, and the lexer starts after its end.
        pending = {it->byte, it->tokenEnd, it->cls};
        hasPending = true;
    }
    // Bounds the lexer by what the wanted columns can hold, at 4 bytes each plus a little, rather
    // than by the end of a very long line.
    const qint64 scanLimit = std::min(lineEnd, pos + (endColumn - column) * 4 + 8);
    JsonLexer lexer(data, hasPending ? pending.end : pos, lineEnd);

    // Places one character by its column in the line. At 80 columns, a 2-cell character at column
    // 79 goes to row 0, place 79, and reaches into the spare column; the next one, at column 81,
    // goes to row 1, place 1. Place 0 stays blank, a gap that visibleRows() fills with a space.
    auto put = [&](char32_t cp, qint64 cellColumn, int cells, JsonTokenClass cls, qint64 byte,
                   qint64 byteEnd) {
        const qint64 rowInLine = cellColumn / wrap;
        Row& row = out[base + static_cast<size_t>(rowInLine - fromRow)];
        const qint64 at = cellColumn - rowInLine * wrap;
        if (row.cells.empty()) row.startByte = byte;
        row.cells.push_back({at, cells, byte, byteEnd});
        row.endByte = byteEnd;
        // A character beyond ASCII gets a run of its own, drawn at its exact column, so that a
        // glyph of another width cannot shift the text after it.
        const bool single = cp >= 0x80;
        if (row.runs.empty() || single || row.runs.back().single || row.runs.back().cls != cls ||
            row.runs.back().column + row.runs.back().cells != at) {
            row.runs.push_back({at, 0, QString(), cls, single});
        }
        Run& run = row.runs.back();
        if (cp > 0xFFFF) {
            run.text += QChar(QChar::highSurrogate(cp));
            run.text += QChar(QChar::lowSurrogate(cp));
        } else {
            run.text += QChar(static_cast<char16_t>(cp));
        }
        run.cells += cells;
    };

    JsonToken token;
    for (;;) {
        if (hasPending) {
            token = pending;
            hasPending = false;
        } else if (!lexer.next(token, scanLimit)) {
            return;
        }
        qint64 p = token.begin;
        const qint64 stop = std::min(token.end, lineEnd);
        while (p < stop) {
            if (column >= endColumn) return;
            const text_columns::Step s = text_columns::step(bytes + p, bytes + lineEnd);
            if (s.codePoint == U'\t') {
                // Eight columns of space, wrapping like any others.
                for (qint64 c = column; c < column + s.columns; ++c) {
                    // All cells of a tab carry the tab's own byte range, so selecting that byte
                    // marks its whole width. A tab may straddle the first or last wanted column,
                    // hence the check for each cell.
                    if (c >= startColumn && c < endColumn)
                        put(U' ', c, 1, token.cls, p, p + s.bytes);
                }
            } else if (column >= startColumn) {
                put(isControl(s.codePoint) ? U' ' : s.codePoint, column, s.columns, token.cls, p,
                    p + s.bytes);
            }
            column += s.columns;
            p += s.bytes;
        }
    }
}

void JsonBodyView::_paintMarks(QPainter& painter, const Row& row, qint64 top, qint64 begin,
                               qint64 end, const QColor& color) const {
    qint64 first = -1;
    qint64 last = -1;
    for (const Cell& cell : row.cells) {
        if (cell.byte < begin || cell.byte >= end) continue;
        if (first < 0) first = cell.column;
        last = cell.column + cell.cells;
    }
    // A selected line break shows as one more cell after the row's text.
    const qint64 textEnd = row.cells.empty() ? 0 : row.cells.back().column + row.cells.back().cells;
    const qint64 b = row.endByte;
    // With "ab\ncd" and a range from 1 to 4, row 0 is marked from column 1 to 3: the b and the
    // break. On a row cut by wrapping, endByte is the next row's first character, so no extra cell
    // appears.
    if (b >= begin && b < end && b < _body.size() && (_body.at(b) == '\n' || _body.at(b) == '\r')) {
        if (first < 0) first = textEnd;
        last = textEnd + 1;
    }
    if (first < 0) return;
    const qreal y = static_cast<qreal>(kPadding + row.row * _lineHeight - top);
    painter.fillRect(QRectF(kPadding + static_cast<qreal>(first) * _charWidth, y,
                            static_cast<qreal>(last - first) * _charWidth, _lineHeight),
                     color);
}

// The anchor lies after the cursor when the user drags backwards; callers get the two in order,
// with the end exclusive.
std::pair<qint64, qint64> JsonBodyView::selection() const {
    return {std::min(_anchor, _cursor), std::max(_anchor, _cursor)};
}

void JsonBodyView::setSelection(qint64 anchor, qint64 cursor) {
    const qint64 size = _body.size();
    _anchor = std::clamp<qint64>(anchor, 0, size);
    _cursor = std::clamp<qint64>(cursor, 0, size);
    viewport()->update();
}

void JsonBodyView::selectAll() {
    setSelection(0, _body.size());
}

QByteArray JsonBodyView::selectedBytes() const {
    const auto [begin, end] = selection();
    // The whole body comes back as the same shared buffer, not a copy.
    if (begin == 0 && end == _body.size()) return _body;
    return _body.mid(begin, end - begin);
}

void JsonBodyView::copySelection() const {
    const QByteArray bytes = selectedBytes();
    if (bytes.isEmpty()) return;
    toClipboard(bytes);
}

void JsonBodyView::copyAll() const {
    toClipboard(_body);
}

void JsonBodyView::setHits(std::shared_ptr<const BodySearch::HitList> hits, qint64 current) {
    _hits = std::move(hits);
    _currentHit = current;
    viewport()->update();
}

// Answers -1 for a byte the index has not reached. The position after the last indexed byte counts
// as reached only once the index is complete.
qint64 JsonBodyView::rowOfByte(qint64 byte) const {
    if (_index.lineCount() == 0 || byte > _index.indexedBytes() ||
        (byte == _index.indexedBytes() && !_index.isComplete()))
        return -1;
    const BodyTextIndex::Line line = _index.lineAtByte(byte);
    const qint64 target = std::min(byte, line.start + line.length);
    qint64 pos = line.start;
    qint64 column = 0;
    if (line.longLine && !line.longLine->checkpoints.empty()) {
        const auto& checkpoints = line.longLine->checkpoints;
        auto it = std::upper_bound(
            checkpoints.begin(), checkpoints.end(), target,
            [](qint64 b, const BodyTextIndex::Checkpoint& cp) { return b < cp.byte; });
        if (it != checkpoints.begin()) --it;
        pos = it->byte;
        column = it->column;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(_body.constData());
    const uchar* end = bytes + line.start + line.length;
    while (pos < target) {
        const text_columns::Step s = text_columns::step(bytes + pos, end);
        column += s.columns;
        pos += s.bytes;
    }
    // The end of a line that exactly fills its rows would fall one row too low: column 160 at 80
    // per row gives 2, capped to row 1.
    return line.firstRow + std::min(column / _index.wrapColumns(), line.rows - 1);
}

void JsonBodyView::revealByte(qint64 byte) {
    const qint64 row = rowOfByte(byte);
    if (row < 0) return;
    const qint64 y = kPadding + row * _lineHeight;
    const qint64 top = _top();
    // A row already in full view moves nothing, so stepping through hits close together keeps the
    // page still.
    if (y >= top && y + _lineHeight <= top + viewport()->height()) return;
    // Leaves a third of the viewport above the row: y = 5000 with a height of 600 puts the top at
    // 4800.
    _setTop(y - viewport()->height() / 3);
    viewport()->update();
}

QRect JsonBodyView::cellRect(qint64 row, qint64 column) const {
    return QRectF(kPadding + static_cast<qreal>(column) * _charWidth,
                  static_cast<qreal>(kPadding + row * _lineHeight - _top()), _charWidth,
                  _lineHeight)
        .toRect();
}

// Above the text this gives 0 and below it the body's size, so a drag out of the text selects up
// to its start or end.
qint64 JsonBodyView::byteAt(QPoint pos) const {
    const qint64 known = _knownRows();
    if (known <= 0) return 0;
    const qint64 offset = _top() + pos.y() - kPadding;
    if (offset < 0) return 0;
    const qint64 row = offset / _lineHeight;
    if (row >= known) return _body.size();
    const std::vector<Row> rows = _layoutRows(row, 1);
    if (rows.empty()) return _body.size();
    const Row& r = rows.front();
    const qreal column = (pos.x() - kPadding) / _charWidth;
    for (const Cell& cell : r.cells) {
        // Left of a cell's middle means before its character: with one-cell characters, column 2.4
        // gives the one in cell 2 and column 2.6 the one after it.
        if (column < static_cast<qreal>(cell.column) + cell.cells / 2.0) return cell.byte;
    }
    // Right of the text; on a wrapped row endByte is the first byte of the row below.
    return r.cells.empty() ? r.startByte : r.endByte;
}

void JsonBodyView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const qint64 at = byteAt(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier) {
        setSelection(_anchor, at);
    } else {
        setSelection(at, at);
    }
}

void JsonBodyView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    QPoint pos = event->position().toPoint();
    // Dragging past the top or bottom scrolls a row at a time.
    if (pos.y() < 0) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        // Held at the edge, so that byteAt() picks the row that has just scrolled in.
        pos.setY(0);
    } else if (pos.y() >= viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        pos.setY(viewport()->height() - 1);
    }
    setSelection(_anchor, byteAt(pos));
}

void JsonBodyView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || _body.isEmpty()) return;
    const char* data = _body.constData();
    const qint64 size = _body.size();
    // A click past the text gives the body's size, which is no valid index. The empty body, where
    // size - 1 would be -1, was turned away above.
    qint64 at = std::min(byteAt(event->position().toPoint()), size - 1);
    if (!isWordByte(data[at])) {
        setSelection(at, at + 1);
        return;
    }
    qint64 begin = at;
    qint64 end = at;
    while (begin > 0 && isWordByte(data[begin - 1])) --begin;
    while (end < size && isWordByte(data[end])) ++end;
    // A double-click on the r of "user_id", with its quotes at bytes 0 and 8, stops begin at 1 and
    // end at 8, which leaves both quotes out.
    setSelection(begin, end);
}

void JsonBodyView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const auto [begin, end] = selection();
    QAction* copy = menu.addAction(u"Copy"_s, this, &JsonBodyView::copySelection);
    copy->setEnabled(end > begin);
    menu.addAction(u"Copy all"_s, this, &JsonBodyView::copyAll);
    menu.addSeparator();
    menu.addAction(u"Save body as\u2026"_s, this, &JsonBodyView::saveRequested);
    menu.exec(event->globalPos());
}
