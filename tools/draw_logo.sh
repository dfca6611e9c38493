#!/usr/bin/env bash
# Rebuilds assets/logo.png and its smaller copies from tools/draw_logo.cpp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -O1 -fPIC "$root/tools/draw_logo.cpp" -o "$work/draw_logo" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/draw_logo" "$root/assets"
echo "wrote $root/assets/logo.png, logo-240.png, logo-120.png"
