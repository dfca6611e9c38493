#pragma once

#include "text/body_search.h"
#include "text/body_text_index.h"
#include "text/json_lexer.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class BodyIndexJob;
class QScrollBar;

// A response body exactly as received, coloured as JSON in the Dracula scheme, wrapped at
// the view's width, read-only, scrolled vertically.
//
// Built for bodies of any size: it keeps the received bytes (shared, never copied), indexes
// where lines start (BodyTextIndex; the first slice at once, the rest of a large body on a
// thread) and lays out, lexes and paints only the rows on screen. While the index grows,
// the rows past it are read straight from the bytes, so the first screenful never waits.
//
// The dark area is only as tall as the text; below a short body the view shows the window
// background. Tabs are eight columns of space; a wide character takes two columns.
//
// Read-only, but the text can be selected (drag, double-click a word, shift-click, Ctrl+A)
// and copied (Ctrl+C, the context menu). A selection is a range of body bytes, so selecting
// all of a 100 MB body costs nothing until it is copied. Found hits are drawn under the
// text of the rows on screen.
class JsonBodyView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JsonBodyView)

public:
    static constexpr int kFontPixelSize = 14;
    static constexpr int kPadding = 16;
    // Bodies up to this size are indexed at once; a larger one gets a first slice of
    // kFirstSliceBytes at once and the rest on a thread.
    static constexpr qint64 kIndexAtOnceBytes = 256 << 10;
    static constexpr qint64 kFirstSliceBytes = 64 << 10;

    explicit JsonBodyView(QWidget* parent = nullptr);
    ~JsonBodyView() override;

    // Shows `body` (UTF-8) from its top. Showing the buffer already shown does nothing, so a
    // redraw of the same response costs nothing however large it is.
    void setBody(const QByteArray& body);
    [[nodiscard]] const QByteArray& body() const { return _body; }

    [[nodiscard]] bool isIndexing() const;
    // Rows of the indexed part at the current width (all rows once indexing is done).
    [[nodiscard]] qint64 rowCount() const { return _index.rowCount(); }
    [[nodiscard]] qint64 wrapColumns() const { return _index.wrapColumns(); }
    [[nodiscard]] const BodyTextIndex& textIndex() const { return _index; }
    // Height of the dark area with its padding, in pixels, for what is known so far.
    [[nodiscard]] qint64 contentHeight() const;
    // The rows on screen, as they read: a tab as spaces, a wide character followed by
    // nothing for its second column.
    [[nodiscard]] QStringList visibleRows() const;
    // The same rows as pieces of one colour each.
    struct VisibleRun {
        qint64 row = 0;     // row number in the body
        qint64 column = 0;  // within the row
        QString text;
        JsonTokenClass cls = JsonTokenClass::Text;
    };
    [[nodiscard]] QList<VisibleRun> visibleRuns() const;

    // Colour of a token class: the Dracula palette's yellow for strings, cyan for keys,
    // orange for numbers and the literals, foreground for punctuation and the rest.
    [[nodiscard]] static QColor colorFor(JsonTokenClass cls);
    // Gives a scroll bar the dark area's look: Dracula's background, its selection colour
    // for the handle. For the other views of a body too.
    static void styleScrollBar(QScrollBar* bar);

    // The selected bytes [first, second), always on character boundaries; empty when
    // first == second.
    [[nodiscard]] std::pair<qint64, qint64> selection() const;
    void setSelection(qint64 anchor, qint64 cursor);
    void selectAll();
    [[nodiscard]] QByteArray selectedBytes() const;
    // Put the selection, or the whole body, on the clipboard as text; above 8 MB it is
    // converted on a pool thread and lands on the clipboard a moment later.
    void copySelection() const;
    void copyAll() const;

    // Byte ranges to mark as found, sorted by start, not overlapping; `current` is drawn
    // brighter. Shared with the search that fills it: only read here.
    void setHits(std::shared_ptr<const BodySearch::HitList> hits, qint64 current);
    [[nodiscard]] bool hasHits() const { return _hits && !_hits->empty(); }
    // Scrolls so that byte `byte` is on screen (a third down the view when it was not).
    void revealByte(qint64 byte);
    // The row byte `byte` is drawn on, once the index reaches it; -1 before.
    [[nodiscard]] qint64 rowOfByte(qint64 byte) const;
    // Where row `row`, column `column` is drawn in the viewport (one cell).
    [[nodiscard]] QRect cellRect(qint64 row, qint64 column) const;
    // The byte under a point of the viewport, the nearest character boundary.
    [[nodiscard]] qint64 byteAt(QPoint viewportPos) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The whole body is indexed: rowCount() and the scroll range now cover all of it.
    void indexingFinished();
    // The user asked to save the body (context menu).
    void saveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Run {
        qint64 column = 0;  // within the row
        qint64 cells = 0;   // columns it covers
        QString text;
        JsonTokenClass cls = JsonTokenClass::Text;
        bool single = false;  // one non-ASCII character, placed on its own
    };
    // One character cell (a tab gives several, all of its byte).
    struct Cell {
        qint64 column = 0;  // within the row
        int cells = 1;
        qint64 byte = 0;
        qint64 byteEnd = 0;
    };
    struct Row {
        qint64 row = 0;
        std::vector<Run> runs;
        std::vector<Cell> cells;
        qint64 startByte = 0;  // where the row's text starts, and ends
        qint64 endByte = 0;
    };

    void _onBatch(BodyTextIndex::Batch&& batch);
    [[nodiscard]] std::vector<Row> _layoutRows(qint64 first, qint64 count) const;
    void _layoutTail(qint64 from, qint64 end, std::vector<Row>& out) const;
    void _layoutLine(const BodyTextIndex::Line& line, qint64 fromRow, qint64 toRow,
                     std::vector<Row>& out) const;
    [[nodiscard]] std::vector<Row> _visibleLayout() const;
    // Indexed rows and, while indexing, a screenful past them read from the bytes.
    [[nodiscard]] qint64 _knownRows() const;
    [[nodiscard]] qint64 _wrapForWidth(int width) const;
    [[nodiscard]] qint64 _top() const;
    void _setTop(qint64 pixels);
    void _updateScrollRange();
    void _rewrap();

    void _paintMarks(QPainter& painter, const Row& row, qint64 top, qint64 begin, qint64 end,
                     const QColor& color) const;

    QByteArray _body;
    qint64 _anchor = 0;
    qint64 _cursor = 0;
    std::shared_ptr<const BodySearch::HitList> _hits;
    qint64 _currentHit = -1;
    BodyTextIndex _index;
    std::unique_ptr<BodyIndexJob> _job;
    QFont _font;
    qreal _charWidth = 8;
    int _lineHeight = 17;
    qreal _baseline = 13;
    qint64 _scale = 1;  // pixels per scroll bar step, above 1 only for bodies of billions of rows
};
