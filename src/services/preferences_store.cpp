/*
 * Keeps each preference in a file of its own, named after its key, and writes them on a background
 * thread. Reads go straight to the disk on the caller's thread, so they may return the old content
 * until waitForWrites() has returned. Writes are queued under _mutex and taken one by one by
 * run(), with at most one waiting job for each path. A failed job is kept aside and queued again
 * by the next write of any key or by retry().
 */
#include "services/preferences_store.h"

#include "services/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

// run() may start before this constructor returns, so the members it uses must be declared ahead
// of _thread.
PreferencesStore::PreferencesStore(QString directory)
    : _directory(std::move(directory)), _thread([this] { run(); }) {}

// run() returns only once the queue is empty, so writes still waiting are attempted before join()
// returns. Failed jobs that were set aside are not tried again here.
PreferencesStore::~PreferencesStore() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

QString PreferencesStore::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/brindlewick-api-editor");
}

QString PreferencesStore::textPath(const QString& key) const {
    return _directory + u'/' + key + QStringLiteral(".json");
}

QString PreferencesStore::intPath(const QString& key) const {
    return _directory + u'/' + key + QStringLiteral(".txt");
}

std::optional<QByteArray> PreferencesStore::readText(const QString& key) const {
    QFile f(textPath(key));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

// A missing file and one that holds no number both give nullopt: "42\n" reads as 42, "4x" as
// nothing.
std::optional<qint64> PreferencesStore::readInt(const QString& key) const {
    QFile f(intPath(key));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    const qint64 v = f.readAll().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// encode runs later on the worker thread, without the lock, so whatever it captures must still be
// alive and readable from that thread by then. If a newer write of the key replaces the job first,
// encode is never called.
void PreferencesStore::writeText(const QString& key, std::function<QByteArray()> encode) {
    {
        std::lock_guard lock(_mutex);
        _enqueueLocked({textPath(key), std::move(encode), 0});
    }
    _wake.notify_one();
}

void PreferencesStore::writeInt(const QString& key, qint64 value) {
    const QByteArray text = QByteArray::number(value);
    {
        std::lock_guard lock(_mutex);
        _enqueueLocked({intPath(key), [text] { return text; }, 0});
    }
    _wake.notify_one();
}

// The caller holds _mutex. A job that run() has already taken is no longer in _queue, so it
// finishes and the new one is written after it.
void PreferencesStore::_enqueueLocked(Job job) {
    // A queued write of the same key that has not started yet is superseded, and so is a
    // kept failure: the new write carries the later state.
    const auto samePath = [&](const Job& other) { return other.path == job.path; };
    std::erase_if(_queue, samePath);
    std::erase_if(_failedJobs, samePath);
    job.sequence = ++_nextSequence;
    _queue.push_back(std::move(job));
    // A change is a good moment to try again what failed before (the disk may have room
    // now): every key's latest state is then written again.
    _requeueFailedLocked();
}

void PreferencesStore::_requeueFailedLocked() {
    while (!_failedJobs.empty()) {
        Job job = std::move(_failedJobs.front());
        _failedJobs.pop_front();
        const bool queued = std::any_of(_queue.cbegin(), _queue.cend(),
                                        [&](const Job& other) { return other.path == job.path; });
        // The queued job is newer than the failed one; writing the failed one after it would bring
        // back old content.
        if (queued) continue;
        job.sequence = ++_nextSequence;
        _queue.push_back(std::move(job));
    }
}

void PreferencesStore::retry() {
    {
        std::lock_guard lock(_mutex);
        _requeueFailedLocked();
    }
    _wake.notify_one();
}

std::optional<PreferencesStore::Problem> PreferencesStore::problem() const {
    std::lock_guard lock(_mutex);
    return _problem;
}

void PreferencesStore::setProblemListener(std::function<void()> listener) {
    std::lock_guard lock(_mutex);
    _problemListener = std::move(listener);
}

// The caller holds _mutex, and the listener is called under it on the worker thread. It should
// therefore only pass the news on: calling problem() from inside it would lock the same mutex
// again. A problem equal to the current one is not announced twice.
void PreferencesStore::_setProblemLocked(std::optional<Problem> problem) {
    if (problem == _problem) return;
    _problem = std::move(problem);
    if (_problemListener) _problemListener();
}

int PreferencesStore::removeStrayTemporaries() const {
    // QSaveFile names its temporary "<file>.XXXXXX" when the system cannot make an
    // unnamed one; a kill between its creation and the rename leaves it behind.
    const QDir dir(_directory);
    // A younger temporary may belong to a write still in progress, so files changed within the
    // last minute are left alone.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-60);
    int removed = 0;
    for (const QFileInfo& info :
         dir.entryInfoList({u"*.json.??????"_s, u"*.txt.??????"_s}, QDir::Files | QDir::Hidden)) {
        if (info.lastModified().toUTC() > cutoff) continue;
        if (QFile::remove(info.absoluteFilePath())) ++removed;
    }
    return removed;
}

void PreferencesStore::waitForWrites() {
    std::unique_lock lock(_mutex);
    // An empty queue is not enough, since the job being written has already left it. A failed
    // write counts as finished too.
    _idle.wait(lock, [this] { return _queue.empty() && !_busy; });
}

// Counts failed attempts since construction: a job that fails, is retried and fails again adds
// two, and a later success takes nothing off.
int PreferencesStore::failedWrites() const {
    std::lock_guard lock(_mutex);
    return _failed;
}

// Returns the path of a copy with the same bytes, an earlier one if there is one, or an empty
// string when there is no source or copying fails. The source itself stays in place.
QString PreferencesStore::keepAside(const QString& key) const {
    const QString source = textPath(key);
    if (!QFile::exists(source)) return {};
    // Each start with the same unreadable file would otherwise add another copy of it.
    const qint64 size = QFileInfo(source).size();
    const QStringList kept =
        QDir(_directory)
            .entryList({key + QStringLiteral(".unreadable-*.json")}, QDir::Files, QDir::Name);
    std::optional<QByteArray> sourceBytes;
    for (const QString& name : kept) {
        const QString path = _directory + u'/' + name;
        if (QFileInfo(path).size() != size) continue;
        // The source is read once, and only when some earlier copy has the same size.
        if (!sourceBytes) {
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly)) break;
            sourceBytes = in.readAll();
        }
        QFile other(path);
        if (other.open(QIODevice::ReadOnly) && other.readAll() == *sourceBytes) return path;
    }
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString copy =
        _directory + u'/' + key + QStringLiteral(".unreadable-") + stamp + QStringLiteral(".json");
    return QFile::copy(source, copy) ? copy : QString();
}

