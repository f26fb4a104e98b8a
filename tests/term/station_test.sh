#!/usr/bin/env bash
# kelvory --watch end to end: a station that tests three loop drives mounted one
# after another, the second while the first is under test, one failing through
# the fault build and one unmounted during its test; a mount it cannot test on
# the way; Ctrl+C to end it. In a mount namespace of its own, so that no other
# test's mounts come its way. Needs root.
# Usage: station_test.sh KELVORY KELVORY_WITH_FAULTS
set -uo pipefail
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
if [ -z "${KELVORY_STATION_NAMESPACE:-}" ]; then
  KELVORY_STATION_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
kelvory=$(realpath "$1")
faulty=$(realpath "$2")
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d /var/tmp/kelvory-station-XXXXXX)
export XDG_STATE_HOME=$work/state
station=""
cleanup() {
  [ -n "$station" ] && kill -KILL "$station" 2>/dev/null
  for m in "$work"/m* "$work/ram"; do umount -l "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../support/checks.sh"
lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
waitlines() {  # waitlines FILE N
  for _ in $(seq 600); do [ "$(lines "$1")" -ge "$2" ] && return 0; sleep 0.1; done
  echo "timed out waiting for $2 lines in $1"; return 1
}
for i in 1 2 3 4; do
  truncate -s 64M "$work/d$i.img" && mkfs.ext4 -q -F "$work/d$i.img" && mkdir "$work/m$i" || exit 1
done
mkdir "$work/ram"
mount -o loop "$work/d4.img" "$work/m4" || { echo "skipped: no loop device"; exit 77; }  # there before: left alone

# The first drive holds its write in pass 100 for 3 s, so that the second
# arrives during its test; the second fails its write in its pass 3 (the
# process's pass 900); the third sleeps in its pass 4 (pass 905) until it is
# unmounted under it.
# (With job control on, the background job keeps SIGINT, as a program started from a shell does.)
set -m
KELVORY_FAULTS="wsleep=100:3000,werr=900:EIO,wsleep=905:6000" \
  "$faulty" --watch --yes --json >"$work/json.out" 2>"$work/json.err" </dev/null &
station=$!
set +m
waitfor "$work/json.err" "^kelvory: waiting for drives"
mount -o loop "$work/d1.img" "$work/m1"
waitfor "$work/json.err" "no answer from the drive for 2 s \(pass 100:"
mount -o loop "$work/d2.img" "$work/m2"
mount -t tmpfs none "$work/ram"
waitlines "$work/json.out" 2
mount -o loop "$work/d3.img" "$work/m3"
waitfor "$work/json.err" "no answer from the drive for 2 s \(pass 4:"
umount -l "$work/m3"
waitlines "$work/json.out" 3
kill -INT "$station"
wait "$station"
status=$?
station=""
check "Ctrl+C ends the station with 1, a drive having failed (got $status)" [ "$status" = 1 ]
check "one line a drive, the three in the order they came; a failure, an unmount" python3 -c '
import json, sys
runs = [json.loads(l) for l in open(sys.argv[1])]
work = sys.argv[2]
assert [r["drive"]["mount_point"] for r in runs] == [work + "/m1", work + "/m2", work + "/m3"], runs
letters = [r["drive"]["letter"] for r in runs]
assert len(set(letters)) == 3, letters
first, second, third = (r["run"] for r in runs)
assert first["verdict"] == "no failures" and first["passes_completed"] == 897, first["failure"]
assert [s["pass"] for s in first["stalls"]] == [100], first["stalls"]
assert second["verdict"] == "failures", second
assert (second["failure"]["pass"], second["failure"]["operation"], second["failure"]["code"]) == (3, "write", "0000045Dh"), second["failure"]
assert third["verdict"] == "failures" and third["failure"]["pass"] == 4, third["failure"]
assert all(r["run"]["report"] for r in runs), runs
assert all(r["drive"]["identity"]["loop_backing_file"].startswith(work + "/d") for r in runs), runs
' "$work/json.out" "$work"
check "nothing tested on the drive that was there before" [ -z "$(ls "$work/m4" | grep -v lost+found)" ]
check "no test file left on the drives still mounted" [ -z "$(ls "$work/m1" "$work/m2" | grep '\.TMP$')" ]
check "the mount it cannot test is said and passed over" grep -qE "^kelvory: drive [D-Z]: came, but cannot be tested: " "$work/json.err"

# Plain lines: one drive, then Ctrl+C while it waits: 0.
set -m
"$kelvory" --watch --yes >"$work/plain.out" 2>"$work/plain.err" </dev/null &
station=$!
set +m
waitfor "$work/plain.err" "^kelvory: waiting for drives"
umount "$work/m1"
mount -o loop "$work/d1.img" "$work/m1"
waitlines "$work/plain.out" 1
kill -INT "$station"
wait "$station"
status=$?
station=""
check "a station whose drives all passed ends with 0 (got $status)" [ "$status" = 0 ]
check "its line: letter, mount, identity, verdict and time, report" grep -qE \
  "^[D-Z]: $work/m1 \| loop device of $work/d1.img \| NO FAILURES in [0-9]+\.[0-9]{3} s \| $XDG_STATE_HOME/kelvory/reports/.+\.log$" \
  "$work/plain.out"
run() { "$@" >"$work/bad.out" 2>"$work/bad.err" </dev/null; echo $?; }
check "--watch takes no --repeat" [ "$(run "$kelvory" --watch --yes --repeat 2)" = 2 ]
check "--watch without --yes and without a terminal cannot ask (exit 2)" [ "$(run "$kelvory" --watch)" = 2 ]
cat "$work/plain.out"

[ "$failures" = 0 ] && echo "passed" || exit 1
