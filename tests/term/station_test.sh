#!/usr/bin/env bash
# kelvory --watch end to end with real loop drives, in a mount namespace of its
# own so that no other test's mounts come its way. Needs root.
#   letters:      more drives over a run than there are letters: every letter
#                 taken at once, the drives that wait tested once letters are
#                 free again, letters given again; a drive there before left
#                 alone; a RAM disk and a read-only drive said and not tested,
#                 which is no failure (Ctrl+C while it waits: 0);
#   pulled:       a drive unmounted during its test: its failure, and its test
#                 file left named on its line (or in its JSON) and on standard error;
#   side by side: a drive whose write hangs holds no other: one mounted meanwhile
#                 is tested and has its line; Ctrl+C then ends the station as it
#                 ends a --test run (130), the hung drive's test file deleted;
#                 the same for fills (--watch --fill), which Ctrl+C stops first.
# Usage: station_test.sh KELVORY KELVORY_WITH_FAULTS
set -uo pipefail
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
if [ -z "${KELVORY_STATION_NAMESPACE:-}" ]; then
  KELVORY_STATION_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
kelvory=$(realpath "$1")
faulty=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d /var/tmp/kelvory-station-XXXXXX)
export XDG_STATE_HOME=$work/state
station=""
cleanup() {
  [ -n "$station" ] && kill -KILL "$station" 2>/dev/null && wait "$station" 2>/dev/null
  for m in "$work"/m*; do umount -l "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/../support/checks.sh"

lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
waitlines() {  # waitlines FILE N: up to five minutes for N lines
  for _ in $(seq 3000); do [ "$(lines "$1")" -ge "$2" ] && return 0; sleep 0.1; done
  echo "timed out waiting for $2 lines in $1"; return 1
}
disk() {  # disk N [OPTION]: an ext4 image dN.img, mounted on mN
  [ -f "$work/d$1.img" ] || { truncate -s 32M "$work/d$1.img" && mkfs.ext4 -q -F "$work/d$1.img"; } || return 1
  mkdir -p "$work/m$1" && mount -o "loop${2:+,$2}" "$work/d$1.img" "$work/m$1"
}
start() {  # [faults=...] start NAME PROGRAM ARGS...: a station in the background, ready
  local name=$1; shift
  set -m  # with job control on, the background job keeps SIGINT, as a program started from a shell does
  env ${faults:+KELVORY_FAULTS=$faults} KELVORY_FAULT_BLOCKED="$work/blocked" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" </dev/null &
  station=$!
  set +m
  waitfor "$work/$name.err" "^kelvory: waiting for drives"
}
stop() {  # stop: Ctrl+C; returns the station's exit status
  kill -INT "$station"
  wait "$station"
  local status=$?
  station=""
  return $status
}
testfiles() { ls "$@" 2>/dev/null | grep '\.TMP$'; }
has_line() { grep -qF "\"mount_point\": \"$work/m$1\"" "$work/$2"; }  # has_line N FILE

letters() {
  disk 0 || { echo "skipped: no loop device"; exit 77; }  # there before: left alone
  local free=$((23 - $("$kelvory" --list | grep -cE '^[D-Z]:')))
  [ "$free" -ge 4 ] || { echo "skipped: fewer than 4 letters free"; exit 77; }
  local first=$((free + 3)) later=$((free + 3 > 20 ? 4 : 24 - free)) chunk=4
  start letters "$kelvory" --watch --yes --json
  # More drives at once than letters are free: the last three wait for one.
  for i in $(seq 1 "$first"); do disk "$i"; done
  waitlines "$work/letters.out" "$free"
  check "it says when every letter is in use" grep -q "^kelvory: every letter from D: to Z: is in use" "$work/letters.err"
  check "no test file is left on the drives tested" [ -z "$(testfiles "$work"/m*)" ]
  for i in $(seq 1 "$first"); do has_line "$i" letters.out && umount "$work/m$i"; done
  waitlines "$work/letters.out" "$first"
  for i in $(seq 1 "$first"); do umount "$work/m$i" 2>/dev/null; done
  # A RAM disk and a read-only drive, then more drives, a few at a time.
  mkdir "$work/mram" && mount -t tmpfs none "$work/mram"
  disk 99 ro
  waitlines "$work/letters.out" $((first + 2))
  umount "$work/mram" "$work/m99"
  local n=100 last
  while [ "$n" -lt $((100 + later)) ]; do
    last=$((n + chunk - 1 < 99 + later ? n + chunk - 1 : 99 + later))
    for i in $(seq "$n" "$last"); do disk "$i"; done
    waitlines "$work/letters.out" $((first + 2 + last - 99))
    for i in $(seq "$n" "$last"); do umount "$work/m$i"; done
    n=$((last + 1))
  done
  stop
  local status=$?
  check "Ctrl+C while it waits ends it; drives not tested are no failure: 0 (got $status)" [ "$status" = 0 ]
  check "each drive has its line: tested, or why not" \
    python3 "$here/station_lines.py" every "$work/letters.out" "$work" "$first" "$later"
  check "the drive there before is not spoken of" not grep -qF "($work/m0," "$work/letters.err"
  check "nothing tested on the drive that was there before" [ -z "$(ls "$work/m0" | grep -v lost+found)" ]
  check "a drive that waited for a letter is tested once it has one" \
    grep -qF "came: testing it ($work/m$first," "$work/letters.err"
  check "each drive's coming and going is said" \
    [ "$(grep -cE "^kelvory: drive [D-Z]: (came: testing it|came, but cannot be tested: .*|went) \(" "$work/letters.err")" \
      = $((2 * (first + later) + 4)) ]
  check "the RAM disk is said and passed over" \
    grep -qE "^kelvory: drive [D-Z]: came, but cannot be tested: not a fixed or removable drive \($work/mram, " "$work/letters.err"
  check "the read-only drive is never asked, never failed" \
    grep -qE "^kelvory: drive [D-Z]: came, but cannot be tested: read-only \($work/m99, " "$work/letters.err"
}

# The drive's write sleeps 4 s in pass 50, and it is unmounted meanwhile.
pulled() {  # pulled plain|json
  local kind=$1
  faults="wsleep=50:4000" start "pulled-$kind" "$faulty" --watch --yes $([ "$kind" = json ] && echo --json)
  disk 200
  waitfor "$work/pulled-$kind.err" "^[D-Z]: no answer from the drive for 2 s \(pass 50:"
  umount -l "$work/m200"
  waitlines "$work/pulled-$kind.out" 1
  stop
  local status=$?
  check "$kind: a drive whose test failed: 1 (got $status)" [ "$status" = 1 ]
  # The sweep's words for it: "J:\139ABCD.TMP (/.../m200/139ABCD.TMP, on /dev/loop5, no longer mounted)".
  local left="[D-Z]:\\\\139[0-9A-F]{4}\.TMP \($work/m200/139[0-9A-F]{4}\.TMP, on /dev/loop[0-9]+, no longer mounted\)"
  check "$kind: its going is said" grep -qE "^kelvory: drive [D-Z]: went during its test \($work/m200, " "$work/pulled-$kind.err"
  check "$kind: the file left is named on standard error" \
    grep -qE "^kelvory: drive [D-Z]: a test file could not be deleted: $left\.$" "$work/pulled-$kind.err"
  if [ "$kind" = plain ]; then
    check "plain: its line: the failure, the going, the file left, the report" grep -qE \
      "^[D-Z]: $work/m200 \| loop device of $work/d200.img \| FAILURES DETECTED in [0-9.]+ s \| went during its test \| test file left: $left \| $XDG_STATE_HOME/kelvory/reports/.+\.log$" \
      "$work/pulled-plain.out"
  else
    check "json: its object names the file left" python3 "$here/station_lines.py" pulled "$work/pulled-json.out" "$work"
  fi
  for _ in $(seq 100); do losetup -j "$work/d200.img" | grep -q . || break; sleep 0.1; done  # let go after its test
  check "$kind: the file is there on the drive indeed" \
    sh -c "debugfs -R 'ls -l /' '$work/d200.img' 2>/dev/null | grep -qE '139[0-9A-F]{4}\.TMP'"
  rm -f "$work/d200.img"
}

# The first drive's write in pass 3 blocks for ever; a second comes meanwhile.
side_by_side() {
  faults="wblock=3" start side "$faulty" --watch --yes --json
  disk 300
  for _ in $(seq 600); do [ -e "$work/blocked" ] && break; sleep 0.1; done
  check "the first drive's write hangs" [ -e "$work/blocked" ]
  disk 301
  waitlines "$work/side.out" 1
  check "the second drive is tested while the first hangs" python3 "$here/station_lines.py" beside "$work/side.out" "$work"
  check "the hung drive's test file is there while it hangs" [ -n "$(testfiles "$work/m300")" ]
  stop
  local status=$?
  check "Ctrl+C during a hung test ends the station as it ends --test: 130 (got $status)" [ "$status" = 130 ]
  check "the hung drive's test file is deleted" [ -z "$(testfiles "$work/m300")" ]
  local hung ok
  hung=$(sed -nE "s|^kelvory: drive ([D-Z]): came: testing it \($work/m300, .*|\1|p" "$work/side.err")
  ok=$(sed -nE "s|^kelvory: drive ([D-Z]): came: testing it \($work/m301, .*|\1|p" "$work/side.err")
  check "the lines of tests side by side say whose they are" \
    grep -qx "$ok: TEST IN PROCESS ON DRIVE $ok: - PLEASE WAIT..." "$work/side.err"
  check "each drive's percentages are its own" sh -c "grep -qx '$ok: Percent complete:  100%' '$work/side.err' &&
    grep -qx '$hung: Percent complete:  0%' '$work/side.err' && ! grep -q '^$hung: Percent complete:  [1-9]' '$work/side.err'"
  umount "$work/m300" "$work/m301"
}

# Fills side by side: the first drive's first write blocks for ever; a second
# drive comes meanwhile and is filled to its end. Ctrl+C stops the fills in
# order; the hung one cannot stop, so a second Ctrl+C ends the station (130),
# its files deleted.
fills_side_by_side() {
  faults="wblock=0" start fills "$faulty" --watch --fill --yes --json
  rm -f "$work/blocked"
  disk 400
  for _ in $(seq 600); do [ -e "$work/blocked" ] && break; sleep 0.1; done
  check "fills: the first drive's write hangs" [ -e "$work/blocked" ]
  disk 401
  waitlines "$work/fills.out" 1
  check "fills: the second drive is filled to its end while the first hangs" python3 -c '
import json, sys
line = json.loads(open(sys.argv[1]).readline())
run = line["run"]
assert line["drive"]["mount_point"].endswith("/m401"), line["drive"]
assert run["test"] == "fill" and run["verdict"] == "no failures" and run["verified_bytes"] == run["bytes_written"] > 0, run
' "$work/fills.out"
  check "fills: nothing is left on the drive filled" [ -z "$(testfiles "$work/m401")" ]
  kill -INT "$station"
  waitfor "$work/fills.err" "^kelvory: stopping the fill"
  stop
  local status=$?
  check "fills: a second Ctrl+C while a hung fill stops ends the station (130, got $status)" [ "$status" = 130 ]
  check "fills: the hung drive's files are deleted" [ -z "$(testfiles "$work/m400")" ]
  umount "$work/m400" "$work/m401"
}

letters
pulled plain
pulled json
side_by_side
fills_side_by_side
status_of() { "$@" >"$work/bad.out" 2>"$work/bad.err" </dev/null; echo $?; }
check "--watch takes no --repeat" [ "$(status_of "$kelvory" --watch --yes --repeat 2)" = 2 ]
check "--watch without --yes and without a terminal cannot ask (exit 2)" [ "$(status_of "$kelvory" --watch)" = 2 ]

[ "$failures" = 0 ] && echo "passed" || exit 1
