#pragma once

#include <QString>

#include <optional>

// Keeps Basic-auth passwords out of stored text. A password is sealed with libsodium's
// secret box under a 32-byte key that belongs to this user on this machine; the stored
// string is "bwk-secret:v1:" followed by base64 of nonce and ciphertext.
//
// The key lives in <per-user data dir>/brindlewick-api-editor/secret.key, created on first
// need with mode 0600 and written atomically. Thread-safe: stores encode off the UI thread.
namespace PasswordProtector {

inline constexpr char16_t kPrefix[] = u"bwk-secret:v1:";

[[nodiscard]] QString protect(const QString& clearPassword);

// A sealed value is opened; a value that carries the prefix but cannot be opened (other
// user, other machine, damaged) gives nullopt. Any other string is the password itself,
// so data written in clear still loads.
[[nodiscard]] std::optional<QString> unprotect(const QString& stored);

[[nodiscard]] bool isProtected(const QString& stored);

// Where the key file is kept. Defaults to the per-user data location; tests point it
// elsewhere. Changing it drops the cached key.
void setKeyDirectory(const QString& directory);
[[nodiscard]] QString keyFilePath();

}  // namespace PasswordProtector
