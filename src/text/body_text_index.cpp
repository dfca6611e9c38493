/*
 * Line and row lookups work on blocks of packed 32-bit words, one word a line. A lookup picks the
 * block by binary search or division, then walks its words, adding up byte offsets and rows, since
 * neither is stored per line. `append` and `setWrapColumns` keep each block's `firstRow` equal to
 * the rows of all blocks before it, which the row search depends on. The lookups need at least one
 * indexed line.
 */
#include "text/body_text_index.h"

#include <algorithm>

// A packed line word:
//   short line: bit 31 clear, bit 30 "\r\n", bits 16-28 content bytes (<= kLongLine),
//               bits 0-15 columns (<= 8 * kLongLine, a line of tabs)
//   long line:  bit 31 set,   bit 30 "\r\n", bits 0-29 number of its LongLine record
namespace {

constexpr quint32 kLongBit = 1u << 31;
constexpr quint32 kCrBit = 1u << 30;

static_assert(BodyTextIndex::kLongLine < (1 << 13), "short line length must fit 13 bits");
static_assert(BodyTextIndex::kLongLine * 8 < (1 << 16), "short line columns must fit 16 bits");

bool isLong(quint32 packed) {
    return (packed & kLongBit) != 0;
}
// Returned as a number because the carriage return belongs to the line break: it is left out of
// the length but counts towards the next line's offset.
qint64 crBytes(quint32 packed) {
    return (packed & kCrBit) != 0 ? 1 : 0;
}
qint64 shortLength(quint32 packed) {
    return (packed >> 16) & 0x1FFF;
}
qint64 shortColumns(quint32 packed) {
    return packed & 0xFFFF;
}
qint64 longNumber(quint32 packed) {
    return packed & 0x3FFFFFFF;
}

}  // namespace

// Nothing is masked here, so a length above `kLongLine` or more columns than 8 * `kLongLine` could
// spill into neighbouring fields. Length 5, 5 columns and a carriage return pack to 0x40050005.
quint32 BodyTextIndex::packShort(qint64 length, qint64 columns, bool carriageReturn) {
    return (carriageReturn ? kCrBit : 0u) | (static_cast<quint32>(length) << 16) |
           static_cast<quint32>(columns);
}

// `longIndex` counts through the records of all batches, not just the current one, and has to stay
// below 2^30 to keep clear of the flag bits.
quint32 BodyTextIndex::packLong(qint64 longIndex, bool carriageReturn) {
    return kLongBit | (carriageReturn ? kCrBit : 0u) | static_cast<quint32>(longIndex);
}

// Rounds up, and an empty line still takes a row: at a wrap of 80, 0 columns give 1 row, 81 give 2
// and 160 give 2. `wrap` must be at least 1.
qint64 BodyTextIndex::rowsFor(qint64 columns, qint64 wrap) {
    return columns <= wrap ? 1 : (columns + wrap - 1) / wrap;
}

// The wrap width is kept, so batches appended afterwards are counted at the width already set.
void BodyTextIndex::clear() {
    _blocks = {};
    _longLines = {};
    _rows = 0;
    _lineCount = 0;
    _scannedTo = 0;
    _complete = false;
}

// Blocks must arrive in body order, each full except the body's last, because `lineAt` and
// `lineAfter` find a block by dividing the line number by `kBlockLines`.
void BodyTextIndex::append(Batch&& batch) {
    const size_t firstNew = _blocks.size();
    for (Block& block : batch.blocks) {
        _lineCount += static_cast<qint64>(block.lines.size());
        _blocks.push_back(std::move(block));
    }
    // Rows of the new blocks need the long-line records that came in the same batch.
    for (LongLine& line : batch.longLines) _longLines.push_back(std::move(line));
    for (size_t i = firstNew; i < _blocks.size(); ++i) {
        // Only the new blocks are counted. Earlier ones keep their rows, as the width has not
        // changed.
        _blocks[i].firstRow = _rows;
        _countRows(_blocks[i]);
        _rows += _blocks[i].rows;
    }
    // This is a position from the start of the body, so it replaces the old value and is not added
    // to it.
    _scannedTo = batch.scannedTo;
    _complete = batch.finished;
}

void BodyTextIndex::setWrapColumns(qint64 wrap) {
    // A width below 1 is raised to 1, which keeps `rowsFor` from dividing by zero.
    _wrap = std::max<qint64>(1, wrap);
    _rows = 0;
    for (Block& block : _blocks) {
        // Every block is renumbered, even one whose own rows stay the same, because a change in
        // any earlier block shifts it.
        block.firstRow = _rows;
        _countRows(block);
        _rows += block.rows;
    }
}

void BodyTextIndex::_countRows(Block& block) const {
    // When the widest line fits, each line takes exactly one row. `widestShort` says nothing about
    // long lines, so a block with one of those is always counted line by line.
    if (!block.hasLong && block.widestShort <= _wrap) {
        block.rows = static_cast<qint64>(block.lines.size());
        return;
    }
    qint64 rows = 0;
    for (const quint32 packed : block.lines) {
        const qint64 columns = isLong(packed)
                                   ? _longLines[static_cast<size_t>(longNumber(packed))].columns
                                   : shortColumns(packed);
        rows += rowsFor(columns, _wrap);
    }
    block.rows = rows;
}

