/*
 * Formatting and indexing share one routine, `nextLine`, which consumes the tokens of a single
 * output line and leaves the cursor on the first token of the next. `format` joins those lines,
 * while `IndexJob` runs the same routine without output on a thread and records the cursor at
 * regular line counts. Since both take the same path, formatting can resume from any recorded
 * cursor. The cursor's depth is the only nesting state carried between lines.
 */
#include "text/pretty_json.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <cstring>

namespace pretty_json {

namespace {

constexpr qint64 kDeliverEveryMs = 25;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qint64 skipBlanks(const char* data, qint64 size, qint64 p) {
    while (p < size && isBlank(data[p])) ++p;
    return p;
}

// One past the string that opens at p (or the body's end when it never closes).
qint64 stringEnd(const char* data, qint64 size, qint64 p) {
    // Steps over the opening quote, which would otherwise be found as the closing one.
    ++p;
    for (;;) {
        const void* hit = std::memchr(data + p, '"', static_cast<size_t>(size - p));
        if (!hit) return size;
        qint64 q = static_cast<const char*>(hit) - data;
        // Escaped when an odd number of backslashes precedes it.
        qint64 slashes = 0;
        while (q - 1 - slashes >= p && data[q - 1 - slashes] == '\\') ++slashes;
        // Backslashes pair up: after two the quote closes the string, after one it is part of it
        // and the search goes on behind it.
        if (slashes % 2 == 0) return q + 1;
        p = q + 1;
    }
}

bool isDelimiter(char c) {
    return isBlank(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' ||
           c == '"';
}

}  // namespace

// For {"a":1,"b":[]} the lines start at raw offsets 0, 1, 7 and 13 with depths 0, 1, 1 and 1. The
// fourth call consumes the closing brace and brings the depth back to 0, and the fifth returns
// false.
bool nextLine(const QByteArray& body, Cursor& cursor, QByteArray* out, qint64 maxBytes,
              qint64* rawBegin) {
    const char* data = body.constData();
    const qint64 size = body.size();
    qint64 p = skipBlanks(data, size, cursor.raw);
    if (p >= size) {
        cursor.raw = size;
        return false;
    }
    if (rawBegin) *rawBegin = p;
    qint64 depth = cursor.depth;
    const bool closes = data[p] == '}' || data[p] == ']';
    // A line that opens with a closer is indented one level less, to match its opener. The clamp
    // covers closers that have no opener.
    const qint64 lineDepth = std::max<qint64>(0, closes ? depth - 1 : depth);
    if (out) {
        out->clear();
        out->append(QByteArray(std::min<qint64>(maxBytes, lineDepth * kIndent), ' '));
    }
    auto put = [&](const char* from, qint64 length) {
        if (!out) return;
        // Indentation counts towards `maxBytes` too. Once the room is used up the output stops,
        // but tokens are still consumed, so the cursor ends at the same place whatever the limit.
        const qint64 room = maxBytes - out->size();
        if (room > 0) out->append(from, std::min(room, length));
    };
    bool first = true;
    while (p < size) {
        const char c = data[p];
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            // Blanks are skipped before looking for the closer, so "{ }" also comes out as {} and
            // leaves the depth unchanged.
            const qint64 q = skipBlanks(data, size, p + 1);
            if (q < size && data[q] == close) {
                const char pair[2] = {c, close};
                put(pair, 2);
                p = q + 1;
            } else {
                put(&c, 1);
                p = p + 1;
                ++depth;
                break;
            }
        } else if (c == '}' || c == ']') {
            if (!first) break;  // the closer starts the next line
            put(&c, 1);
            ++p;
            depth = std::max<qint64>(0, depth - 1);
        } else if (c == ',') {
            // A comma ends the line it follows, which is why "}," stays together.
            put(",", 1);
            ++p;
            break;
        } else if (c == ':') {
            put(": ", 2);
            ++p;
        } else if (c == '"') {
            const qint64 e = stringEnd(data, size, p);
            put(data + p, e - p);
            p = e;
        } else {
            // Takes at least one byte, so the loop advances even on input that is not JSON.
            qint64 e = p + 1;
            while (e < size && !isDelimiter(data[e])) ++e;
            put(data + p, e - p);
            p = e;
        }
        first = false;
        p = skipBlanks(data, size, p);
        // A closer after other content belongs to the next line, so this one ends without a comma.
        if (p < size && (data[p] == '}' || data[p] == ']') && !first) break;
    }
    cursor.raw = skipBlanks(data, size, p);
    cursor.depth = depth;
    return true;
}

QByteArray format(const QByteArray& body) {
    QByteArray all;
    QByteArray line;
    Cursor cursor;
    bool any = false;
    // The limit is lifted so that no line is cut. Breaks are put between lines only, and the
    // result has none at its end.
    while (nextLine(body, cursor, &line, std::numeric_limits<qint64>::max())) {
        if (any) all += '\n';
        all += line;
        any = true;
    }
    return all;
}

// Looks at one byte and validates nothing; an empty or blank body gives false.
bool looksLikeJson(const QByteArray& body) {
    const qint64 p = skipBlanks(body.constData(), body.size(), 0);
    return p < body.size() && (body.at(p) == '{' || body.at(p) == '[');
}

IndexJob::IndexJob(QByteArray body, QObject* context, Deliver deliver)
    : _context(context), _deliver(std::move(deliver)) {
    _thread = std::thread([this, body = std::move(body)] {
        auto post = [this](Batch&& batch) {
            auto shared = std::make_shared<Batch>(std::move(batch));
            QMetaObject::invokeMethod(
                _context,
                [alive = _alive, deliver = _deliver, shared] {
                    if (*alive) deliver(std::move(*shared));
                },
                Qt::QueuedConnection);
        };
        QElapsedTimer clock;
        clock.start();
        Batch batch;
        Cursor cursor;
        qint64 lines = 0;
        for (;;) {
            if (lines % kLinesPerCheckpoint == 0) {
                if (_cancel.load(std::memory_order_relaxed)) return;
                // Recorded before the line is consumed, so checkpoint i is the start of line i *
                // `kLinesPerCheckpoint`, counting from 0.
                batch.checkpoints.push_back(cursor);
                if (clock.elapsed() >= kDeliverEveryMs) {
                    batch.lines = lines;
                    post(std::move(batch));
                    // Gives the moved-from batch a known empty state before it is filled again.
                    batch = {};
                    clock.restart();
                }
            }
            if (!nextLine(body, cursor, nullptr)) break;
            ++lines;
        }
        // The checkpoint pushed for the line that was not there goes.
        if (lines % kLinesPerCheckpoint == 0 && !batch.checkpoints.empty() && lines > 0)
            batch.checkpoints.pop_back();
        // A body with nothing but blanks is reported as one line, and its checkpoint at the start
        // is not removed.
        batch.lines = std::max<qint64>(1, lines);
        batch.finished = true;
        post(std::move(batch));
    });
}

IndexJob::~IndexJob() {
    *_alive = false;
    // The flag is read once every `kLinesPerCheckpoint` lines, and the join then waits for the
    // thread, which still uses this object's members.
    _cancel.store(true, std::memory_order_relaxed);
    _thread.join();
}

}  // namespace pretty_json
