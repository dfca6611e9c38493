/*
 * Reads preference files directly on the calling thread and writes them on one background thread.
 * writeText() and writeInt() queue a job under the mutex and wake run(), which takes jobs from the
 * front and hands the encoded bytes to writeFile(). Reads look only at the disk, so a value still
 * queued is not seen until it has been written; waitForWrites() waits for that. Failed writes are
 * only counted.
 */
#include "services/preferences_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// The thread can enter run() before this constructor returns; _thread is declared last in the
// class, so the mutex, conditions and queue exist by then.
PreferencesStore::PreferencesStore(QString directory)
    : _directory(std::move(directory)), _thread([this] { run(); }) {}

PreferencesStore::~PreferencesStore() {
    {
        // Set under the mutex so the writer cannot test the flag, miss the wake-up and then sleep
        // for good, which would hang join().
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

std::optional<qint64> PreferencesStore::readInt(const QString& key) const {
    QFile f(intPath(key));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    // Trimming accepts surrounding whitespace: "42\n" gives 42, while an empty file or "4.5" fails
    // and yields nullopt.
    const qint64 v = f.readAll().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

void PreferencesStore::writeText(const QString& key, std::function<QByteArray()> encode) {
    {
        std::lock_guard lock(_mutex);
        const QString path = textPath(key);
        // A queued write of the same key that has not started yet is superseded.
        for (auto it = _queue.begin(); it != _queue.end();) {
            // A job already taken by run() is no longer in the queue, so it finishes and the newer
            // one follows it.
            it = it->path == path ? _queue.erase(it) : it + 1;
        }
        _queue.push_back({path, std::move(encode), ++_nextSequence});
    }
    _wake.notify_one();
}

void PreferencesStore::writeInt(const QString& key, qint64 value) {
    const QByteArray text = QByteArray::number(value);
    std::lock_guard lock(_mutex);
    _queue.push_back({intPath(key), [text] { return text; }, ++_nextSequence});
    _wake.notify_one();
}

void PreferencesStore::waitForWrites() {
    std::unique_lock lock(_mutex);
    // An empty queue is not enough: run() removes a job before writing it, and _busy covers that
    // span.
    _idle.wait(lock, [this] { return _queue.empty() && !_busy; });
}

int PreferencesStore::failedWrites() const {
    std::lock_guard lock(_mutex);
    return _failed;
}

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
        // Sizes are compared first so that only a possible match is read; the source itself is
        // read at most once.
        if (QFileInfo(path).size() != size) continue;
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

bool PreferencesStore::writeFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

void PreferencesStore::run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
        if (_queue.empty()) {
            // Stopping ends the loop only once the queue is drained, so jobs queued before
            // destruction are still attempted.
            if (_stopping) return;
            continue;
        }
        Job job = std::move(_queue.front());
        _queue.pop_front();
        _busy = true;
        // Encoding and disk work run unlocked, so callers can queue more jobs meanwhile.
        lock.unlock();
        const bool ok = writeFile(job.path, job.encode());
        lock.lock();
        if (!ok) ++_failed;
        _busy = false;
        if (_queue.empty()) _idle.notify_all();
    }
}
