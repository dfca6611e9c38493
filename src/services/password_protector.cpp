#include "services/password_protector.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "services/dpapi_seal.h"

#include <windows.h>
#else
#include "services/keyring.h"

#include <sodium.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>
#include <thread>
#endif

namespace {

QString schemePrefix(QStringView tag) {
    return QStringView(PasswordProtector::kPrefix).toString() + tag;
}

// The bytes behind "bwk-secret:<tag>"; nullopt when the tag differs or the rest is not
// base64. Non-Latin-1 characters become '?', which the strict decoder refuses.
std::optional<QByteArray> sealedBytes(const QString& stored, QStringView tag) {
    const QString prefix = schemePrefix(tag);
    if (!stored.startsWith(prefix)) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

}  // namespace

QString PasswordProtector::defaultKeyDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/brindlewick-api-editor");
}

PasswordProtector::PasswordProtector(QString keyDirectory, KeyPlace keyPlace)
    : _keyDirectory(std::move(keyDirectory)), _keyPlace(keyPlace) {}

QString PasswordProtector::keySource() const {
    std::lock_guard lock(_mutex);
    return _keySource;
}

PasswordProtector::~PasswordProtector() {
#ifndef Q_OS_WIN
    std::shared_ptr<Fetch> fetch;
    {
        std::lock_guard lock(_mutex);
        fetch = _fetch;
    }
    // A keyring still asking (a prompt the user left standing) answers no one.
    if (fetch) {
        std::lock_guard lock(fetch->mutex);
        fetch->owner = nullptr;
    }
    sodium_memzero(_key.data(), _key.size());
#endif
}

void PasswordProtector::setKeyListener(KeyListener listener) const {
    std::lock_guard lock(_mutex);
    _listener = std::move(listener);
}

bool PasswordProtector::isProtected(const QString& stored) {
    return stored.startsWith(QStringView(kPrefix));
}

QString PasswordProtector::seal(const QString& clear) const {
    std::lock_guard lock(_mutex);
    auto cached = _sealed.constFind(clear);
    if (cached != _sealed.cend()) return cached.value();
    QString sealed = _sealLocked(clear);
    // A value that could not be sealed (no key) is not remembered: a later store may
    // have a key again.
    // (A failed seal is the bare prefix, which ends in ':'; base64 never does.)
    if (!sealed.endsWith(u':')) _sealed.insert(clear, sealed);
    return sealed;
}

#ifdef Q_OS_WIN

namespace {
constexpr char16_t kScheme[] = u"dpapi1:";
}

bool PasswordProtector::_ensureKeyLocked(bool) const {
    return true;
}

bool PasswordProtector::keyPending() const {
    return false;
}

bool PasswordProtector::hasSessionBus() {
    return false;
}

QString PasswordProtector::_sealLocked(const QString& clearPassword) const {
    QByteArray plain = clearPassword.toUtf8();
    const std::optional<std::string> sealed =
        dpapi_seal::seal(std::string_view(plain.constData(), std::size_t(plain.size())));
    SecureZeroMemory(plain.data(), static_cast<SIZE_T>(plain.size()));
    // Nothing may be written in clear: without protection the password is dropped from
    // the stored form (it stays in memory for this run).
    if (!sealed) return schemePrefix(kScheme);
    const QByteArray bytes(sealed->data(), qsizetype(sealed->size()));
    return schemePrefix(kScheme) + QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> PasswordProtector::open(const QString& stored) const {
    if (!isProtected(stored)) return stored;
    std::optional<QByteArray> sealed = sealedBytes(stored, kScheme);
    if (!sealed || sealed->isEmpty()) return std::nullopt;
    std::optional<std::string> clear =
        dpapi_seal::open(std::string_view(sealed->constData(), std::size_t(sealed->size())));
    if (!clear) return std::nullopt;
    const QString text = QString::fromUtf8(clear->data(), qsizetype(clear->size()));
    SecureZeroMemory(clear->data(), clear->size());
    // Storing this value again writes back the text it was read from.
    std::lock_guard lock(_mutex);
    _sealed.insert(text, stored);
    return text;
}

QString PasswordProtector::keyFilePath() const {
    return {};
}

#else

namespace {

constexpr char16_t kScheme[] = u"v1:";
static_assert(crypto_secretbox_KEYBYTES == 32);

enum class KeyFile { loaded, missing, unusable };

KeyFile readKey(std::array<unsigned char, 32>& key, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path) ? KeyFile::unusable : KeyFile::missing;
    QByteArray bytes = file.read(static_cast<qint64>(key.size()) + 1);
    const bool whole = bytes.size() == static_cast<qsizetype>(key.size());
    if (whole) std::copy(bytes.cbegin(), bytes.cend(), key.begin());
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return whole ? KeyFile::loaded : KeyFile::unusable;
}

// Writes a new key beside `path` in a file only the user can read, then moves it into
// place without replacing anything: when another instance of the program made the key
// first, the caller reads that one instead, so both seal under the same key.
bool createKey(std::array<unsigned char, 32>& key, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QTemporaryFile out(path + QStringLiteral(".XXXXXX"));  // created with mode 0600
    if (!out.open()) return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::array<unsigned char, 32> fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    const bool written =
        out.write(reinterpret_cast<const char*>(fresh.data()), static_cast<qint64>(fresh.size())) ==
            static_cast<qint64>(fresh.size()) &&
        out.flush() && ::fsync(out.handle()) == 0;
    if (written) {
        out.setAutoRemove(false);
        if (out.rename(path)) {
            key = fresh;
            sodium_memzero(fresh.data(), fresh.size());
            return true;
        }
        out.remove();
    }
    sodium_memzero(fresh.data(), fresh.size());
    return false;
}

}  // namespace

