#include "services/dpapi_seal.h"

#ifdef _WIN32

// windows.h first: dpapi.h relies on its definitions (kept apart so sorting cannot swap them).
#include <windows.h>

#include <dpapi.h>

#ifdef _MSC_VER
#pragma comment(lib, "crypt32.lib")
#endif

namespace dpapi_seal {

namespace {

// The description Windows keeps beside the sealed bytes (shown by some recovery tools).
constexpr wchar_t kDescription[] = L"Brindlewick API Editor";

std::optional<std::string> take(DATA_BLOB& out, bool wipe) {
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    if (wipe) SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

}  // namespace

std::optional<std::string> seal(std::string_view plain) {
    std::string copy(plain);
    DATA_BLOB in{static_cast<DWORD>(copy.size()), reinterpret_cast<BYTE*>(copy.data())};
    DATA_BLOB out{};
    const bool sealed = CryptProtectData(&in, kDescription, nullptr, nullptr, nullptr,
                                         CRYPTPROTECT_UI_FORBIDDEN, &out) != FALSE;
    SecureZeroMemory(copy.data(), copy.size());
    if (!sealed) return std::nullopt;
    return take(out, false);
}

std::optional<std::string> open(std::string_view sealed) {
    if (sealed.empty()) return std::nullopt;
    std::string copy(sealed);
    DATA_BLOB in{static_cast<DWORD>(copy.size()), reinterpret_cast<BYTE*>(copy.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::nullopt;
    return take(out, true);
}

}  // namespace dpapi_seal

#endif
