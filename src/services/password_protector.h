#pragma once

#include <QString>

#include <optional>

// Keeps Basic-auth passwords out of stored text. Every sealed value is "bwk-secret:", a
// scheme tag and base64 of the sealed bytes:
//
//   "bwk-secret:v1:"     libsodium secret box (fresh random nonce, then ciphertext) under
//                        a 32-byte key that belongs to this user on this machine
//   "bwk-secret:dpapi1:" Windows data protection (CryptProtectData, current user)
//
// Windows builds seal with DPAPI, every other platform with the secret box. There the key
// lives in <per-user data dir>/brindlewick-api-editor/secret.key, created on first need
// with mode 0600, written atomically and never replaced once it exists. Thread-safe:
// stores encode off the UI thread.
namespace PasswordProtector {

inline constexpr char16_t kPrefix[] = u"bwk-secret:";

[[nodiscard]] QString protect(const QString& clearPassword);

// A sealed value is opened; a value that carries the prefix but cannot be opened (other
// user, other machine, other platform, damaged) gives nullopt. Any other string is the
// password itself, so data written in clear still loads.
[[nodiscard]] std::optional<QString> unprotect(const QString& stored);

[[nodiscard]] bool isProtected(const QString& stored);

// Where the key file is kept. Defaults to the per-user data location; tests point it
// elsewhere. Changing it drops the cached key. Windows keeps no key file: there this has
// no effect and keyFilePath() is empty.
void setKeyDirectory(const QString& directory);
[[nodiscard]] QString keyFilePath();

}  // namespace PasswordProtector
