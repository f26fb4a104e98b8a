#!/usr/bin/env bash
# A private D-Bus daemon, standing in for both the system and the session bus,
# with stand-ins for logind and the notification service: the dialog's tests of
# the inhibitor and the notification run against it, and a test from a
# terminal keeps the machine awake as long as it runs.
# Usage: desktop_bus_test.sh KELVORY_BUS_STAND_IN UI_TESTS KELVORY
set -uo pipefail
stand_in=$(realpath "$1")
ui_tests=$(realpath "$2")
kelvory=$(realpath "$3")
command -v dbus-daemon >/dev/null || { echo "skipped: no dbus-daemon"; exit 77; }
work=$(mktemp -d /var/tmp/kelvory-bus-XXXXXX)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$0")/../support/checks.sh"

dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=1 >"$work/address" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.05; done
address=$(head -1 "$work/address")
"$stand_in" "$address" >"$work/log" &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/log" && break; sleep 0.05; done
grep -q ready "$work/log" || { echo "the stand-ins did not start"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$address DBUS_SYSTEM_BUS_ADDRESS=$address KELVORY_BUS_LOG=$work/log
export XDG_STATE_HOME=$work/state

QT_QPA_PLATFORM=offscreen "$ui_tests" --gtest_filter='DesktopBus.*' >"$work/ui.out" 2>&1
check "the dialog's inhibitor and notifications" grep -q '^\[  PASSED  \] 2 tests' "$work/ui.out"
grep -q '^\[  PASSED  \] 2 tests' "$work/ui.out" || cat "$work/ui.out"

# From a terminal: inhibited from the start, released at the end.
: >"$work/log"
(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; "$kelvory" --test /var/tmp --yes >"$work/term.out" 2>"$work/term.err" </dev/null)
check "the terminal's test passes" [ "$(tail -1 "$work/term.out")" = "*** TEST COMPLETE - NO FAILURES DETECTED ***" ]
check "it asked logind not to sleep, saying which drive" grep -qE '^inhibit sleep:idle\|Kelvory\|Testing drive [C-Z]: \(/.*\)\|block$' "$work/log"
for _ in $(seq 100); do grep -q released "$work/log" && break; sleep 0.05; done
check "and let go at the end" grep -q '^released$' "$work/log"

[ "$failures" = 0 ] && echo "passed" || exit 1
