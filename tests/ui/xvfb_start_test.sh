#!/usr/bin/env bash
# The program under a real X server: its window appears with the title
# "Kelvory", and Escape closes it and ends the process with status 0.
# Usage: xvfb_start_test.sh PROGRAM [SCREENSHOT.xwd]
set -uo pipefail
program=$1
screenshot=${2:-}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
x_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(cat "$work/display")
export DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
window=
for _ in $(seq 150); do
  window=$(xdotool search --name '^Kelvory$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: the program ended at start"; cat "$work/app.log"; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window titled Kelvory appeared"; cat "$work/app.log"; exit 1; }
sleep 0.5
[ -n "$screenshot" ] && command -v xwd >/dev/null && xwd -root -silent >"$screenshot"

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key Escape
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "FAIL: Escape did not close the program"
  exit 1
fi
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || { echo "FAIL: the program ended with status $status"; cat "$work/app.log"; exit 1; }
echo "PASS: the window appeared and Escape closed the program"
