#include "services/password_protector.h"

#include <sodium.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <array>
#include <mutex>

namespace PasswordProtector {
namespace {

struct KeyState {
    std::mutex mutex;
    QString directory;
    bool loaded = false;
    bool usable = false;
    std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
};

KeyState& state() {
    static KeyState s;
    return s;
}

QString defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/brindlewick-api-editor");
}

QString pathLocked(KeyState& s) {
    return (s.directory.isEmpty() ? defaultDirectory() : s.directory) +
           QStringLiteral("/secret.key");
}

// Loads the key, creating it when there is none. Caller holds the mutex.
bool ensureKeyLocked(KeyState& s, bool create) {
    if (s.loaded && s.usable) return true;
    if (sodium_init() < 0) return false;
    const QString path = pathLocked(s);
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = existing.readAll();
        if (bytes.size() == static_cast<qsizetype>(s.key.size())) {
            std::copy(bytes.begin(), bytes.end(), s.key.begin());
            s.loaded = s.usable = true;
            return true;
        }
        // A damaged key file is left alone: replacing it would make every sealed
        // password unreadable for good.
        return false;
    }
    if (!create) return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    randombytes_buf(s.key.data(), s.key.size());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(reinterpret_cast<const char*>(s.key.data()), static_cast<qint64>(s.key.size()));
    if (!out.commit()) return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    s.loaded = s.usable = true;
    return true;
}

}  // namespace

bool isProtected(const QString& stored) { return stored.startsWith(QStringView(kPrefix)); }

QString protect(const QString& clearPassword) {
    KeyState& s = state();
    std::lock_guard lock(s.mutex);
    // Without a key nothing may be written in clear: the password is dropped from the
    // stored form rather than leaked (it stays in memory for this run).
    if (!ensureKeyLocked(s, true)) return QStringView(kPrefix).toString();
    const QByteArray plain = clearPassword.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, s.key.data());
    return QStringView(kPrefix).toString() + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> unprotect(const QString& stored) {
    if (!isProtected(stored)) return stored;
    const QByteArray sealed = QByteArray::fromBase64Encoding(
                                  stored.mid(QStringView(kPrefix).size()).toLatin1(),
                                  QByteArray::AbortOnBase64DecodingErrors)
                                  .decoded;
    if (sealed.size() < static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    KeyState& s = state();
    std::lock_guard lock(s.mutex);
    if (!ensureKeyLocked(s, false)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const qsizetype cipherLen = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherLen - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherLen), nonce,
                                   s.key.data()) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

void setKeyDirectory(const QString& directory) {
    KeyState& s = state();
    std::lock_guard lock(s.mutex);
    s.directory = directory;
    s.loaded = s.usable = false;
    sodium_memzero(s.key.data(), s.key.size());
}

QString keyFilePath() {
    KeyState& s = state();
    std::lock_guard lock(s.mutex);
    return pathLocked(s);
}

}  // namespace PasswordProtector
