/*
 * Searching is split between a worker and its receiver. On the worker, `_run` chooses a byte scan
 * for plain text or `QRegularExpression` over decoded pieces, and either one reports its hits to a
 * `Collector`, which groups them into `Progress` batches and passes them to `emit`. The
 * constructor's `emit` queues each batch to the context's event loop, while `runNow` merges the
 * batches on the calling thread. On the receiving side, `HitList` stores batches as they arrive
 * and finds hits by binary search, which relies on their ascending order.
 */
#include "text/body_search.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

// The scan loops look at the cancel flag and the delivery clock once per chunk, so this size
// bounds how much plain scanning happens between two checks.
constexpr qint64 kChunk = 1 << 20;
constexpr qint64 kDeliverEveryMs = 25;

// Only A to Z move, by 32 ('A' 65 becomes 'a' 97). Bytes of multi-byte characters stay untouched
// and the length never changes, so an offset in a folded copy is also an offset in the body.
char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// Collects hits and hands them on: the first at once, then at most every kDeliverEveryMs.
class Collector {
public:
    // Only a reference to `emit` is kept, so the function has to outlive the collector.
    explicit Collector(const std::function<void(BodySearch::Progress&&)>& emit) : _emit(emit) {
        _clock.start();
    }
    void add(qint64 begin, qint64 end) {
        ++_pending.count;
        // Past the cap the count still grows but no range is stored. `_kept` spans all batches,
        // since `_pending.hits` is emptied at each delivery.
        if (_kept < BodySearch::kMaxKeptHits) {
            _pending.hits.push_back({begin, end});
            ++_kept;
        }
        if (!_sentFirst) {
            _sentFirst = true;
            flush();
        }
    }
    // Called once per chunk or piece. It can deliver a batch without new hits, which then only
    // repeats the running count.
    void tick() {
        if (_clock.elapsed() >= kDeliverEveryMs) flush();
    }
    void flush(bool finished = false) {
        _pending.finished = finished;
        BodySearch::Progress out = std::move(_pending);
        _pending = {};
        // `hits` holds what is new but `count` is a running total, so only the count survives the
        // reset: after 3 delivered hits, 2 more give a batch with 2 hits and a count of 5.
        _pending.count = out.count;
        _emit(std::move(out));
        _clock.restart();
    }

private:
    const std::function<void(BodySearch::Progress&&)>& _emit;
    BodySearch::Progress _pending;
    qint64 _kept = 0;
    bool _sentFirst = false;
    QElapsedTimer _clock;
};

// An edge fails only when the bytes on both sides of it are word bytes. "cat" in "concat" fails
// because 'n' and 'c' touch, while a match that starts with punctuation passes at its start
// whatever precedes it. The ends of the body count as edges.
bool atWordEdges(const char* data, qint64 size, qint64 begin, qint64 end) {
    if (begin > 0 && BodySearch::isWordByte(data[begin - 1]) && BodySearch::isWordByte(data[begin]))
        return false;
    if (end < size && end > begin && BodySearch::isWordByte(data[end]) &&
        BodySearch::isWordByte(data[end - 1]))
        return false;
    return true;
}

// `needle` must not be empty, and must already be lower case when the case does not matter,
// because only the body is folded here.
void findPlain(const QByteArray& body, const BodySearch::Query& query, const QByteArray& needle,
               const std::atomic_bool& cancel, Collector& out) {
    const char* data = body.constData();
    const qint64 size = body.size();
    const qint64 n = needle.size();
    // Folded copies of one chunk at a time (with the needle's length of overlap) when the
    // case does not matter; the body itself when it does.
    QByteArray folded;
    qint64 pos = 0;
    while (pos < size) {
        if (cancel.load(std::memory_order_relaxed)) return;
        const qint64 chunkEnd = std::min(size, pos + kChunk);
        // The n - 1 extra bytes let a hit that starts on the chunk's last byte be seen whole: a
        // needle of 5 bytes reads 4 bytes into the next chunk.
        const qint64 scanEnd = std::min(size, chunkEnd + n - 1);
        const char* hay = data + pos;
        if (!query.matchCase) {
            folded.resize(scanEnd - pos);
            char* f = folded.data();
            for (qint64 i = 0; i < scanEnd - pos; ++i) f[i] = foldAscii(hay[i]);
            hay = f;
        }
        qint64 at = 0;
        const qint64 hayLength = scanEnd - pos;
        while (at + n <= hayLength && pos + at < chunkEnd) {
            const void* hit =
                memmem(hay + at, size_t(hayLength - at), needle.constData(), size_t(n));
            if (!hit) break;
            const qint64 offset = static_cast<const char*>(hit) - hay;
            if (pos + offset >= chunkEnd) break;  // the next chunk finds it
            const qint64 begin = pos + offset;
            if (!query.wholeWord || atWordEdges(data, size, begin, begin + n)) {
                out.add(begin, begin + n);
                // An accepted hit is stepped over whole, so "aa" in "aaaa" gives 0-2 and 2-4.
                at = offset + n;
            } else {
                // A rejected hit may overlap a good one, so the scan moves on by a single byte.
                // Whole-word "a-a" in "ba-a-a" is refused at 1, where 'b' touches it, and then
                // accepted at 3.
                at = offset + 1;
            }
        }
        pos = chunkEnd;
        out.tick();
    }
}

