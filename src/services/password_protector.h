#pragma once

#include "models/secret_sealer.h"

#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

// Keeps passwords out of stored text. Every sealed value is "bwk-secret:", a scheme tag
// and base64 of the sealed bytes:
//
//   "bwk-secret:v1:"     libsodium secret box (fresh random nonce, then ciphertext) under
//                        a 32-byte key that belongs to this user on this machine
//   "bwk-secret:dpapi1:" Windows data protection (CryptProtectData, current user)
//
// Windows builds seal with DPAPI, every other platform with the secret box. There the key
// lives in the desktop keyring when the program asks for it (KeyPlace::keyringOrFile) and
// one is running, else in <key directory>/secret.key, created on first need with mode
// 0600, written atomically and never replaced once it exists. A key found in the file
// while a keyring is running moves into the keyring, and the file is then removed.
//
// The keyring is asked on a thread of its own, the first time a secret must be sealed or
// opened, and only when a session bus is there: its answer may wait for the user (an
// unlock prompt), and nothing else waits for it. Until it comes, seal() drops the value
// (the caller keeps it in memory and stores again when the listener runs) and open()
// gives nullopt. When the keyring refuses (a prompt cancelled or failed) the key file
// serves for the rest of the run, with one notice, and the keyring is not asked again.
//
// One instance, owned by the application root (tests make their own on a temporary
// folder). Thread-safe. A value sealed once is not sealed again for the life of the
// object: every store writes the whole tree, and sealing each unchanged password anew
// would rewrite every sealed value with a fresh nonce on every store.
class PasswordProtector final : public SecretSealer {
public:
    static constexpr char16_t kPrefix[] = u"bwk-secret:";

    // Tests and tools keep their keys in files beside their temporary folders; only the
    // program itself puts its key in the user's keyring.
    enum class KeyPlace { file, keyringOrFile };

    // <per-user data dir>/brindlewick-api-editor (~/.local/share/... on Linux).
    [[nodiscard]] static QString defaultKeyDirectory();

    explicit PasswordProtector(QString keyDirectory = defaultKeyDirectory(),
                               KeyPlace keyPlace = KeyPlace::file);
    ~PasswordProtector() override;
    PasswordProtector(const PasswordProtector&) = delete;
    PasswordProtector& operator=(const PasswordProtector&) = delete;

    [[nodiscard]] QString seal(const QString& clear) const override;
    [[nodiscard]] std::optional<QString> open(const QString& stored) const override;
    [[nodiscard]] bool keyPending() const override;
    void setKeyListener(KeyListener listener) const override;

    // Whether there is a session bus to reach a keyring on. Without one the keyring is not
    // tried: libsecret would start a bus daemon of its own that outlives the program.
    [[nodiscard]] static bool hasSessionBus();

    // Older names of the two operations, kept for readers of the stored-form rules.
    [[nodiscard]] QString protect(const QString& clear) const { return seal(clear); }
    [[nodiscard]] std::optional<QString> unprotect(const QString& stored) const {
        return open(stored);
    }

    [[nodiscard]] static bool isProtected(const QString& stored);

    // Where the key file is kept; empty on Windows, which keeps no key file.
    [[nodiscard]] QString keyFilePath() const;
    // Where the key was found or made: "keyring", "file" or "" (none yet, or Windows).
    [[nodiscard]] QString keySource() const;

    // What the keyring's thread found.
    struct KeyringAnswer {
        enum class Outcome { key, absent, refused, useFile } outcome = Outcome::useFile;
        std::array<unsigned char, 32> key{};
        QString error;  // refused: why
    };

private:
    // Shared with the keyring's thread, which may outlive this object (a prompt that
    // stands at exit): `owner` is cleared by the destructor under `mutex`.
    struct Fetch {
        std::mutex mutex;
        const PasswordProtector* owner = nullptr;
    };

    [[nodiscard]] bool _ensureKeyLocked(bool create) const;
    [[nodiscard]] bool _asksKeyringLocked() const;
    void _startFetchLocked(bool create) const;
    void _fetchDone(KeyringAnswer answer) const;
    [[nodiscard]] QString _sealLocked(const QString& clear) const;

    QString _keyDirectory;
    KeyPlace _keyPlace;
    mutable QString _keySource;
    mutable std::mutex _mutex;
    mutable bool _loaded = false;
    mutable bool _knownMissing = false;
    mutable std::array<unsigned char, 32> _key{};
    mutable QHash<QString, QString> _sealed;  // clear text -> its sealed form, this run
    mutable std::shared_ptr<Fetch> _fetch;    // the keyring's thread, while it runs
    mutable bool _fetchCreates = false;       // a seal waits: a missing key is made
    mutable bool _keyringDone = false;        // asked once this run, whatever it said
    mutable KeyListener _listener;
};
