#pragma once

#include "text/json_lexer.h"

#include <QtGlobal>

#include <vector>

// The lines of a response body and the columns each takes, so that a view can find any row
// of any body at once and lay out, lex and paint only the rows on screen.
//
//   bytes ──BodyScanner (any thread)──► Batch ──append──► BodyTextIndex ──rows at a width──► view
//
// What the scanner finds does not depend on the view's width: a resize only recounts rows
// from the stored column counts, block by block (a block whose widest line fits costs one
// step). Memory: 4 bytes a line, plus a checkpoint every kCheckpointSpacing bytes of a long
// line, so that a row deep inside a minified body of 100 MB is found and lexed from its
// nearest checkpoint rather than from the line's start.
//
// A line is the text between "\n" characters; a "\r" right before the "\n" belongs to the
// break. A body ending in "\n" ends with an empty line; an empty body is one empty line.
class BodyTextIndex final {
public:
    static constexpr int kBlockLines = 256;
    // Lines with more content bytes than this keep checkpoints.
    static constexpr qint64 kLongLine = 4096;
    static constexpr qint64 kCheckpointSpacing = 4096;

    // A place inside a long line where lexing and laying out can start.
    struct Checkpoint {
        qint64 byte = 0;      // a character boundary
        qint64 column = 0;    // column of that character within the line
        qint64 tokenEnd = 0;  // end of the token that covers `byte`
        JsonTokenClass cls = JsonTokenClass::Whitespace;  // class of that token
    };

    struct LongLine {
        qint64 length = 0;  // content bytes
        qint64 columns = 0;
        std::vector<Checkpoint> checkpoints;  // ascending; the first at the line's start
    };

    // kBlockLines lines (fewer in the last block). Each line is one packed word: see
    // packShort/packLong.
    struct Block {
        qint64 base = 0;  // byte offset of its first line
        std::vector<quint32> lines;
        quint32 widestShort = 0;  // most columns of a short line in the block
        bool hasLong = false;
        // At the current wrap width:
        qint64 firstRow = 0;
        qint64 rows = 0;
    };

    // What a scanner hands over: whole blocks, in order.
    struct Batch {
        std::vector<Block> blocks;
        std::vector<LongLine> longLines;  // numbered on from the previous batches
        qint64 scannedTo = 0;             // bytes covered by all blocks so far
        bool finished = false;            // the body's last line is in
    };

    // A line of the indexed part, with its place at the current width.
    struct Line {
        qint64 number = 0;
        qint64 start = 0;   // byte offset
        qint64 length = 0;  // content bytes, without the line break
        qint64 next = 0;    // byte offset of the following line
        qint64 columns = 0;
        qint64 firstRow = 0;
        qint64 rows = 1;
        const LongLine* longLine = nullptr;  // set for long lines
    };

    static quint32 packShort(qint64 length, qint64 columns, bool carriageReturn);
    static quint32 packLong(qint64 longIndex, bool carriageReturn);
    // Rows a line of `columns` takes when wrapped at `wrap` columns: at least one.
    [[nodiscard]] static qint64 rowsFor(qint64 columns, qint64 wrap);

    void clear();
    void append(Batch&& batch);
    // Recounts every block's rows for a new width (columns per row, at least 1).
    void setWrapColumns(qint64 wrap);

    [[nodiscard]] qint64 wrapColumns() const { return _wrap; }
    [[nodiscard]] qint64 rowCount() const { return _rows; }
    [[nodiscard]] qint64 lineCount() const { return _lineCount; }
    [[nodiscard]] qint64 indexedBytes() const { return _scannedTo; }
    [[nodiscard]] bool isComplete() const { return _complete; }

    // The line that holds `row`; 0 <= row < rowCount().
    [[nodiscard]] Line lineAtRow(qint64 row) const;
    // Line number `number`; 0 <= number < lineCount().
    [[nodiscard]] Line lineAt(qint64 number) const;
    // The indexed line that holds byte `byte` (a line break belongs to its line); the last
    // indexed line for a byte past the indexed part. Only when lineCount() > 0.
    [[nodiscard]] Line lineAtByte(qint64 byte) const;
    // The line after `line`; only when line.number + 1 < lineCount().
    [[nodiscard]] Line lineAfter(const Line& line) const;

    // Bytes used by the index, for the benchmark's accounting.
    [[nodiscard]] qint64 memoryBytes() const;

private:
    void _countRows(Block& block) const;
    [[nodiscard]] Line _describe(quint32 packed, qint64 number, qint64 start,
                                 qint64 firstRow) const;

    std::vector<Block> _blocks;
    std::vector<LongLine> _longLines;
    qint64 _wrap = 80;
    qint64 _rows = 0;
    qint64 _lineCount = 0;
    qint64 _scannedTo = 0;
    bool _complete = false;
};