// Where a regular expression's piece of text ends: the last line break in the chunk's final
// quarter, else a character boundary.
qint64 pieceEnd(const char* data, qint64 size, qint64 from) {
    qint64 end = std::min(size, from + kChunk);
    if (end == size) return end;
    // Looking back at most 262,144 bytes bounds the search for a line break and keeps such a piece
    // above three quarters of a chunk.
    const qint64 floor = end - kChunk / 4;
    for (qint64 i = end - 1; i >= floor; --i) {
        if (data[i] == '\n') return i + 1;
    }
    while (end > from && (static_cast<uchar>(data[end]) & 0xC0) == 0x80) --end;
    // The loop above backs off while `end` points at a UTF-8 continuation byte (binary 10xxxxxx),
    // so that no character is split between two pieces and decoded wrongly in both.
    return end;
}

void findRegex(const QByteArray& body, const QRegularExpression& re, const BodySearch::Query& query,
               const std::atomic_bool& cancel, Collector& out) {
    const char* data = body.constData();
    const qint64 size = body.size();
    qint64 pos = 0;
    while (pos < size) {
        if (cancel.load(std::memory_order_relaxed)) return;
        const qint64 end = pieceEnd(data, size, pos);
        const QString text = QString::fromUtf8(data + pos, end - pos);
        // UTF-16 positions back to bytes, walking forward with the matches.
        qsizetype unit = 0;
        qint64 byte = pos;
        // `unit` and `byte` only move forward, so targets must not decrease between calls. Matches
        // come in order, which makes the conversion one pass over the piece rather than one per
        // match.
        auto byteOf = [&](qsizetype target) {
            while (unit < target && byte < end) {
                const auto c = static_cast<uchar>(data[byte]);
                const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                byte += len;
                // A four-byte character is a surrogate pair in UTF-16. In "é😀x" the x is at unit 1
                // + 2 = 3 and at byte 2 + 4 = 6.
                unit += len == 4 ? 2 : 1;
            }
            return byte;
        };
        // Each piece is a subject string of its own, so anchors and lookbehind see nothing of the
        // text before it.
        QRegularExpressionMatchIterator it = re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength() == 0) continue;  // an empty match marks nothing
            const qint64 b = byteOf(m.capturedStart());
            const qint64 e = byteOf(m.capturedEnd());
            if (!query.wholeWord || atWordEdges(data, size, b, e)) out.add(b, e);
            // A piece can hold a great many matches, so the flag is also read between them.
            if (cancel.load(std::memory_order_relaxed)) return;
        }
        pos = end;
        out.tick();
    }
}

}  // namespace

void BodySearch::HitList::append(std::vector<Hit>&& batch) {
    // An empty batch would break both lookups: `firstEndingAfter` calls `back()` on every batch it
    // probes, and `at` needs strictly rising first indexes.
    if (batch.empty()) return;
    _firstIndex.push_back(_size);
    _size += static_cast<qint64>(batch.size());
    _batches.push_back(std::move(batch));
}

// Requires 0 <= index < size(). The last batch whose first index is not above `index` holds the
// hit: with batches of 1 and 4 hits the first indexes are 0 and 1, so index 3 is element 2 of the
// second batch.
const BodySearch::Hit& BodySearch::HitList::at(qint64 index) const {
    const auto it = std::upper_bound(_firstIndex.begin(), _firstIndex.end(), index) - 1;
    const auto batch = static_cast<size_t>(it - _firstIndex.begin());
    return _batches[batch][static_cast<size_t>(index - *it)];
}

