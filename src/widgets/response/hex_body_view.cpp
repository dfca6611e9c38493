/*
 * Paints a byte buffer as hex rows, formatting them anew on each paint and storing none. The
 * vertical scroll bar counts rows, not pixels, so its value is the index of the first row drawn,
 * and _visibleRange() turns it into the rows that painting and copying use. _updateScrollRange()
 * has to run whenever the bytes or the viewport size change, since both decide how far the bars
 * go.
 */
#include "widgets/response/hex_body_view.h"

#include "widgets/response/scroll_keys.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "widgets/response/json_body_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPadding = 16;

}  // namespace

HexBodyView::HexBodyView(QWidget* parent)
    : QAbstractScrollArea(parent), _font(look::monospaceFont(14)) {
    setAccessibleName(u"Response body bytes"_s);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    JsonBodyView::styleScrollBar(verticalScrollBar());
    JsonBodyView::styleScrollBar(horizontalScrollBar());
    const QFontMetricsF metrics(_font);
    // Rounded up so that rows sit on whole pixels; _baseline then centres the font's height in the
    // row and goes down by the ascent.
    _lineHeight = static_cast<int>(std::ceil(metrics.lineSpacing()));
    _baseline = (_lineHeight - metrics.height()) / 2 + metrics.ascent();
    horizontalScrollBar()->setRange(0, 0);
}

HexBodyView::~HexBodyView() = default;

void HexBodyView::setBytes(const QByteArray& bytes) {
    // _bytes holds a reference to its buffer, so an equal address and size can only mean the same
    // data.
    if (bytes.constData() == _bytes.constData() && bytes.size() == _bytes.size()) return;
    _bytes = bytes;
    _updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

qint64 HexBodyView::rowCount() const {
    // Rounds up: 20 bytes give (20 + 15) / 16 = 2 rows, and an empty buffer gives 0.
    return (_bytes.size() + kBytesPerRow - 1) / kBytesPerRow;
}

// Row 1 of a 20-byte buffer starts at 16, printed as 00000010, and has n = 4 bytes. The other 12
// places get three blanks each, so the ASCII column starts at the same position in a short last
// row.
QString HexBodyView::formatRow(const QByteArray& bytes, qint64 row) {
    static const char hex[] = "0123456789abcdef";
    const qint64 from = row * kBytesPerRow;
    const qint64 n = std::min<qint64>(kBytesPerRow, bytes.size() - from);
    QString out = QString::number(from, 16).rightJustified(8, u'0') + u"  "_s;
    QString ascii;
    for (int i = 0; i < kBytesPerRow; ++i) {
        if (i == 8) out += u' ';
        if (i < n) {
            const auto b = static_cast<uchar>(bytes.at(from + i));
            out += QChar(char16_t(hex[b >> 4]));
            out += QChar(char16_t(hex[b & 0xF]));
            out += u' ';
            ascii += (b >= 0x20 && b < 0x7F) ? QChar(char16_t(b)) : QChar(u'.');
        } else {
            out += u"   "_s;
        }
    }
    return out + u" |"_s + ascii + u'|';
}

void HexBodyView::_updateScrollRange() {
    // Scroll bar values are ints: rows of 16 bytes reach far past any body held in memory.
    const qint64 visible = std::max(1, viewport()->height() / _lineHeight);
    // The extra row makes room for the padding above the first one. With 100 rows and 23 visible
    // the maximum is 78, and row 99 is then drawn in 22nd place.
    const qint64 maximum = std::max<qint64>(0, rowCount() + 1 - visible);
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qint64>(maximum, INT_MAX)));
    verticalScrollBar()->setPageStep(static_cast<int>(visible));
    verticalScrollBar()->setSingleStep(1);
    const int contentWidth = QFontMetrics(_font).horizontalAdvance(formatRow({}, 0)) + 2 * kPadding;
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

std::pair<qint64, qint64> HexBodyView::_visibleRange() const {
    const qint64 first = verticalScrollBar()->value();
    // The + 1 takes in a row cut off by the bottom edge: a viewport 400 high with 17-pixel rows
    // gives 384 / 17 + 1 = 23.
    const qint64 count = (viewport()->height() - kPadding) / _lineHeight + 1;
    return {first, std::min(rowCount(), first + count)};
}

QStringList HexBodyView::visibleRows() const {
    QStringList rows;
    const auto [first, end] = _visibleRange();
    for (qint64 r = first; r < end; ++r) rows.append(formatRow(_bytes, r));
    return rows;
}

void HexBodyView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor::fromRgba(look::dracula::kBackground));
    painter.setFont(_font);
    const auto [first, end] = _visibleRange();
    const qreal x = kPadding - horizontalScrollBar()->value();
    const QFontMetricsF metrics(_font);
    const qreal offsetWidth = metrics.horizontalAdvance(u"00000000  "_s);
    const qreal hexWidth = metrics.horizontalAdvance(QString(3 * kBytesPerRow + 1, u' '));
    for (qint64 r = first; r < end; ++r) {
        const QString row = formatRow(_bytes, r);
        const qreal y = kPadding / 2 + static_cast<qreal>(r - first) * _lineHeight + _baseline;
        painter.setPen(QColor::fromRgba(look::dracula::kComment));
        // The cuts follow formatRow(): 8 digits and 2 spaces make 10 characters, then 16 times 3
        // plus the gap after the eighth byte make 49. A change to that layout has to be made here
        // too.
        painter.drawText(QPointF(x, y), row.left(10));
        painter.setPen(QColor::fromRgba(look::dracula::kForeground));
        painter.drawText(QPointF(x + offsetWidth, y), row.mid(10, 3 * kBytesPerRow + 1));
        painter.setPen(QColor::fromRgba(look::dracula::kYellow));
        painter.drawText(QPointF(x + offsetWidth + hexWidth, y),
                         row.mid(10 + 3 * kBytesPerRow + 1));
    }
}

void HexBodyView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _updateScrollRange();
}

void HexBodyView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(visibleRows().join(u'\n'));
        return;
    }
    if (scrollToEnds(event, verticalScrollBar())) return;
    QAbstractScrollArea::keyPressEvent(event);
}
