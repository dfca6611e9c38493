#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The per-user preferences: one file per key in one directory, so each key can be read,
// backed up and replaced on its own. Text values live in "<key>.json" as their exact
// UTF-8 text, integers in "<key>.txt" as decimal text.
//
//   UI thread ── write(key, encode) ──► queue ──► writer thread: encode(), QSaveFile
//
// Every write goes through atomic_file (temporary file, checked flush, rename), so a
// crash or a full disk leaves the old or the new content, never a mix. Writes run on one
// writer thread, in the order they were started; a write still waiting when a newer one
// for the same key arrives is dropped, since the newer one carries the later state.
// `encode` runs on the writer thread and must only touch data it owns (capture a snapshot
// by value).
//
// A write that fails is kept, with its snapshot, until a later write of the same key
// succeeds: retry() and every new write start the kept ones again, and problem() says
// what went wrong for as long as any is kept.
class PreferencesStore final {
public:
    explicit PreferencesStore(QString directory = defaultDirectory());
    ~PreferencesStore();  // finishes every queued write
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // $XDG_CONFIG_HOME/brindlewick-api-editor (~/.config/... by default) on Linux.
    static QString defaultDirectory();
    [[nodiscard]] QString directory() const { return _directory; }
    [[nodiscard]] QString textPath(const QString& key) const;
    [[nodiscard]] QString intPath(const QString& key) const;

    // nullopt when the key was never written (or its file cannot be opened).
    [[nodiscard]] std::optional<QByteArray> readText(const QString& key) const;
    // nullopt when absent or not a decimal integer.
    [[nodiscard]] std::optional<qint64> readInt(const QString& key) const;

    void writeText(const QString& key, std::function<QByteArray()> encode);
    void writeInt(const QString& key, qint64 value);
    // Blocks until every write started so far is on disk (or failed).
    void waitForWrites();

    // Copies the current file of `key` beside it under a time-stamped name and returns
    // the copy's path (empty when nothing could be copied). Used before unreadable data
    // could be replaced by a store. When an earlier copy holds the same bytes, that copy's
    // path is returned and no new one is made.
    QString keepAside(const QString& key) const;

    // Number of writes that failed since start.
    [[nodiscard]] int failedWrites() const;

    // The last failure while some key's latest state is not on disk; nullopt when every
    // write has landed.
    struct Problem {
        QString path;    // the file that could not be written
        QString reason;  // in the system's words ("No space left on device")
        bool operator==(const Problem&) const = default;
    };
    [[nodiscard]] std::optional<Problem> problem() const;
    // Starts again every write that failed and was not replaced since.
    void retry();
    // Called on the writer thread, with the store's lock held, whenever problem() changes:
    // it must only hand the news on (post an event), never call back into the store. An
    // empty function stops the calls; set one before, and clear it before the listener
    // goes.
    void setProblemListener(std::function<void()> listener);

    // Removes what writes cut short by a kill left behind (temporary files beside the
    // values, older than a minute so that another running instance's write is never
    // touched). Returns how many were removed.
    int removeStrayTemporaries() const;

private:
    struct Job {
        QString path;
        std::function<QByteArray()> encode;
        quint64 sequence = 0;
    };
    void run();
    void _enqueueLocked(Job job);
    void _requeueFailedLocked();
    void _setProblemLocked(std::optional<Problem> problem);

    QString _directory;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<Job> _queue;
    bool _busy = false;
    bool _stopping = false;
    int _failed = 0;
    quint64 _nextSequence = 0;
    std::deque<Job> _failedJobs;  // at most one per path: the newest that failed
    std::optional<Problem> _problem;
    std::function<void()> _problemListener;
    std::thread _thread;
};
