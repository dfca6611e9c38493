/*
 * Cuts a body into lines and records the byte length and columns of each, grouped in blocks of
 * packed words. scan() finds each line break, measures a short line in place or sends a long one
 * through JsonLexer to set checkpoints, then _addLine() files the line and moves _pos on. Finished
 * blocks gather in _batch until takeBatch() hands them over, so a caller alternates scan() and
 * takeBatch() until atEnd().
 */
#include "text/body_scanner.h"

#include "text/json_lexer.h"
#include "text/text_columns.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr quint64 kOnes = 0x0101010101010101ull;
constexpr quint64 kHighs = 0x8080808080808080ull;

// Non-zero when some byte of v is zero.
quint64 zeroByte(quint64 v) {
    // The subtraction borrows into the top bit of a zero byte, and ~v drops bytes that had that
    // bit already. A borrow can also mark a 0x01 byte above a zero one, so the result tells
    // whether there is a zero, not where.
    return (v - kOnes) & ~v & kHighs;
}

// True when data[begin, end) is ASCII without tabs, so that its columns are its bytes.
bool isPlain(const char* data, qint64 begin, qint64 end) {
    const char* p = data + begin;
    const char* stop = data + end;
    quint64 special = 0;
    for (; stop - p >= 8; p += 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        // XOR with eight tabs turns a tab into a zero byte, so one word test covers both
        // conditions.
        special |= (v & kHighs) | zeroByte(v ^ (kOnes * '\t'));
    }
    if (special != 0) return false;
    for (; p < stop; ++p) {
        if (static_cast<uchar>(*p) >= 0x80 || *p == '\t') return false;
    }
    return true;
}

}  // namespace

BodyScanner::BodyScanner(QByteArray body) : _body(std::move(body)) {}

void BodyScanner::scan(qint64 byteBudget, bool wholeFirstLine, const std::atomic_bool* cancel) {
    const char* data = _body.constData();
    const qint64 size = _body.size();
    // Comparing with the bytes left, rather than adding first, keeps a huge budget from
    // overflowing qint64.
    const qint64 stop = byteBudget >= size - _pos ? size : _pos + byteBudget;
    bool first = true;
    while (!_atEnd) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        // Only as far as the budget allows, so a huge line costs nothing until it is its turn.
        const qint64 searchEnd = (first && wholeFirstLine) ? size : stop;
        const void* hit = std::memchr(data + _pos, '\n', static_cast<size_t>(searchEnd - _pos));
        const bool hasBreak = hit != nullptr;
        if (!hasBreak && searchEnd < size) return;  // the line overruns the budget
        qint64 contentEnd = hasBreak ? static_cast<const char*>(hit) - data : size;
        // A "\r" at the very end of the body, with no "\n" after it, stays content. For "ab\r\n"
        // at offset 0 the hit is 3, contentEnd becomes 2 and next is 2 + 1 + 1 = 4.
        const bool cr = hasBreak && contentEnd > _pos && data[contentEnd - 1] == '\r';
        if (cr) --contentEnd;
        const qint64 next = contentEnd + (cr ? 1 : 0) + (hasBreak ? 1 : 0);
        const qint64 length = contentEnd - _pos;

        if (length <= BodyTextIndex::kLongLine) {
            const qint64 columns = isPlain(data, _pos, contentEnd)
                                       ? length
                                       : text_columns::count(data, _pos, contentEnd);
            _addLine(BodyTextIndex::packShort(length, columns, cr), columns, false, next);
        } else {
            BodyTextIndex::LongLine line;
            if (!_scanLongLine(_pos, contentEnd, cancel, line)) return;
            // Stored at once, while its block may still be filling, so a long line can be handed
            // over before the packed word that refers to it.
            _batch.longLines.push_back(std::move(line));
            _addLine(BodyTextIndex::packLong(_longCount++, cr), 0, true, next);
        }
        if (!hasBreak) {
            _atEnd = true;
            if (!_block.lines.empty()) _batch.blocks.push_back(std::move(_block));
            _block = {};
            _batch.scannedTo = size;
            _batch.finished = true;
        }
        first = false;
        if (_pos >= stop && !_atEnd && _pos < size) return;
        // A body that ends with "\n" ends with an empty line: the loop comes round once more
        // with _pos == size and adds it.
    }
}

// Needs _pos still at the line's start, because a new block takes its base from it. scannedTo
// moves only when a block is full, so it leaves out the lines waiting in _block.
void BodyScanner::_addLine(quint32 packed, qint64 columns, bool isLong, qint64 nextStart) {
    if (_block.lines.empty()) {
        _block.base = _pos;
        _block.lines.reserve(BodyTextIndex::kBlockLines);
    }
    _block.lines.push_back(packed);
    if (isLong) {
        _block.hasLong = true;
    } else {
        _block.widestShort = std::max(_block.widestShort, static_cast<quint32>(columns));
    }
    _pos = nextStart;
    if (_block.lines.size() == BodyTextIndex::kBlockLines) {
        _batch.blocks.push_back(std::move(_block));
        _block = {};
        _batch.scannedTo = _pos;
    }
}

bool BodyScanner::_scanLongLine(qint64 start, qint64 contentEnd, const std::atomic_bool* cancel,
                                BodyTextIndex::LongLine& out) const {
    const char* data = _body.constData();
    const auto* bytes = reinterpret_cast<const uchar*>(data);
    out.length = contentEnd - start;
    out.checkpoints.reserve(
        static_cast<size_t>(out.length / BodyTextIndex::kCheckpointSpacing + 1));
    JsonLexer lexer(data, start, contentEnd);
    JsonToken token;
    qint64 column = 0;
    qint64 nextMark = start;
    while (lexer.next(token, contentEnd)) {
        qint64 p = token.begin;
        while (p < token.end) {
            if (p >= nextMark) {
                if (cancel && cancel->load(std::memory_order_relaxed)) return false;
                // The token's end and class are kept because a mark may fall inside a token, where
                // a lexer cannot start.
                out.checkpoints.push_back({p, column, token.end, token.cls});
                // Marks fall on the first character at or past nextMark: when a three-byte
                // character begins 4095 bytes into the line, the mark is at 4098 and the next is
                // due at 8194.
                nextMark = p + BodyTextIndex::kCheckpointSpacing;
            }
            // Characters never straddle tokens: multi-byte UTF-8 holds no ASCII delimiter.
            const qint64 chunkEnd = std::min(token.end, nextMark);
            while (p < chunkEnd) {
                if (bytes[p] < 0x80 && bytes[p] != '\t') {
                    ++column;
                    ++p;
                } else {
                    const text_columns::Step s = text_columns::step(bytes + p, bytes + contentEnd);
                    column += s.columns;
                    p += s.bytes;
                }
            }
        }
    }
    out.columns = column;
    return true;
}

BodyTextIndex::Batch BodyScanner::takeBatch() {
    BodyTextIndex::Batch batch = std::move(_batch);
    _batch = {};
    // Both describe the whole scan so far, so a batch without new blocks still reports them.
    _batch.scannedTo = batch.scannedTo;
    _batch.finished = batch.finished;
    return batch;
}
