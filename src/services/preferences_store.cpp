#include "services/preferences_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

PreferencesStore::PreferencesStore(QString directory)
    : m_directory(std::move(directory)), m_thread([this] { run(); }) {}

PreferencesStore::~PreferencesStore() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

QString PreferencesStore::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/brindlewick-api-editor");
}

QString PreferencesStore::textPath(const QString& key) const {
    return m_directory + u'/' + key + QStringLiteral(".json");
}

QString PreferencesStore::intPath(const QString& key) const {
    return m_directory + u'/' + key + QStringLiteral(".txt");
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
    const qint64 v = f.readAll().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

void PreferencesStore::writeText(const QString& key, std::function<QByteArray()> encode) {
    {
        std::lock_guard lock(m_mutex);
        const QString path = textPath(key);
        // A queued write of the same key that has not started yet is superseded.
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            it = it->path == path ? m_queue.erase(it) : it + 1;
        }
        m_queue.push_back({path, std::move(encode), ++m_nextSequence});
    }
    m_wake.notify_one();
}

void PreferencesStore::writeInt(const QString& key, qint64 value) {
    const QByteArray text = QByteArray::number(value);
    std::lock_guard lock(m_mutex);
    m_queue.push_back({intPath(key), [text] { return text; }, ++m_nextSequence});
    m_wake.notify_one();
}

void PreferencesStore::waitForWrites() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

int PreferencesStore::failedWrites() const {
    std::lock_guard lock(m_mutex);
    return m_failed;
}

QString PreferencesStore::keepAside(const QString& key) const {
    const QString source = textPath(key);
    if (!QFile::exists(source)) return {};
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString copy =
        m_directory + u'/' + key + QStringLiteral(".unreadable-") + stamp + QStringLiteral(".json");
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
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            if (m_stopping) return;
            continue;
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        const bool ok = writeFile(job.path, job.encode());
        lock.lock();
        if (!ok) ++m_failed;
        m_busy = false;
        if (m_queue.empty()) m_idle.notify_all();
    }
}