// Picks the first batch whose last hit ends after `byte`, then searches inside it. Ends are
// exclusive: for hits 2-5 and 8-11, byte 4 gives 0, byte 5 gives 1 and byte 11 gives 2, the size.
qint64 BodySearch::HitList::firstEndingAfter(qint64 byte) const {
    const auto later = [](qint64 b, const Hit& h) { return b < h.end; };
    const auto batch =
        std::upper_bound(_batches.begin(), _batches.end(), byte,
                         [](qint64 b, const std::vector<Hit>& v) { return b < v.back().end; });
    if (batch == _batches.end()) return _size;
    const auto i = static_cast<size_t>(batch - _batches.begin());
    const auto hit = std::upper_bound(batch->begin(), batch->end(), byte, later);
    return _firstIndex[i] + (hit - batch->begin());
}

bool BodySearch::isWordByte(char c) {
    // `char` may be signed, so without the cast bytes from 0x80 up could compare as negative and
    // miss the first test.
    const auto u = static_cast<uchar>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
           (u >= 'A' && u <= 'Z') || u == '_';
}

void BodySearch::_run(const QByteArray& body, const Query& query, const std::atomic_bool& cancel,
                      const std::function<void(Progress&&)>& emit) {
    Collector out(emit);
    // An empty text finishes at once with no hits, which also keeps an empty needle away from
    // `findPlain`.
    if (query.text.isEmpty()) return out.flush(true);
    const QByteArray needle = query.text.toUtf8();
    bool asciiNeedle = true;
    for (const char c : needle) asciiNeedle = asciiNeedle && static_cast<uchar>(c) < 0x80;
    // Byte folding knows only ASCII letters, so a case-insensitive search for "É" takes the
    // regular expression path with its text escaped.
    if (!query.regex && (query.matchCase || asciiNeedle)) {
        findPlain(body, query, query.matchCase ? needle : needle.toLower(), cancel, out);
    } else {
        const QString pattern = query.regex ? query.text : QRegularExpression::escape(query.text);
        QRegularExpression re(pattern, query.matchCase ? QRegularExpression::NoPatternOption
                                                       : QRegularExpression::CaseInsensitiveOption);
        if (!re.isValid()) {
            Progress bad;
            bad.finished = true;
            bad.error = re.errorString();
            return emit(std::move(bad));
        }
        re.optimize();
        findRegex(body, re, query, cancel, out);
    }
    // A cancelled search ends without a finished batch.
    if (!cancel.load(std::memory_order_relaxed)) out.flush(true);
}

BodySearch::BodySearch(QByteArray body, Query query, QObject* context, Deliver deliver)
    : _context(context), _deliver(std::move(deliver)) {
    // The body and query move into the lambda, so the thread reads its own handles and not the
    // caller's.
    _thread = std::thread([this, body = std::move(body), query = std::move(query)] {
        _run(body, query, _cancel, [this](Progress&& p) {
            // The queued call owns the batch through this pointer, and can move the hits out
            // although a lambda's captures are const.
            auto shared = std::make_shared<Progress>(std::move(p));
            QMetaObject::invokeMethod(
                _context,
                [alive = _alive, deliver = _deliver, shared] {
                    // The flag and the callback are captured by value, so a call still queued
                    // after destruction touches no member. The flag is a plain bool read on the
                    // context's thread, so the search has to be destroyed on that thread.
                    if (*alive) deliver(std::move(*shared));
                },
                Qt::QueuedConnection);
        });
    });
}

BodySearch::~BodySearch() {
    *_alive = false;
    _cancel.store(true, std::memory_order_relaxed);
    // The thread uses `_context`, `_deliver` and `_cancel` through `this`, so it must end before
    // the members go.
    _thread.join();
}

BodySearch::Progress BodySearch::runNow(const QByteArray& body, const Query& query) {
    Progress all;
    const std::atomic_bool never{false};
    _run(body, query, never, [&all](Progress&& p) {
        all.hits.insert(all.hits.end(), p.hits.begin(), p.hits.end());
        // Hits are appended because each batch brings new ones; the count is replaced because it
        // is already a total.
        all.count = p.count;
        all.finished = p.finished;
        all.error = p.error;
    });
    return all;
}
