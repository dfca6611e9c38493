#!/usr/bin/env bash
# The real window as a screen reader meets it: the built program runs on the xcb platform
# under a virtual X server, on a private session bus with the accessibility bus
# (at-spi-bus-launcher, which brings up its own bus and at-spi2-registryd), and
# atspi_controls.py walks its AT-SPI tree from outside. A loopback HTTP server started here
# gives it a JSON answer to show.
#
#   test_atspi_tree.sh <program> <artifacts dir>
#
# The private bus knows one service, the accessibility bus: nothing else (a keyring, a
# portal) can be started on it, and nothing outlives the test.
set -euo pipefail

program=${1:?usage: test_atspi_tree.sh <program> <artifacts dir>}
artifacts=${2:?usage: test_atspi_tree.sh <program> <artifacts dir>}
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
# The distribution's Python: python3-pyatspi is installed for it, not for any other on PATH.
py=/usr/bin/python3

for tool in Xvfb dbus-daemon dbus-send "$py" import; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done
[ -x "$launcher" ] || { echo "FAIL: no $launcher (scripts/install-deps.sh installs at-spi2-core)"; exit 1; }
"$py" -c 'import pyatspi' 2>/dev/null || { echo "FAIL: python3-pyatspi is missing (scripts/install-deps.sh installs it)"; exit 1; }
[ -x "$program" ] || { echo "FAIL: no program at $program"; exit 1; }
mkdir -p "$artifacts"

work=$(mktemp -d)
pids=()
cleanup() {
  # Only what this script started, by its own process ids, the newest first.
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for log in app launcher server; do
    if [ -s "$work/$log.log" ]; then echo "--- $log output"; tail -n 30 "$work/$log.log"; fi
  done
  exit 1
}

wait_for_file() {
  local file=$1 seconds=$2
  for _ in $(seq $((seconds * 20))); do [ -s "$file" ] && return 0; sleep 0.05; done
  return 1
}

# The virtual screen, on a display number the server chooses.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for_file "$work/display" 15 || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display" | tr -d '[:space:]')"

# A fresh user under a throw-away home.
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# The private session bus, and the accessibility bus on it.
cat >"$work/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/session.conf" --nofork --print-address=4 \
  4>"$work/bus" >"$work/bus.log" 2>&1 &
pids+=($!)
wait_for_file "$work/bus" 10 || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
pids+=($!)
bus_up() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1
}
for _ in $(seq 100); do bus_up && break; sleep 0.1; done
bus_up || fail "the accessibility bus did not come up"

# A JSON answer on loopback.
mkdir -p "$work/www"
printf '{"items":[{"id":1,"name":"one"},{"id":2,"name":"two"}]}' >"$work/www/answer.json"
"$py" -u -m http.server 0 --bind 127.0.0.1 --directory "$work/www" >"$work/server.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.*port \([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the loopback server did not start"

# Qt's bridge joins the accessibility bus when asked to, as it does for a screen reader.
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$work/app.log" 2>&1 &
pids+=($!)
app_pid=${pids[-1]}

status=0
timeout 150 "$py" "$here/atspi_controls.py" "http://127.0.0.1:$port/answer.json" || status=$?
import -window root "$artifacts/atspi-tree.png" 2>/dev/null || true
kill -0 "$app_pid" 2>/dev/null || fail "the program ended during the walk"
[ "$status" = 0 ] || fail "the walk of the accessible tree failed (status $status)"
echo "screenshot: $artifacts/atspi-tree.png"
echo "PASS"
