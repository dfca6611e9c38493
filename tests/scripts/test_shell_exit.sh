#!/usr/bin/env bash
# The real program on a virtual X screen with a throw-away home: once the main window is
# up, "Exit" chosen in the File menu by mouse and keyboard ends the program with status 0.
# (The window's two configurations are watched by test_real_window.sh.) Pictures of the
# main window and the open menu go to the artifacts folder.
#
#   test_shell_exit.sh PROGRAM ARTIFACTS_DIR
set -euo pipefail
program="$(realpath "$1")"
artifacts="$2/shell_exit"
mkdir -p "$artifacts"

home="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck source=../../scripts/virtual_screen.sh
source "$(dirname "$0")/../../scripts/virtual_screen.sh"
start_virtual_screen 150 199 || fail "no free X display"
use_throwaway_home "$home"

"$program" >"$artifacts/program.log" 2>&1 &
app_pid=$!

# Waits (up to $2 seconds) for a shown window of the program with the size $1 ("WxH");
# prints its id.
wait_for_window() {
    local want="$1" deadline=$((SECONDS + $2)) id geometry
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
        for id in $(xdotool search --onlyvisible --name '^Brindlewick API Editor$' 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id")"
            geometry="${WIDTH}x${HEIGHT}"
            if [ "$geometry" = "$want" ]; then echo "$id"; return 0; fi
        done
        sleep 0.2
    done
    fail "no $want window within $2 s"
}

main=$(wait_for_window 1280x800 60)
sleep 2  # the fade-in
import -window root "$artifacts/main.png"

# File is the first title of the menu bar; its list opens below it: New Request, Exit.
xdotool mousemove --window "$main" 24 12 click 1
sleep 1
import -window root "$artifacts/file_menu.png"
xdotool key Down Down Return

deadline=$((SECONDS + 30))
while kill -0 "$app_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after Exit"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "Exit ended the program with status $status"
echo "PASS: Exit ended the program with status 0"
