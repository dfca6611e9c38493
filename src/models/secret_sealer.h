#pragma once

#include <QString>

#include <functional>
#include <optional>

// How records keep secrets (passwords) out of their stored form. Records only know this
// interface; the application root owns the one implementation (services/password_protector)
// and hands it to whoever reads or writes stored records. Implementations must be
// thread-safe: stores encode on the writer thread.
class SecretSealer {
public:
    virtual ~SecretSealer() = default;

    // The stored form of a secret. Never the clear text, whatever happens: without a
    // usable key the value is dropped from the stored form instead.
    [[nodiscard]] virtual QString seal(const QString& clear) const = 0;

    // A sealed value opened; nullopt when it carries the sealed prefix but cannot be
    // opened. Any other string is taken as the secret itself (data written in clear).
    [[nodiscard]] virtual std::optional<QString> open(const QString& stored) const = 0;

    // A sealer may fetch its key in the background (the desktop keyring can take as long
    // as the user takes to answer its prompt). Meanwhile seal() drops the value from the
    // stored form and open() gives nullopt; once the fetch ends, the listener runs (on any
    // thread, so it must only hand the news on) and whoever holds secrets opens what is
    // still locked and stores again. `notice` is non-empty once, when the keyring could not
    // be used and another place took the key.
    using KeyListener = std::function<void(const QString& notice)>;
    [[nodiscard]] virtual bool keyPending() const { return false; }
    virtual void setKeyListener(KeyListener listener) const { static_cast<void>(listener); }
};
