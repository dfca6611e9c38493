#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The maker's web pages. The address and the domain are build settings
// (BRINDLEWICK_WEBSITE, BRINDLEWICK_DOMAIN).
namespace website {

// Hands an address to whatever shows it; the program neither waits for nor watches it.
using UrlOpener = std::function<void(const QUrl&)>;

// The platform's URL opener: the address goes to the default browser as one argument,
// never through a command interpreter's parsing.
[[nodiscard]] UrlOpener systemOpener();

// The website address with `path` ("/learn", "/tools") appended as it stands.
[[nodiscard]] QUrl address(const QString& path = {});
[[nodiscard]] QString domain();

}  // namespace website
