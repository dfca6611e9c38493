#pragma once

#include <QString>

#include <optional>

// The user information of a URL as typed ("https://user:password@host/path"), found in the
// text itself: the URL may hold `{{variables}}` and need not parse yet. The authority runs
// from "://" to the first "/", "?" or "#"; its user information ends at its last "@".
namespace url_userinfo {

struct Userinfo {
    QString user;                     // as written (percent-encoded)
    std::optional<QString> password;  // as written; nullopt when there is no ":"
};

// The user information, when the URL has any.
[[nodiscard]] std::optional<Userinfo> find(const QString& url);

// The URL with the password (and its ":") left out; the user name stays.
[[nodiscard]] QString withoutPassword(const QString& url);
// The URL with its user information left out entirely.
[[nodiscard]] QString withoutUserinfo(const QString& url);
// `password` put back into a URL that carries a user name but no password; the URL as it
// is when it has no user information or a password already.
[[nodiscard]] QString withPassword(const QString& url, const QString& password);

}  // namespace url_userinfo
