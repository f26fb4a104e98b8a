#!/usr/bin/env bash
# The real program, as a user runs it, ended by the session (SIGTERM) in the middle
# of a test: its test file is deleted and the process ends by that signal. The
# drive is a small ext4 on a loop device, nearly full, so the test stops at a
# failed write and holds its file while the alert is open. Needs root.
# Usage: xvfb_signal_test.sh PROGRAM
set -uo pipefail
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a loop device"; exit 77; }
# In a mount namespace of its own: the drive list follows the mounts, and no
# other test's mount may come between it and the newest line.
if [ -z "${KELVORY_SIGNAL_NAMESPACE:-}" ]; then
  KELVORY_SIGNAL_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
source "$(dirname "$0")/xvfb_lib.sh"

disk=$(mktemp -d /var/tmp/kelvory-signal-XXXXXX)
cleanup_hooks+=("umount '$disk/mnt' 2>/dev/null; rm -rf '$disk'")
mkdir "$disk/mnt"
truncate -s 64M "$disk/img" && mkfs.ext4 -q -F "$disk/img" && mount -o loop "$disk/img" "$disk/mnt" \
  || { echo "SKIP: cannot mount a loop device here"; exit 77; }
free_kib=$(df --output=avail -k "$disk/mnt" | tail -n 1)
fallocate -l $(( (free_kib - 400) * 1024 )) "$disk/mnt/filler" || { echo "FAIL: cannot fill the drive"; exit 1; }

start_x
start_program "$1"
# The new mount has the last letter: Tab to the drive list, End, Run Test, Yes twice.
xdotool key Tab Tab End Return
wait_for_box || { echo "FAIL: the first warning did not come"; exit 1; }
xdotool key alt+y
wait_for_box "$box" || { echo "FAIL: the second warning did not come"; exit 1; }
xdotool key alt+y
test_file=
for _ in $(seq 300); do
  test_file=$(ls "$disk/mnt" | grep -E '^139[0-9A-F]{4}\.TMP$')
  [ -n "$test_file" ] && [ "$(xdotool search --name '^Kelvory$' | wc -l)" -ge 2 ] && break
  sleep 0.1
done
[ -n "$test_file" ] || { echo "FAIL: no test ran on the loop drive"; cat "$work/app.log"; exit 1; }
[ "$(xdotool search --name '^Kelvory$' | wc -l)" -ge 2 ] || { echo "FAIL: no alert came"; exit 1; }

kill -TERM "$app_pid"
wait_for_exit
[ "$status" != running ] || { echo "FAIL: SIGTERM did not end the program"; exit 1; }
[ "$status" -eq 143 ] || { echo "FAIL: the program ended with status $status, not by SIGTERM"; exit 1; }
left=$(ls "$disk/mnt" | grep -E '^139[0-9A-F]{4}\.TMP$')
[ -z "$left" ] || { echo "FAIL: $left was left behind on the drive"; exit 1; }
echo "PASS: SIGTERM during a test deleted $test_file and ended the program"
