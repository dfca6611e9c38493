# Sourced by the scripts that start the real program: a virtual X screen of its own and a
# throw-away home, so nothing reads or writes the user's display or settings.
#
#   start_virtual_screen FIRST LAST [WxH]   Xvfb on the first free display in FIRST..LAST;
#                                           sets DISPLAY and xvfb_pid (the caller stops it)
#   use_throwaway_home DIR                  HOME and the XDG folders inside DIR
#   stop_started                            ends $app_pid and $xvfb_pid when they are set

xvfb_pid=""
app_pid=""

stop_started() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}

start_virtual_screen() {
    local first="$1" last="$2" size="${3:-1600x1000}" n display=""
    for n in $(seq "$first" "$last"); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "no free X display in :$first..:$last" >&2; return 1; }
    Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY="$display"
    for _ in $(seq 100); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.1
    done
}

use_throwaway_home() {
    export HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_DATA_HOME="$1/.local/share"
    export XDG_CACHE_HOME="$1/.cache" XDG_RUNTIME_DIR="$1/runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    unset QT_QPA_PLATFORM
}
