#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The desktop keyring (the Secret Service, reached through libsecret), holding the key
// that seals passwords: one item per key folder, so that two installations (or a test's
// temporary folder) never share a key by accident.
//
// libsecret is opened on first use, not linked: it brings GIO and libgcrypt, which the
// start of the program should not wait for, and a machine without it simply has no
// keyring. Every call blocks until the service answers (it may ask the user to unlock the
// keyring) and is safe from any thread.
class Keyring final {
public:
    enum class Outcome { found, absent, unavailable };

    struct Lookup {
        Outcome outcome = Outcome::unavailable;
        QByteArray secret;  // when found
        QString error;      // when unavailable: why, for the log
    };

    // The secret kept for `folder`.
    [[nodiscard]] static Lookup lookup(const QString& folder);
    // Keeps `secret` for `folder` in the default collection, replacing any earlier one.
    [[nodiscard]] static bool store(const QString& folder, const QByteArray& secret,
                                    QString* error = nullptr);
    // Forgets the secret kept for `folder`; true when none is left.
    static bool clear(const QString& folder);
};
