#pragma once

#include "text/body_text_index.h"

#include <QByteArray>

#include <atomic>

// Reads a body's bytes once, line by line, into BodyTextIndex batches: where each line
// starts, its columns, and checkpoints inside long lines. Works in slices so that a caller
// can do a first slice at once and leave the rest to another thread; one scanner is used
// by one thread at a time. The body is shared, never changed.
class BodyScanner final {
public:
    explicit BodyScanner(QByteArray body);

    // Scans whole lines until `byteBudget` more bytes are covered or the body ends. A line
    // that would overrun the budget is left for the next call, unless `wholeFirstLine` is
    // set and it is the first line of this call: then it is scanned however long it is.
    // Returns early, leaving the scanner unusable, once `cancel` (when given) turns true.
    void scan(qint64 byteBudget, bool wholeFirstLine, const std::atomic_bool* cancel = nullptr);

    [[nodiscard]] bool atEnd() const { return _atEnd; }
    [[nodiscard]] qint64 position() const { return _pos; }

    // The whole blocks scanned since the last call; once at the end, also the last block.
    [[nodiscard]] BodyTextIndex::Batch takeBatch();

private:
    bool _scanLongLine(qint64 start, qint64 contentEnd, const std::atomic_bool* cancel,
                       BodyTextIndex::LongLine& out) const;
    void _addLine(quint32 packed, qint64 columns, bool isLong, qint64 nextStart);

    QByteArray _body;
    qint64 _pos = 0;
    bool _atEnd = false;
    BodyTextIndex::Block _block;
    BodyTextIndex::Batch _batch;
    qint64 _longCount = 0;
};