namespace {

QByteArray keyText(const std::array<unsigned char, 32>& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size())).toBase64();
}

bool keyFromText(std::array<unsigned char, 32>& key, QByteArray text) {
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    sodium_memzero(text.data(), std::size_t(text.size()));
    const bool whole = decoded && decoded.decoded.size() == qsizetype(key.size());
    if (whole) std::copy(decoded.decoded.cbegin(), decoded.decoded.cend(), key.begin());
    sodium_memzero(decoded.decoded.data(), std::size_t(decoded.decoded.size()));
    return whole;
}

}  // namespace

namespace {

// The keyring's part of finding the key, on the keyring's thread (it may wait for a
// prompt): nothing of the protector is touched here.
PasswordProtector::KeyringAnswer askKeyring(const QString& folder, const QString& path,
                                            bool create) {
    using Outcome = PasswordProtector::KeyringAnswer::Outcome;
    PasswordProtector::KeyringAnswer answer;
    const Keyring::Lookup found = Keyring::lookup(folder);
    if (found.outcome == Keyring::Outcome::unavailable) {
        answer.outcome = Outcome::refused;
        answer.error = found.error;
        return answer;
    }
    if (found.outcome == Keyring::Outcome::found) {
        // Text that is not a key is left in the keyring untouched; the file is tried.
        if (!keyFromText(answer.key, found.secret)) return answer;
        // A file with the same key is what an interrupted move left behind.
        std::array<unsigned char, 32> fromFile{};
        if (readKey(fromFile, path) == KeyFile::loaded && fromFile == answer.key)
            QFile::remove(path);
        sodium_memzero(fromFile.data(), fromFile.size());
        answer.outcome = Outcome::key;
        return answer;
    }
    // Nothing in the keyring: a key in the file moves there (the file goes only once the
    // keyring gives the same key back), or a new key is made there.
    const KeyFile inFile = readKey(answer.key, path);
    if (inFile == KeyFile::unusable) return answer;
    if (inFile == KeyFile::missing) {
        if (!create) {
            answer.outcome = Outcome::absent;
            return answer;
        }
        randombytes_buf(answer.key.data(), answer.key.size());
    }
    if (!Keyring::store(folder, keyText(answer.key), &answer.error)) {
        if (answer.error.isEmpty()) answer.error = QStringLiteral("the keyring declined");
        answer.outcome = Outcome::refused;
        sodium_memzero(answer.key.data(), answer.key.size());
        return answer;
    }
    const Keyring::Lookup check = Keyring::lookup(folder);
    std::array<unsigned char, 32> back{};
    const bool same = check.outcome == Keyring::Outcome::found && keyFromText(back, check.secret) &&
                      back == answer.key;
    sodium_memzero(back.data(), back.size());
    if (!same) {
        sodium_memzero(answer.key.data(), answer.key.size());
        return answer;
    }
    if (inFile == KeyFile::loaded) QFile::remove(path);
    answer.outcome = Outcome::key;
    return answer;
}

// A Secret Service that is simply not there is no failure to tell the user about: the
// file has always served then.
bool serviceMissing(const QString& error) {
    return error.contains(QStringLiteral("org.freedesktop.secrets")) ||
           error.contains(QStringLiteral("libsecret"));
}

}  // namespace

bool PasswordProtector::hasSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return false;
    const QFileInfo bus(runtime + QStringLiteral("/bus"));
    return bus.exists() && !bus.isDir() && !bus.isFile();
}

bool PasswordProtector::_asksKeyringLocked() const {
    return _keyPlace == KeyPlace::keyringOrFile && !_keyringDone && hasSessionBus();
}

bool PasswordProtector::keyPending() const {
    std::lock_guard lock(_mutex);
    return _fetch != nullptr;
}

