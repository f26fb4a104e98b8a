#!/usr/bin/env bash
# kelvory-helper, as root, serving Kelvory run as an unprivileged user on a
# loop-mounted ext4 whose root only root may write: a whole test, the test
# file the user's while it lives and gone after; Kelvory killed with SIGKILL
# mid-test, and the helper deleting the file; then a table of attacks by a
# caller of the user's own, each refused with nothing left behind.
# The helper is started directly (a setuid copy) instead of through pkexec;
# pkexec_test.sh starts it through the real pkexec.
# Usage: helper_test.sh KELVORY_WITH_FAULTS KELVORY_HELPER
set -uo pipefail
faulty=$(realpath "$1")
helper=$(realpath "$2")
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
command -v setpriv >/dev/null || { echo "skipped: no setpriv"; exit 77; }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d /var/tmp/kelvory-helper-XXXXXX)
chmod 755 "$work"
loop=""
ntfs_loop=""
exfat_loop=""
cleanup() {
  [ -n "$exfat_loop" ] && { umount "$work/exfat" 2>/dev/null; losetup -d "$exfat_loop" 2>/dev/null; }
  [ -n "$ntfs_loop" ] && { umount "$work/ntfs" 2>/dev/null; losetup -d "$ntfs_loop" 2>/dev/null; }
  [ -n "$loop" ] && { umount "$work/mnt" 2>/dev/null; losetup -d "$loop" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "${KEEP:-}" ] && trap - EXIT
. "$(dirname "$0")/helper_lib.sh"
testfiles() { ls "$work/mnt" | grep -v lost+found; }

truncate -s 64M "$work/disk.img"
loop=$(losetup --find --show "$work/disk.img") && mkfs.ext4 -q -F "$loop" && mkdir "$work/mnt" && mount "$loop" "$work/mnt" \
  || { echo "skipped: no loop device"; loop=""; exit 77; }
chmod 755 "$work/mnt"  # root's: nobody may make a file there
# The program and a setuid copy of the helper, where nobody may run them.
install -m 755 "$faulty" "$work/kelvory"
install -m 4755 "$helper" "$work/kelvory-helper"
export XDG_STATE_HOME=$work/state
mkdir -m 777 "$XDG_STATE_HOME"
# Started in the background only: the job's pid is then Kelvory's own.
start_as_nobody() { exec setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }

# A whole test as nobody, held for 3 s in pass 2 to look at the file meanwhile.
KELVORY_HELPER=$work/kelvory-helper KELVORY_FAULTS="wsleep=2:3000" \
  start_as_nobody "$work/kelvory" --test "$work/mnt" --yes >"$work/run.out" 2>"$work/run.err" </dev/null &
pid=$!
for _ in $(seq 300); do [ -n "$(testfiles)" ] && break; sleep 0.05; done
name=$(testfiles)
check "the helper made a test file 139XXXX.TMP (got '$name')" grep -qE '^139[0-9A-F]{4}\.TMP$' <<<"$name"
check "the file is the user's while it lives" [ "$(stat -c '%U %a' "$work/mnt/$name" 2>/dev/null)" = "nobody 600" ]
wait "$pid"
status=$?
check "the whole test passes as nobody (got $status)" [ "$status" = 0 ]
check "its log ends in the verdict" [ "$(tail -1 "$work/run.out")" = "*** TEST COMPLETE - NO FAILURES DETECTED ***" ]
check "the file is gone after" [ -z "$(testfiles)" ]
for _ in $(seq 100); do pgrep -f "$work/kelvory-helper" >/dev/null || break; sleep 0.05; done
check "the helper has ended" not pgrep -f "$work/kelvory-helper"

# Kelvory killed mid-test: the helper sees its socket close and deletes the file.
mkdir -m 1777 "$work/marks"  # where the fault build, as nobody, says its write hangs
KELVORY_HELPER=$work/kelvory-helper KELVORY_FAULTS="wblock=2" KELVORY_FAULT_BLOCKED="$work/marks/blocked" \
  start_as_nobody "$work/kelvory" --test "$work/mnt" --yes >"$work/kill.out" 2>"$work/kill.err" </dev/null &
pid=$!
for _ in $(seq 300); do [ -e "$work/marks/blocked" ] && break; sleep 0.05; done
check "the write hangs before the kill" [ -e "$work/marks/blocked" ]
check "a test file while the write hangs" [ -n "$(testfiles)" ]
kill -KILL "$pid"
wait "$pid" 2>/dev/null
for _ in $(seq 100); do [ -z "$(testfiles)" ] && break; sleep 0.05; done
check "after SIGKILL the helper deleted the file" [ -z "$(testfiles)" ]

# Authorization refused (pkexec exits 126 when the user dismisses its dialog):
# nothing is tested, and the setup message says so.
printf '#!/bin/sh\nexit 126\n' >"$work/refused" && chmod 755 "$work/refused"
KELVORY_HELPER=$work/refused start_as_nobody "$work/kelvory" --test "$work/mnt" --yes >"$work/refused.out" 2>"$work/refused.err" </dev/null &
wait $!
status=$?
check "a refused authorization could not start the test (exit 2, got $status)" [ "$status" = 2 ]
check "and says so in words" grep -qF "in $work/mnt (drive " "$work/refused.err"
check "the words" grep -qF "access is denied (error 00000005h). Authorization was refused." "$work/refused.err"
if [ ! -x /usr/bin/pkexec ]; then
  start_as_nobody "$work/kelvory" --test "$work/mnt" --yes >"$work/nopk.out" 2>"$work/nopk.err" </dev/null &
  wait $!
  check "without pkexec the message says to install polkit" \
    grep -qF "access is denied (error 00000005h). Only root may write there, and Kelvory asks for that through polkit's pkexec, which is not installed: install polkit (the pkexec package), or run Kelvory as root." "$work/nopk.err"
fi

# NTFS through ntfs-3g and exFAT through exfat-fuse as the desktop mounts them
# for a user (uid=, gid= and nothing more): the root is the user's and every
# file shows mode 0777, the disk (root:disk 0660) is not the user's. The helper
# makes the file and writes out and empties the disk's cache for it: the
# read-back comes from the drive, whose read counter grows by all of it (897
# passes, 128 to 1,024 sectors each).
truncate -s 128M "$work/ntfs.img" "$work/exfat.img"
ntfs_loop=$(losetup --find --show "$work/ntfs.img") && mount_ntfs_for_nobody "$ntfs_loop" "$work/ntfs" \
  || { echo "FAILED: an ntfs-3g loop drive"; failures=$((failures + 1)); }
exfat_loop=$(losetup --find --show "$work/exfat.img") && mount_exfat_for_nobody "$exfat_loop" "$work/exfat" \
  || { echo "FAILED: an exfat-fuse loop drive"; failures=$((failures + 1)); }
for fs in ntfs exfat; do
  [ "$fs" = ntfs ] && device=$ntfs_loop || device=$exfat_loop
  check_honest_pass "an ordinary user's $fs drive as the desktop mounts it" "$device" "$work/$fs" "$fs" \
    env KELVORY_HELPER="$work/kelvory-helper" setpriv --reuid=65534 --regid=65534 --clear-groups -- \
    "$work/kelvory" --test "$work/$fs" --yes
done

# Attacks by a program of the user's, which may start the helper itself.
check "every attack is refused and leaves nothing" python3 "$(dirname "$0")/helper_attacks.py" "$work" "$work/kelvory-helper" "$work/kelvory"

[ "$failures" = 0 ] && echo "passed" || exit 1