BodyTextIndex::Line BodyTextIndex::_describe(quint32 packed, qint64 number, qint64 start,
                                             qint64 firstRow) const {
    Line line;
    line.number = number;
    line.start = start;
    line.firstRow = firstRow;
    if (isLong(packed)) {
        // The pointer leads into `_longLines`, so a `Line` must not be used after `append` or
        // `clear`, which can move or free the records.
        line.longLine = &_longLines[static_cast<size_t>(longNumber(packed))];
        line.length = line.longLine->length;
        line.columns = line.longLine->columns;
    } else {
        line.length = shortLength(packed);
        line.columns = shortColumns(packed);
    }
    // The 1 stands for the "\n" and is added to every line, even one that ends the body without a
    // break. A line at 10 with 5 content bytes and "\r\n" has its next line at 17.
    line.next = start + line.length + crBytes(packed) + 1;
    line.rows = rowsFor(line.columns, _wrap);
    return line;
}

// The search finds the first block that starts after `row`, and the one before it holds the row:
// with first rows 0, 300 and 700, row 450 is in block 1. At most `kBlockLines` words are then
// walked.
BodyTextIndex::Line BodyTextIndex::lineAtRow(qint64 row) const {
    auto it = std::upper_bound(_blocks.begin(), _blocks.end(), row,
                               [](qint64 r, const Block& block) { return r < block.firstRow; });
    const auto blockIndex = static_cast<qint64>(it - _blocks.begin()) - 1;
    const Block& block = _blocks[static_cast<size_t>(std::max<qint64>(0, blockIndex))];
    qint64 start = block.base;
    qint64 firstRow = block.firstRow;
    const qint64 firstNumber = std::max<qint64>(0, blockIndex) * kBlockLines;
    const auto count = static_cast<qint64>(block.lines.size());
    for (qint64 i = 0;; ++i) {
        Line line =
            _describe(block.lines[static_cast<size_t>(i)], firstNumber + i, start, firstRow);
        // The second test ends the walk at the block's last word, so a row past the end yields
        // that line and does not read beyond the block.
        if (row < firstRow + line.rows || i + 1 == count) return line;
        start = line.next;
        firstRow += line.rows;
    }
}

BodyTextIndex::Line BodyTextIndex::lineAt(qint64 number) const {
    const qint64 blockIndex = number / kBlockLines;
    const Block& block = _blocks[static_cast<size_t>(blockIndex)];
    qint64 start = block.base;
    qint64 firstRow = block.firstRow;
    const qint64 firstNumber = blockIndex * kBlockLines;
    for (qint64 i = 0;; ++i) {
        Line line =
            _describe(block.lines[static_cast<size_t>(i)], firstNumber + i, start, firstRow);
        if (firstNumber + i == number) return line;
        start = line.next;
        firstRow += line.rows;
    }
}

BodyTextIndex::Line BodyTextIndex::lineAtByte(qint64 byte) const {
    auto it = std::upper_bound(_blocks.begin(), _blocks.end(), byte,
                               [](qint64 b, const Block& block) { return b < block.base; });
    const auto blockIndex = std::max<qint64>(0, static_cast<qint64>(it - _blocks.begin()) - 1);
    const Block& block = _blocks[static_cast<size_t>(blockIndex)];
    qint64 start = block.base;
    qint64 firstRow = block.firstRow;
    const qint64 firstNumber = blockIndex * kBlockLines;
    const auto count = static_cast<qint64>(block.lines.size());
    for (qint64 i = 0;; ++i) {
        Line line =
            _describe(block.lines[static_cast<size_t>(i)], firstNumber + i, start, firstRow);
        // `next` lies after the line break, so a byte of "\r\n" still finds the line it ends.
        if (byte < line.next || i + 1 == count) return line;
        start = line.next;
        firstRow += line.rows;
    }
}

BodyTextIndex::Line BodyTextIndex::lineAfter(const Line& line) const {
    const qint64 number = line.number + 1;
    const qint64 blockIndex = number / kBlockLines;
    const Block& block = _blocks[static_cast<size_t>(blockIndex)];
    const quint32 packed = block.lines[static_cast<size_t>(number % kBlockLines)];
    return _describe(packed, number, line.next, line.firstRow + line.rows);
}

// Counts capacity and not size, since reserved but unused room takes memory too.
qint64 BodyTextIndex::memoryBytes() const {
    qint64 bytes = static_cast<qint64>(_blocks.capacity() * sizeof(Block) +
                                       _longLines.capacity() * sizeof(LongLine));
    for (const Block& block : _blocks)
        bytes += static_cast<qint64>(block.lines.capacity() * sizeof(quint32));
    for (const LongLine& line : _longLines)
        bytes += static_cast<qint64>(line.checkpoints.capacity() * sizeof(Checkpoint));
    return bytes;
}