void PreferencesStore::run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
        // Stopping is looked at only when nothing is queued, which is what lets the destructor
        // drain the queue.
        if (_queue.empty()) {
            if (_stopping) return;
            continue;
        }
        Job job = std::move(_queue.front());
        _queue.pop_front();
        // Set under the same lock as the pop, so waitForWrites() can't see an empty queue while
        // this job is in hand.
        _busy = true;
        // Encoding and disk work run unlocked, so callers can go on queueing writes meanwhile.
        lock.unlock();
        QString reason;
        const QString folder = QFileInfo(job.path).absolutePath();
        bool ok = QDir().mkpath(folder);
        if (!ok)
            reason = u"the folder cannot be made"_s;
        else
            ok = atomic_file::write(job.path, job.encode(), &reason);
        lock.lock();
        const auto samePath = [&](const Job& other) { return other.path == job.path; };
        if (ok) {
            std::erase_if(_failedJobs, samePath);
            // With two keys failed, the first one's success leaves the problem standing; it is
            // cleared once no failed job remains.
            if (_failedJobs.empty()) _setProblemLocked(std::nullopt);
        } else {
            ++_failed;
            // Copies the path before job is moved away below.
            Problem problem{job.path, reason};
            // Kept unless a newer write of the key is already waiting.
            if (std::none_of(_queue.cbegin(), _queue.cend(), samePath)) {
                std::erase_if(_failedJobs, samePath);
                _failedJobs.push_back(std::move(job));
            }
            _setProblemLocked(std::move(problem));
        }
        _busy = false;
        if (_queue.empty()) _idle.notify_all();
    }
}
