# Shared by the tests that run the real program under a real X server.
# Source it; it sets up $work, starts Xvfb (start_x) and the program (start_program),
# and cleans up on exit. Exits 77 (skip) without Xvfb or xdotool.
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
cleanup_hooks=()
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null
  wait 2>/dev/null
  for hook in "${cleanup_hooks[@]}"; do eval "$hook"; done
  rm -rf "$work"
}
trap cleanup EXIT

start_x() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  x_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=:$(cat "$work/display")
  export DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=$work XDG_STATE_HOME=$work QT_QPA_PLATFORM=xcb
}

# start_program PROGRAM: starts it and waits for its window; sets $app_pid and $window.
start_program() {
  "$1" >"$work/app.log" 2>&1 &
  app_pid=$!
  window=
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^Kelvory$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: the program ended at start"; cat "$work/app.log"; exit 1; }
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAIL: no window titled Kelvory appeared"; cat "$work/app.log"; exit 1; }
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
}

# wait_for_box [BEFORE]: waits up to 10 s for a message box on screen (a window
# titled Kelvory that is neither the main window nor BEFORE); sets $box.
wait_for_box() {
  box=
  for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --name '^Kelvory$' 2>/dev/null | grep -vx -e "$window" -e "${1:-0}" | head -n 1)
    [ -n "$box" ] && return 0
    sleep 0.1
  done
  return 1
}

# wait_for_exit: waits up to 10 s for the program to end; sets $status.
wait_for_exit() {
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then status=running; return; fi
  wait "$app_pid"
  status=$?
  app_pid=
}
