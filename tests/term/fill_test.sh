#!/usr/bin/env bash
# kelvory --fill from a terminal, end to end through the real binary on a
# loop-mounted ext4: a passing fill and its JSON, a drive whose reads fail
# (through the test build's injected faults), a fill stopped by SIGTERM and by
# Ctrl+C in the middle, a full drive, a read-only one, one pulled mid-fill, and
# the command line's refusals. No file is left but the pulled drive's, which is
# named. Needs root for everything past the command line.
# Usage: fill_test.sh KELVORY KELVORY_WITH_FAULTS
set -uo pipefail
kelvory=$(realpath "$1")
faulty=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d /var/tmp/kelvory-fill-XXXXXX)
export XDG_STATE_HOME=$work/state
loop=""
cleanup() {
  [ -n "$loop" ] && { umount "$work/mnt" 2>/dev/null; losetup -d "$loop" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/../support/checks.sh"
no_file_left() { [ -z "$(ls "$work/mnt" | grep -v lost+found)" ]; }

run nodrive "$kelvory" --fill
check "--fill without a drive exits 2" [ "$(rc nodrive)" = 2 ]
check "and says it needs one" has nodrive.err "kelvory: --fill needs a drive, or goes with --watch"
run repeat "$kelvory" --fill C: --repeat 2 --yes
check "--fill does not repeat (exit 2)" [ "$(rc repeat)" = 2 ]
run noyes "$kelvory" --fill C:
check "without a terminal and --yes nothing starts (exit 2)" [ "$(rc noyes)" = 2 ]

if [ "$(id -u)" != 0 ]; then
  echo "skipped: filling a drive needs root (a loop-mounted ext4)"
  [ "$failures" = 0 ] && exit 0 || exit 1
fi
truncate -s 64M "$work/disk.img"
loop=$(losetup --find --show "$work/disk.img") && mkfs.ext4 -q -F -m 0 "$loop" && mkdir "$work/mnt" && mount "$loop" "$work/mnt" \
  || { echo "skipped: no loop device"; loop=""; exit 77; }

run pass "$kelvory" --fill "$work/mnt" --yes --json
check "a passing fill exits 0" [ "$(rc pass)" = 0 ]
check "its JSON is a fill's, every byte verified" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["exit_status"] == 0 and len(d["runs"]) == 1, d
r = d["runs"][0]
assert r["test"] == "fill" and r["verdict"] == "no failures" and not r["stopped"], r
assert r["bytes_written"] > 0.9 * r["free_bytes"] and r["verified_bytes"] == r["bytes_read"] == r["bytes_written"], r
assert r["bad_bytes"] == 0 and r["bad_ranges"] == [] and r["usable_bytes"] == r["announced_bytes"], r
assert r["write_mb_per_second"] > 0 and r["read_mb_per_second"] > 0 and r["failure"] is None, r
' "$work/pass.out"
check "stderr has the summary" grep -qE '^fill: NO FAILURES in [0-9.]+ s$' "$work/pass.err"
check "no file is left" no_file_left
report=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["runs"][0]["report"])' "$work/pass.out")
check "the report says it was a fill, and what the drive kept" \
  grep -qE '^Kept: +[0-9,]+ bytes \(' "$report"

# Reads that fail: exit 1, the range unreadable, the failure's code in the JSON.
KELVORY_FAULTS="rerr=0:EIO" run unreadable "$faulty" --fill "$work/mnt" --yes --json
check "a fill whose reads fail exits 1" [ "$(rc unreadable)" = 1 ]
check "the JSON names the unreadable range and the code" python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["runs"][0]
assert r["verdict"] == "failures" and r["bytes_read"] == 0, r
assert r["bad_ranges"] == [{"offset": 0, "bytes": r["bytes_written"], "kind": "unreadable"}], r["bad_ranges"]
assert r["failure"]["operation"] == "read" and r["failure"]["code"] == "0000045Dh" and r["failure"]["offset"] == 0, r
' "$work/unreadable.out"
check "no file is left after a failure" no_file_left

# A stop in the middle: the first write takes 1.5 s longer, the signal comes
# meanwhile; the fill stops, deletes its file and ends as the signal would.
for signal in TERM INT; do
  # A background job of a script starts with SIGINT ignored; a terminal's Ctrl+C does not.
  KELVORY_FAULTS="wsleep=0:1500" python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$faulty" --fill "$work/mnt" --yes --json \
    >"$work/stop$signal.out" 2>"$work/stop$signal.err" </dev/null &
  pid=$!
  waitfor "$work/stop$signal.err" '^Writing: '
  kill -$signal $pid
  wait $pid; echo $? >"$work/stop$signal.rc"
  expected=$([ $signal = TERM ] && echo 143 || echo 130)
  check "SIG$signal stops the fill, which ends as the signal would ($expected)" [ "$(rc stop$signal)" = $expected ]
  check "SIG$signal: it said it stops" has stop$signal.err "kelvory: stopping the fill"
  check "SIG$signal: the JSON says stopped, with what was written and nothing verified" python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["runs"][0]
assert r["stopped"] and r["bytes_written"] > 0 and r["verified_bytes"] == 0, r
' "$work/stop$signal.out"
  check "SIG$signal: no file is left" no_file_left
done

# A full drive: nothing to fill, said in words, nothing tested.
fallocate -l "$(( $(stat -f -c '%a*%S' "$work/mnt") - 65536 ))" "$work/mnt/filler"
run full "$kelvory" --fill "$work/mnt" --yes
check "a full drive could not start (exit 2)" [ "$(rc full)" = 2 ]
check "and says so" has full.err "The drive is full: there is no free space to fill, so nothing was tested."
rm -f "$work/mnt/filler"

# A read-only drive is refused before any question, by --fill and --test alike.
mount -o remount,ro "$work/mnt"
for action in --fill --test; do
  run ro "$kelvory" $action "$work/mnt"
  check "$action: a read-only drive cannot be tested (exit 2)" [ "$(rc ro)" = 2 ]
  check "$action: it says so before asking anything" \
    sh -c "grep -qE '^kelvory: drive [D-Z]: cannot be tested: read-only\.$' '$work/ro.err' && ! grep -q 'pass --yes' '$work/ro.err'"
done
mount -o remount,rw "$work/mnt"

# A drive pulled mid-fill: the fill fails, names the file it could not delete on
# standard error and in the JSON, and says nothing of the drive's size, which
# a file it could not open again does not tell.
KELVORY_FAULTS="wsleep=0:300" "$faulty" --fill "$work/mnt" --yes --json >"$work/pulled.out" 2>"$work/pulled.err" </dev/null &
pid=$!
waitfor "$work/pulled.err" '^Writing: '
umount -l "$work/mnt"
wait $pid; echo $? >"$work/pulled.rc"
check "a fill whose drive is pulled fails (exit 1)" [ "$(rc pulled)" = 1 ]
check "the file left is named on standard error" grep -qE "^kelvory: a test file could not be deleted: [D-Z]:.139[0-9A-F]{4}\.TMP \($work/mnt/139[0-9A-F]{4}\.TMP, on /dev/loop[0-9]+, no longer mounted\)$" "$work/pulled.err"
check "the JSON names it, and the drive's size is not judged" python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["runs"][0]
assert r["verdict"] == "failures" and len(r["files_left"]) >= 1, r
assert r["usable_bytes"] == r["announced_bytes"], r
assert "not the size it claims" not in open(r["report"]).read(), r["report"]
' "$work/pulled.out"
loop=$(losetup -j "$work/disk.img" | cut -d: -f1)  # let go of once the filesystem is

[ "$failures" = 0 ] && echo "passed" || exit 1
