#!/usr/bin/env bash
# Builds the Windows password-sealing code with MinGW-w64 and runs its round-trip test
# under Wine, in build/windows (the Wine prefix too, so the user's own is not touched).
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/windows
mkdir -p "$out"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -Wall -Wextra -Wpedantic -Werror \
  -Isrc src/services/dpapi_seal.cpp tests/windows/dpapi_round_trip.cpp \
  -lcrypt32 -o "$out/dpapi_round_trip.exe"
export WINEPREFIX="$PWD/$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Debian installs the 64-bit loader outside PATH.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
"$wine" "$out/dpapi_round_trip.exe" 2> >(grep -v -e 'rundll32' -e 'configuration' >&2)