void PasswordProtector::_startFetchLocked(bool create) const {
    _fetchCreates = _fetchCreates || create;
    if (_fetch) return;
    auto fetch = std::make_shared<Fetch>();
    fetch->owner = this;
    _fetch = fetch;
    std::thread([fetch, folder = QDir(_keyDirectory).absolutePath(), path = keyFilePath(),
                 create = _fetchCreates] {
        KeyringAnswer answer = askKeyring(folder, path, create);
        std::lock_guard lock(fetch->mutex);
        if (fetch->owner) fetch->owner->_fetchDone(answer);
        sodium_memzero(answer.key.data(), answer.key.size());
    }).detach();
}

void PasswordProtector::_fetchDone(KeyringAnswer answer) const {
    using Outcome = KeyringAnswer::Outcome;
    QString notice;
    {
        std::lock_guard lock(_mutex);
        _fetch.reset();
        switch (answer.outcome) {
            case Outcome::key:
                _key = answer.key;
                _loaded = true;
                _keySource = QStringLiteral("keyring");
                break;
            case Outcome::absent:
                // No key anywhere, and nothing asked for one to be made. A seal that came
                // meanwhile asks again, to make it.
                if (_fetchCreates) {
                    _startFetchLocked(true);
                    return;
                }
                _knownMissing = true;
                break;
            case Outcome::refused:
                if (!serviceMissing(answer.error)) {
                    notice = QStringLiteral(
                                 "The keyring could not be used (%1); passwords are sealed with "
                                 "the key file %2 instead")
                                 .arg(answer.error, keyFilePath());
                    qWarning("%s", qUtf8Printable(notice));
                }
                [[fallthrough]];
            case Outcome::useFile:
                // Not asked again this run: a second prompt for what was just refused helps no
                // one.
                _keyringDone = true;
                static_cast<void>(_ensureKeyLocked(_fetchCreates));
                break;
        }
        _fetchCreates = false;
        // Under the lock: setKeyListener({}) then waits for the call, so a listener is
        // never called once its owner has cleared it; and whoever sees keyPending() turn
        // false finds the news already posted.
        if (_listener) _listener(notice);
    }
}

// Loads the key from the file, creating it when there is none and `create` is set. Caller
// holds the mutex. A key file that cannot be read is left alone: replacing it would make
// every sealed password unreadable for good.
bool PasswordProtector::_ensureKeyLocked(bool create) const {
    if (_loaded) return true;
    // Opening many sealed values without any key asks the disk once.
    if (!create && _knownMissing) return false;
    if (sodium_init() < 0) return false;
    const QString path = keyFilePath();
    KeyFile found = readKey(_key, path);
    // When creating fails because another instance was quicker, its key is read here.
    if (found == KeyFile::missing && create)
        found = createKey(_key, path) ? KeyFile::loaded : readKey(_key, path);
    _loaded = found == KeyFile::loaded;
    if (_loaded) _keySource = QStringLiteral("file");
    _knownMissing = !_loaded && !create;
    return _loaded;
}

QString PasswordProtector::_sealLocked(const QString& clearPassword) const {
    // Without a key nothing may be written in clear: the password is dropped from the
    // stored form rather than leaked (it stays in memory for this run). While the keyring
    // is asked, the store goes on without it and is made again once the key is there.
    if (!_loaded && _asksKeyringLocked()) {
        if (sodium_init() < 0) return schemePrefix(kScheme);
        _startFetchLocked(true);
        return schemePrefix(kScheme);
    }
    if (!_ensureKeyLocked(true)) return schemePrefix(kScheme);
    QByteArray plain = clearPassword.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, _key.data());
    sodium_memzero(plain.data(), static_cast<std::size_t>(plain.size()));
    return schemePrefix(kScheme) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> PasswordProtector::open(const QString& stored) const {
    if (!isProtected(stored)) return stored;
    const std::optional<QByteArray> sealed = sealedBytes(stored, kScheme);
    if (!sealed || sealed->size() < static_cast<qsizetype>(crypto_secretbox_NONCEBYTES +
                                                           crypto_secretbox_MACBYTES))
        return std::nullopt;
    std::lock_guard lock(_mutex);
    if (!_loaded && _asksKeyringLocked()) {
        // Locked until the keyring answers; the holder opens it again then.
        if (!_knownMissing && sodium_init() >= 0) _startFetchLocked(false);
        return std::nullopt;
    }
    if (!_ensureKeyLocked(false)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed->constData());
    const qsizetype cipherLen = sealed->size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherLen - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(cipherLen), nonce, _key.data()) != 0)
        return std::nullopt;
    const QString clear = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<std::size_t>(plain.size()));
    // Storing this value again writes back the text it was read from.
    _sealed.insert(clear, stored);
    return clear;
}

QString PasswordProtector::keyFilePath() const {
    return _keyDirectory + QStringLiteral("/secret.key");
}

#endif
