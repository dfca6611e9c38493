#pragma once

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// JSON indented by two spaces, read straight from the received bytes: no second copy of
// the body is made. A line is formatted when it is wanted, from a cursor into the raw
// bytes; an index keeps a cursor every kLinesPerCheckpoint lines (16 bytes each), so any
// line of a 100 MB minified body is a binary search and at most that many lines away.
//
// The layout is the usual one: each member and element on a line of its own, "key": value,
// closing brackets on their own line at the opener's depth, empty containers as {} and [].
// Whitespace between tokens is dropped; strings, numbers and anything that is not JSON are
// copied as they are, so a body that is not JSON still comes out, just less tidy.
namespace pretty_json {

inline constexpr int kIndent = 2;
inline constexpr qint64 kLinesPerCheckpoint = 64;

// Where a line starts: the raw offset of its first token and the nesting depth there.
struct Cursor {
    qint64 raw = 0;
    qint64 depth = 0;
    bool operator==(const Cursor& other) const = default;
};

// Formats the line at `cursor` into `*out` (cleared first; nothing is written when out is
// null) and moves the cursor to the next line. At most `maxBytes` bytes are written, the
// rest of a very long line is skipped. `*rawBegin` (when given) receives the raw offset
// of the line's first token. False when no line is left.
bool nextLine(const QByteArray& body, Cursor& cursor, QByteArray* out, qint64 maxBytes = 1 << 20,
              qint64* rawBegin = nullptr);

// The whole body formatted, for tests and small bodies.
[[nodiscard]] QByteArray format(const QByteArray& body);

// True when the body looks like JSON: its first non-blank byte opens an object or array.
[[nodiscard]] bool looksLikeJson(const QByteArray& body);

// Line starts every kLinesPerCheckpoint lines, built on a thread; batches are handed to
// the owner's thread as they grow. Destroying the job stops it and waits.
class IndexJob final {
public:
    struct Batch {
        std::vector<Cursor> checkpoints;  // new since the last batch, in order
        qint64 lines = 0;                 // lines found so far
        bool finished = false;
    };
    using Deliver = std::function<void(Batch&&)>;

    IndexJob(QByteArray body, QObject* context, Deliver deliver);
    ~IndexJob();
    IndexJob(const IndexJob&) = delete;
    IndexJob& operator=(const IndexJob&) = delete;

private:
    QObject* _context;
    Deliver _deliver;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::atomic_bool _cancel{false};
    std::thread _thread;
};

}  // namespace pretty_json
