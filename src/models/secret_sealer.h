#pragma once

#include <QString>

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
};
