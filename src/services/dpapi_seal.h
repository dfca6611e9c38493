#pragma once

// Windows data protection (DPAPI) for the current user, without Qt: the part of password
// sealing that only Windows runs, kept small and free of the toolkit so that it can be
// built with MinGW-w64 and tried under Wine on any build machine (make windows-check).
#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

namespace dpapi_seal {

// The sealed bytes of `plain`; nullopt when Windows refuses (no user profile, for one).
[[nodiscard]] std::optional<std::string> seal(std::string_view plain);
// The plain bytes back; nullopt for anything not sealed by this user on this machine.
[[nodiscard]] std::optional<std::string> open(std::string_view sealed);

}  // namespace dpapi_seal

#endif
