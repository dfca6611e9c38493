#!/usr/bin/env bash
# Installs the Debian package the way a user would, checks what it puts on the desktop
# (menu entry, metainfo, icons) and starts the program with its menu entry's command on a
# virtual X screen; then removes the package again.
#
#   scripts/package-check.sh PACKAGE.deb
set -euo pipefail
# shellcheck source=virtual_screen.sh
source "$(dirname "$0")/virtual_screen.sh"

deb="$(realpath "$1")"
[ "$(id -u)" -eq 0 ] || { echo "installing a package needs root: sudo $0 $1" >&2; exit 1; }
name="$(dpkg-deb -f "$deb" Package)"

home="$(mktemp -d)"
cleanup() {
    stop_started
    rm -rf "$home"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "$name" >/dev/null 2>&1 || true
}
trap cleanup EXIT

# apt resolves what the package depends on, as a user's package manager would.
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" \
    >"$home/install.log" 2>&1; then
    cat "$home/install.log" >&2
    exit 1
fi

entry="$(dpkg -L "$name" | grep '^/usr/share/applications/.*\.desktop$')"
metainfo="$(dpkg -L "$name" | grep '^/usr/share/metainfo/.*\.metainfo\.xml$')"
desktop-file-validate "$entry"
appstreamcli validate --no-net --pedantic "$metainfo"
icon="$(sed -n 's/^Icon=//p' "$entry")"
for size in 16 24 32 48 64 128 256 512; do
    file="/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ -f "$file" ] || { echo "missing icon $file" >&2; exit 1; }
done

start_virtual_screen 200 240
use_throwaway_home "$home"
# The menu entry's command as a launcher runs it: field codes dropped, found on PATH.
command="$(sed -n 's/^Exec=//p' "$entry" | sed 's/ %[a-zA-Z]//g')"
cd "$home"
env -i HOME="$HOME" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    XDG_DATA_HOME="$XDG_DATA_HOME" XDG_CACHE_HOME="$XDG_CACHE_HOME" \
    XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" sh -c "exec $command" >"$home/program.log" 2>&1 &
app_pid=$!

# The window appears at once with the splash, which hands over to the main window after
# about four seconds: the program must show its window and still run well after that.
shown=""
for _ in $(seq 80); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "the program ended early:" >&2
        cat "$home/program.log" >&2
        exit 1
    fi
    if [ -z "$shown" ] && xdotool search --onlyvisible --name '^Brindlewick API Editor$' >/dev/null 2>&1; then
        shown=yes
    fi
    sleep 0.1
done
if [ -n "$shown" ] && kill -0 "$app_pid" 2>/dev/null &&
    xdotool search --onlyvisible --name '^Brindlewick API Editor$' >/dev/null 2>&1; then
    echo "package $name: installed, entry and metainfo valid, icons present, program started"
    exit 0
fi
echo "the program showed no window, or did not keep it:" >&2
cat "$home/program.log" >&2
exit 1
