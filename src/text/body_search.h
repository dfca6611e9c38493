#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QObject;

// Finds a text in a body of any size on a thread of its own, so that typing in the find
// field never waits for it: the first hit is handed over as soon as it is found, the rest
// in batches every few milliseconds, then the count of all. Destroying the search stops it
// (within a chunk of a megabyte) and waits; nothing is delivered after that, so typing on
// simply replaces one search with the next.
//
// Hits are byte ranges of the body, in order, never overlapping. Plain text is matched on
// the bytes (ASCII letters folded when the case does not matter); a regular expression
// runs on the text a megabyte at a time, cut at line breaks where there are any, so a
// match cannot span two such pieces.
class BodySearch final {
public:
    struct Query {
        QString text;
        bool matchCase = false;
        bool wholeWord = false;
        bool regex = false;

        bool operator==(const Query& other) const = default;
    };
    struct Hit {
        qint64 begin = 0;
        qint64 end = 0;
    };
    struct Progress {
        std::vector<Hit> hits;  // new since the last delivery; none beyond kMaxKeptHits
        qint64 count = 0;       // all hits so far
        bool finished = false;
        QString error;  // an invalid regular expression; then finished and no hits
    };
    using Deliver = std::function<void(Progress&&)>;

    // The hits found so far, as the batches that brought them: appending takes a batch
    // over without copying it, so the window never copies (or first touches) the memory
    // of hundreds of thousands of hits.
    class HitList {
    public:
        void append(std::vector<Hit>&& batch);
        [[nodiscard]] qint64 size() const { return _size; }
        [[nodiscard]] bool empty() const { return _size == 0; }
        [[nodiscard]] const Hit& at(qint64 index) const;
        // The first hit that ends after `byte`, or size().
        [[nodiscard]] qint64 firstEndingAfter(qint64 byte) const;

    private:
        std::vector<std::vector<Hit>> _batches;
        std::vector<qint64> _firstIndex;  // of each batch
        qint64 _size = 0;
    };

    // Hits past this are counted but not kept (16 bytes each).
    static constexpr qint64 kMaxKeptHits = 1'000'000;

    // Starts searching `body` (shared, only read). `deliver` runs on `context`'s thread,
    // never after the search is gone; `context` must outlive it.
    BodySearch(QByteArray body, Query query, QObject* context, Deliver deliver);
    ~BodySearch();
    BodySearch(const BodySearch&) = delete;
    BodySearch& operator=(const BodySearch&) = delete;

    // The whole search on the calling thread, for tests and small bodies.
    [[nodiscard]] static Progress runNow(const QByteArray& body, const Query& query);

    // Letters, digits, "_" and bytes beyond ASCII: what whole-word matching counts as a word.
    [[nodiscard]] static bool isWordByte(char c);

private:
    // Runs the search, calling `emit` with what was found as it goes; stops early once
    // `cancel` is set.
    static void _run(const QByteArray& body, const Query& query, const std::atomic_bool& cancel,
                     const std::function<void(Progress&&)>& emit);

    QObject* _context;
    Deliver _deliver;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::atomic_bool _cancel{false};
    std::thread _thread;
};
