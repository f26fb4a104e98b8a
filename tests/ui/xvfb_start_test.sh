#!/usr/bin/env bash
# The program under a real X server: its window appears with the title
# "Kelvory", and Escape closes it and ends the process with status 0.
# Usage: xvfb_start_test.sh PROGRAM [SCREENSHOT.xwd]
set -uo pipefail
source "$(dirname "$0")/xvfb_lib.sh"
screenshot=${2:-}
start_x
start_program "$1"
[ -n "$screenshot" ] && command -v xwd >/dev/null && xwd -root -silent >"$screenshot"
xdotool key Escape
wait_for_exit
[ "$status" != running ] || { echo "FAIL: Escape did not close the program"; exit 1; }
[ "$status" -eq 0 ] || { echo "FAIL: the program ended with status $status"; cat "$work/app.log"; exit 1; }
echo "PASS: the window appeared and Escape closed the program"
