#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the program need.
# Installs only what is missing; as a normal user it prints the command to run instead.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build make pkg-config git
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev libyaml-cpp-dev
  # the script worker's JavaScript engine (QJSEngine; no QML or Qt Quick is used)
  qt6-declarative-dev
  # the libraries scripts may require(), read by the worker from the installed packages
  libjs-lodash node-lodash libjs-moment node-uuid node-ajv libjs-cryptojs
  # the desktop keyring: headers to build against, and for the tests a private keyring
  # daemon on a private session bus
  libsecret-1-dev gnome-keyring dbus-daemon dbus-bin
  # libcurl itself, opened at run time (the -dev package above is only for its header)
  libcurl4
  # image formats beyond PNG/JPEG/GIF for picture bodies: SVG, WebP and others
  libqt6svg6 qt6-image-formats-plugins
  # the launch benchmark watches the X server through xcb
  libxcb1-dev
  # fonts: "Inter" for the splash screen, DejaVu as the everyday fallback
  fonts-inter fonts-dejavu-core fontconfig
  # time zones: the history is stored in local time, tests read it in summer-time zones
  tzdata
  # colour emoji, for the rocket of the About dialog's features panel
  fonts-noto-color-emoji
  # the real window under a virtual X server, and tools to look at it
  xvfb xauth x11-utils xdotool imagemagick
  # its accessible tree as a screen reader reads it: the accessibility bus and registry,
  # and the distribution Python's AT-SPI binding for the test that walks it
  at-spi2-core python3-pyatspi
  # peers for tests and benchmarks; clang for the fuzzers
  curl clang libclang-rt-14-dev
  # the runtimes that run the generated code snippets in the tests (Node.js: nodejs)
  httpie wget python3-requests nodejs golang-go default-jdk-headless php-cli php-curl ruby
  # the format check CI runs
  clang-format
  # xmllint checks the runner's JUnit reports against the schema kept with the tests
  libxml2-utils
  # `make package`: the Debian package and the checks of its menu entry and metainfo
  dpkg-dev desktop-file-utils appstream
)

# `install-deps.sh windows`: only what the Windows check needs (make windows-check): a
# MinGW-w64 compiler and Wine to run what it builds. Nothing else needs them.
if [ "${1:-}" = windows ]; then
  PACKAGES=(g++-mingw-w64-x86-64-posix wine64)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root:  sudo sh -c '$cmd'" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
