#!/usr/bin/env bash
# The real window, seen from outside: the built program runs on the xcb platform under a
# virtual X server of its own, with a throw-away home directory, and the X tools look at
# its one top-level window. It must appear as the 600 x 400 borderless splash, centred,
# and later become the 1280 x 800 main window with a title bar, centred again, without a
# second window being made. Screenshots of both stages go into the artifacts directory.
#
#   test_real_window.sh <program> <artifacts dir>
#
# Without a window manager nothing draws a frame, so "borderless" cannot be seen as the
# absence of one. What the program controls, and what any window manager reads to decide
# on a title bar, is the window's _MOTIF_WM_HINTS property: the splash must ask for no
# decorations at all (flags with the decorations bit 0x2 set and a decorations value of 0),
# the main window must not. The window must also be an ordinary managed window (not
# override-redirect), since a borderless window that bypassed the window manager would
# also drop out of the task bar.
set -euo pipefail

program=${1:?usage: test_real_window.sh <program> <artifacts dir>}
artifacts=${2:?usage: test_real_window.sh <program> <artifacts dir>}
title="Brindlewick API Editor"
screen_w=1600
screen_h=1000

for tool in Xvfb xwininfo xprop xdotool import; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done
[ -x "$program" ] || { echo "FAIL: no program at $program"; exit 1; }
mkdir -p "$artifacts"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  # Only what this script started, by its own process ids.
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$app_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  if [ -s "$work/app.log" ]; then echo "--- program output"; tail -n 40 "$work/app.log"; fi
  exit 1
}

# Polls `check` (a shell function) every 50 ms until it succeeds or `seconds` pass.
wait_for() {
  local seconds=$1 check=$2
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if "$check"; then return 0; fi
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then fail "the program ended early"; fi
    sleep 0.05
  done
  "$check"
}

# A free display number chosen by the server itself, so parallel runs cannot collide.
Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_ready() { [ -s "$work/display" ]; }
wait_for 15 display_ready || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$work/display" | tr -d '[:space:]')"

# A fresh user: nothing stored, every per-user directory under the throw-away home.
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

"$program" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
find_window() {
  window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
  [ -n "$window" ]
}

# Fills width, height, x, y and override from xwininfo.
read_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  width=$(awk -F: '/^ *Width:/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  height=$(awk -F: '/^ *Height:/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  x=$(awk -F: '/Absolute upper-left X:/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  y=$(awk -F: '/Absolute upper-left Y:/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  override=$(awk -F: '/Override Redirect State:/ {gsub(/ /, "", $2); print $2}' <<<"$info")
}

# "yes" when the window asks for no decorations through its Motif hints.
asks_for_no_decorations() {
  local hints flags decorations
  hints=$(xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null || true)
  case "$hints" in *" = "*) ;; *) echo no; return ;; esac
  IFS=', ' read -r flags _ decorations _ <<<"${hints#* = }"
  if (( (flags & 2) != 0 && decorations == 0 )); then echo yes; else echo no; fi
}

# 1. The splash. It hands over four seconds after start, so it is looked at at once.
wait_for 20 find_window || fail "no visible window titled \"$title\" appeared"
splash_window=$window
read_geometry "$window" || fail "could not read the window's geometry"
splash_hints=$(asks_for_no_decorations "$window")
import -window root "$artifacts/real-window-splash.png" 2>/dev/null || true
echo "splash: ${width}x${height} at ${x},${y}, no decorations: $splash_hints, override-redirect: $override"
# The handover may already have begun if this machine was very slow to look; that is a
# failure of the check, not of the program, so say which it is.
if [ "$width" = 1280 ]; then fail "the splash was over before it could be looked at"; fi
[ "$width" = 600 ] && [ "$height" = 400 ] || fail "the splash is ${width}x${height}, not 600x400"
[ "$splash_hints" = yes ] || fail "the splash window does not ask for a borderless window (_MOTIF_WM_HINTS)"
[ "$override" = no ] || fail "the splash bypasses the window manager (override-redirect)"
[ "$x" = $(((screen_w - 600) / 2)) ] && [ "$y" = $(((screen_h - 400) / 2)) ] ||
  fail "the splash is at ${x},${y}, not centred"

# 2. The hand-over: the same window grows to the main window.
main_size() { read_geometry "$splash_window" && [ "$width" = 1280 ] && [ "$height" = 800 ]; }
wait_for 20 main_size || fail "the window did not become 1280x800 (it is ${width}x${height})"
main_hints=$(asks_for_no_decorations "$splash_window")
echo "main: ${width}x${height} at ${x},${y}, no decorations: $main_hints, override-redirect: $override"
[ "$main_hints" = no ] || fail "the main window still asks for no decorations"
[ "$override" = no ] || fail "the main window bypasses the window manager (override-redirect)"
[ "$x" = $(((screen_w - 1280) / 2)) ] && [ "$y" = $(((screen_h - 800) / 2)) ] ||
  fail "the main window is at ${x},${y}, not centred"
visible=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | wc -l)
[ "$visible" = 1 ] || fail "$visible visible windows titled \"$title\", not one"

# The icon is given once the splash's first frame is out, so by now the window has it.
icon=$(xprop -id "$splash_window" _NET_WM_ICON 2>/dev/null | head -n1 || true)
case "$icon" in *"Icon ("*) ;; *) fail "the window carries no icon (_NET_WM_ICON): $icon" ;; esac

# Let the main layout's fade-in finish, then keep a picture for people to look at.
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the hand-over"
import -window root "$artifacts/real-window-main.png" || fail "could not take the screenshot"
echo "screenshots: $artifacts/real-window-splash.png $artifacts/real-window-main.png"
echo "PASS"
