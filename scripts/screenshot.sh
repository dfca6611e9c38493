#!/usr/bin/env bash
# Starts the real program on a virtual X screen with a throw-away home directory and saves
# PNGs of the whole screen at chosen moments, so a person can look at what a user sees.
#
#   scripts/screenshot.sh [options] STEP...
#
# A STEP is either SECONDS (take a picture then, e.g. 1 or 6.5) or SECONDS:XDOTOOL-ARGS
# (run `xdotool XDOTOOL-ARGS` then, e.g. "7:mousemove 60 14 click 1"). Seconds count from
# the program's start; steps run in the order given.
#
# Options:
#   -p PROGRAM   the program (default: build/release/brindlewick-api-editor)
#   -o DIR       where the pictures go (default: build/screenshots); shot-<seconds>.png
#   -s WxH       screen size (default: 1600x1000)
#   -t MODE      stored theme before start: light, dark or system (default: nothing stored)
#   -f FILE      a stored file put into the preferences folder before start (repeatable),
#                e.g. an environments.json to show its variables
#
# Example: scripts/screenshot.sh 1 6 "7:mousemove 120 14 click 1" 7.5
# Prints the program's exit status when it ended on its own before the last step.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
program="$root/build/release/brindlewick-api-editor"
out="$root/build/screenshots"
size="1600x1000"
theme=""
files=()
while getopts "p:o:s:t:f:" opt; do
    case "$opt" in
        p) program="$(realpath "$OPTARG")" ;;
        o) out="$OPTARG" ;;
        s) size="$OPTARG" ;;
        t) theme="$OPTARG" ;;
        f) files+=("$(realpath "$OPTARG")") ;;
        *) sed -n '2,20p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then sed -n '2,20p' "$0" >&2; exit 2; fi
[ -x "$program" ] || { echo "no program at $program (run: make build)" >&2; exit 1; }
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing $tool (run: make deps)" >&2; exit 1; }
done
mkdir -p "$out"

# shellcheck source=virtual_screen.sh
source "$root/scripts/virtual_screen.sh"
home="$(mktemp -d)"
cleanup() {
    stop_started
    rm -rf "$home"
}
trap cleanup EXIT

start_virtual_screen 90 140 "$size"
use_throwaway_home "$home"
if [ -n "$theme" ]; then
    mkdir -p "$XDG_CONFIG_HOME/brindlewick-api-editor"
    case "$theme" in
        system) echo 0 ;; light) echo 1 ;; dark) echo 2 ;;
        *) echo "unknown theme $theme" >&2; exit 2 ;;
    esac >"$XDG_CONFIG_HOME/brindlewick-api-editor/theme_mode.txt"
fi

mkdir -p "$XDG_CONFIG_HOME/brindlewick-api-editor"
for f in "${files[@]}"; do cp "$f" "$XDG_CONFIG_HOME/brindlewick-api-editor/"; done

start=$(date +%s.%N)
"$program" >"$out/program.log" 2>&1 &
app_pid=$!

for step in "$@"; do
    at="${step%%:*}"
    sleep "$(awk -v s="$start" -v a="$at" -v n="$(date +%s.%N)" 'BEGIN { d = s + a - n; print (d > 0 ? d : 0) }')"
    if [ "$step" = "$at" ]; then
        import -window root "$out/shot-$at.png"
        echo "$out/shot-$at.png"
    else
        # shellcheck disable=SC2086
        xdotool ${step#*:}
    fi
done

if ! kill -0 "$app_pid" 2>/dev/null; then
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    echo "program ended with status $status"
fi
