#!/usr/bin/env bash
# kelvory from a terminal, end to end through the real binary: options, --list,
# the confirmation, whole tests with their stdout line for line, their JSON and
# exit statuses; failures and a Ctrl+C during a hung write through a test build
# whose file calls take injected faults. Tests that write to a drive need root
# (a loop-mounted ext4, and the mount of /var/tmp); the rest run as anyone.
# Usage: terminal_test.sh KELVORY KELVORY_WITH_FAULTS
set -uo pipefail
kelvory=$(realpath "$1")
faulty=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM  # no display at all
work=$(mktemp -d /var/tmp/kelvory-term-XXXXXX)
export XDG_STATE_HOME=$work/state  # the reports of these runs
loop=""
cleanup() {
  [ -n "$loop" ] && { umount "$work/mnt" 2>/dev/null; losetup -d "$loop" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/../support/checks.sh"

# Options, with no display: nothing loads a platform plugin.
run version "$kelvory" --version
check "--version prints the version and exits 0" [ "$(rc version)" = 0 ]
check "--version's text" grep -qx 'kelvory [0-9.]*' "$work/version.out"
run help "$kelvory" --help
check "--help exits 0 with the usage" [ "$(rc help)" = 0 ]
check "--help names --test" has help.out "--test DRIVE"
run bogus "$kelvory" --bogus
check "an unknown option exits 2" [ "$(rc bogus)" = 2 ]
check "an unknown option says so in one line, then the usage" has bogus.err "kelvory: unknown option: --bogus"
run list "$kelvory" --list
check "--list exits 0" [ "$(rc list)" = 0 ]
check "--list shows C: as /" grep -qE '^C: +/ ' "$work/list.out"
run noyes "$kelvory" --test C:
check "without a terminal and --yes nothing starts (exit 2)" [ "$(rc noyes)" = 2 ]
check "without a terminal it says to pass --yes" has noyes.err "pass --yes"
run nodrive "$kelvory" --test /no/such/path --yes
check "a path on no drive exits 2" [ "$(rc nodrive)" = 2 ]

if [ "$(id -u)" != 0 ]; then
  echo "skipped: tests that write to a drive need root"
  [ "$failures" = 0 ] && exit 0 || exit 1
fi

# A whole passing test, through the mount point of a loop-mounted ext4.
truncate -s 64M "$work/disk.img"
loop=$(losetup --find --show "$work/disk.img") && mkfs.ext4 -q -F "$loop" && mkdir "$work/mnt" && mount "$loop" "$work/mnt" \
  || { echo "skipped: no loop device"; loop=""; exit 77; }
run pass "$kelvory" --test "$work/mnt" --yes
check "a passing test exits 0" [ "$(rc pass)" = 0 ]
check "stdout is the whole log" [ "$(wc -l <"$work/pass.out")" = 4489 ]
check "the log starts as the results list's" [ "$(head -1 "$work/pass.out")" = "*** STARTING TEST ***" ]
check "the log ends in the verdict" [ "$(tail -1 "$work/pass.out")" = "*** TEST COMPLETE - NO FAILURES DETECTED ***" ]
check "stderr has the headline" grep -qE '^TEST IN PROCESS ON DRIVE [D-Z]: - PLEASE WAIT\.\.\.$' "$work/pass.err"
every_percentage() {  # the status lines, each in its place: 0 % to 100 %, each once, in order
  diff <(tr '\r' '\n' <"$work/pass.err" | grep '^Percent complete:  ') \
       <(seq 0 100 | sed 's/.*/Percent complete:  &%/') >/dev/null
}
check "stderr has every percentage the test reached, 100 % included" every_percentage
check "stderr has the run's summary" grep -qE '^run 1: NO FAILURES in [0-9.]+ s$' "$work/pass.err"
check "no file is left" [ -z "$(ls "$work/mnt" | grep -v lost+found)" ]
report=$(sed -n 's/^report: //p' "$work/pass.err")
check "stderr says where the report is, in the reports folder" [ "$(dirname "$report")" = "$XDG_STATE_HOME/kelvory/reports" ]
check "the report names the drive's loop file" grep -qE "^Loop file: +$work/disk.img$" "$report"
check "the report's results are stdout's lines" \
  diff <(sed -n '/^Results (as the results list shows them):$/,/^$/p' "$report" | sed '1d;$d') "$work/pass.out"
check "the report's summary" grep -qE '^Written: +264,536,064 bytes in 897 writes, [0-9.]+ MB/s$' "$report"

# The same as JSON, twice.
run json "$kelvory" --test "$work/mnt" --yes --json --repeat 2
check "the JSON run exits 0" [ "$(rc json)" = 0 ]
check "the JSON parses and says two clean runs" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["exit_status"] == 0 and d["drive"]["filesystem"] == "ext4", d
assert d["drive"]["identity"]["bus"] == "loop" and d["drive"]["identity"]["loop_backing_file"].endswith("disk.img"), d
assert [r["verdict"] for r in d["runs"]] == ["no failures"] * 2, d["runs"]
assert all(r["passes_completed"] == 897 and r["bytes_read"] == 264536064 and r["failure"] is None for r in d["runs"])
' "$work/json.out"
check "two summaries, of 2" grep -qE '^run 2 of 2: NO FAILURES' "$work/json.err"
check "each run has a report of its own, in the JSON" python3 -c '
import json, os, sys
reports = [r["report"] for r in json.load(open(sys.argv[1]))["runs"]]
assert len(set(reports)) == 2 and all(os.path.isfile(r) for r in reports), reports
' "$work/json.out"

# Both runs in the one report named with --report.
run named "$kelvory" --test "$work/mnt" --yes --repeat 2 --report "$work/named.log"
check "a named report takes every run" [ "$(grep -c '^Verdict: *no failures detected$' "$work/named.log")" = 2 ]
check "a named report is not said again" not has named.err "report: "
check "each run's chart beside it" test -s "$work/named.log.svg" -a -s "$work/named.log.run-2.svg"
run badreport "$kelvory" --test "$work/mnt" --yes --report "$work/no/such/dir/r.log"
check "a report that cannot be made stops the test before it starts (exit 2)" [ "$(rc badreport)" = 2 ]
check "and says why" has badreport.err "kelvory: cannot write the report to $work/no/such/dir/r.log (error 00000003h)."

# In /var/tmp: the mount that holds it.
run vartmp "$kelvory" --test /var/tmp --yes
check "a test on /var/tmp's mount exits 0" [ "$(rc vartmp)" = 0 ]

# A drive that corrupts data: exit 1, the failure printed when it happens, and in the JSON.
KELVORY_FAULTS="corrupt=3@100" run corrupt "$faulty" --test "$work/mnt" --yes --json --until-failure
check "a failure exits 1" [ "$(rc corrupt)" = 1 ]
check "the failure is printed" has corrupt.err "File read MISCOMPARES with file written at offset 00000064h"
check "the JSON names pass, operation and offset" python3 -c '
import json, sys
run = json.load(open(sys.argv[1]))["runs"][0]
assert run["verdict"] == "failures" and run["failure"]["pass"] == 3, run
assert run["failure"]["operation"] == "verify" and run["failure"]["offset"] == 100, run
assert len(run["write_ms"]) == 4 and len(run["read_ms"]) == 4, (run["write_ms"], run["read_ms"])
' "$work/corrupt.out"

# What a run moved is one count, the JSON's and its report's alike: a read whose
# data then miscompared was read, and a failed transfer moved nothing of its
# pass, though its time is in write_ms or read_ms.
moved() {  # moved NAME BYTES_WRITTEN BYTES_READ: the run's JSON against its report's summary
  python3 - "$work/$1.out" "$2" "$3" <<'PY'
import json, re, sys
run = json.load(open(sys.argv[1]))["runs"][0]
text = open(run["report"]).read()
summary = text[text.index("\nSummary:\n"):]
failed = run["failure"]["operation"]
for label, what, key, times, expected in (("Written", "write", "bytes_written", "write_ms", int(sys.argv[2])),
                                           ("Read", "read", "bytes_read", "read_ms", int(sys.argv[3]))):
    m = re.search(r"^%s: +([0-9,]+) bytes in ([0-9,]+) %ss?\b" % (label, what), summary, re.M)
    moved, count = (int(g.replace(",", "")) for g in m.groups())
    assert run[key] == moved == expected, (key, run[key], moved, expected)
    assert len(run[times]) == count + (failed == what), (times, len(run[times]), count, failed)
PY
}
said_once_after_headline() {  # said_once_after_headline NAME TEXT: on stderr
  [ "$(grep -cF -- "$2" "$work/$1.err")" = 1 ] &&
    [ "$(grep -nE '^TEST IN PROCESS ON DRIVE' "$work/$1.err" | cut -d: -f1)" -lt "$(grep -nF -- "$2" "$work/$1.err" | cut -d: -f1)" ]
}
check "a miscompared read was read, in the JSON and the report alike" moved corrupt 265216 265216
KELVORY_FAULTS="werr=0:EIO" run wfail "$faulty" --test "$work/mnt" --yes --json
check "a failed first write wrote nothing, in both; its time is in write_ms" moved wfail 0 0
check "and its failure is said once, after the headline" said_once_after_headline wfail "Write failed with 0000045Dh"
KELVORY_FAULTS="rerr=2:EIO" run rfail "$faulty" --test "$work/mnt" --yes --json
check "a failed read read nothing of its pass, in both; its time is in read_ms" moved rfail 198144 131584

# A test that cannot start: why, once on stderr after the headline, and the
# log on stdout. Root is not told to run Kelvory as root.
KELVORY_FAULTS="tempname=EACCES" run refused "$faulty" --test "$work/mnt" --yes
check "a test that cannot start exits 2" [ "$(rc refused)" = 2 ]
check "why is said once, after the headline" said_once_after_headline refused "Could not create a test file in $work/mnt (drive "
check "stdout is the log: the headline and why" [ "$(wc -l <"$work/refused.out")" = 2 ]
check "root is not told to run Kelvory as root" not has refused.err "as root"

# A drive that stops answering for 6 s in pass 5's write, then goes on: said on
# stderr while it lasts, kept in the JSON, and the run still passes.
KELVORY_FAULTS="wsleep=5:6000" run stall "$faulty" --test "$work/mnt" --yes --json
check "a run with a stall that ends passes" [ "$(rc stall)" = 0 ]
check "the stall is said at 2 s" has stall.err "no answer from the drive for 2 s (pass 5: writing 68,096 bytes)"
check "the JSON keeps the stall" python3 -c '
import json, sys
stalls = json.load(open(sys.argv[1]))["runs"][0]["stalls"]
assert len(stalls) == 1, stalls
s = stalls[0]
assert (s["pass"], s["operation"], s["bytes"]) == (5, "write", 68096) and s["seconds"] >= 2, s
' "$work/stall.out"
check "the JSON has the times of every pass, the held write among them" python3 -c '
import json, sys
run = json.load(open(sys.argv[1]))["runs"][0]
w, r = run["write_ms"], run["read_ms"]
assert len(w) == 897 and len(r) == 897, (len(w), len(r))
assert w[5] >= 6000 and max(w[:5] + w[6:]) < 6000 and all(t >= 0 for t in w + r), w[:8]
' "$work/stall.out"

# One stall watch a test: the JSON's stalls, the report's rows and summary, and
# the notices on stderr are one list, even of silences so near 2 s that two
# watches looking apart would not agree on them.
KELVORY_FAULTS="wsleep=3:3000,wsleep=5:2050,wsleep=7:2050,wsleep=9:2050" run onewatch "$faulty" --test "$work/mnt" --yes --json
check "the JSON's stalls are the report's and the notices'" python3 -c '
import json, re, sys
stalls = json.load(open(sys.argv[1]))["runs"][0]["stalls"]
text = open(sys.argv[2]).read()
notices = [l for l in open(sys.argv[3]) if "no answer from the drive for " in l]
summary = re.search(r"^Stalls: +(none|(\d+), the longest ([0-9.]+) s)$", text, re.M)
count = 0 if summary.group(1) == "none" else int(summary.group(2))
assert 1 <= count == len(stalls) == len(notices), (count, stalls, notices)
assert abs(float(summary.group(3)) - max(s["seconds"] for s in stalls)) <= 0.0505, (summary.group(0), stalls)
began = re.findall(r"stall began: pass (\d+): writing ([0-9,]+) bytes; still waiting$", text, re.M)
ended = re.findall(r"stall ended: pass (\d+): writing ([0-9,]+) bytes; began at ([0-9.]+) s, lasted ([0-9.]+) s$", text, re.M)
assert len(began) == len(ended) == len(stalls), (began, ended, stalls)
for s, b, (p, n, start, lasted) in zip(stalls, began, ended):
    assert s["operation"] == "write" and (s["pass"], s["bytes"]) == (int(p), int(n.replace(",", ""))) and b == (p, n), (s, b, p, n)
    assert "%.3f" % s["start_seconds"] == start and abs(float(lasted) - s["seconds"]) <= 0.0505, (s, start, lasted)
' "$work/onewatch.out" "$(sed -n 's/^report: //p' "$work/onewatch.err")" "$work/onewatch.err"

# The report of a drive that stops answering for 3 s in pass 4, then fails pass
# 6's write, while the kernel logs a line about the drive and one about another.
dev=$(basename "$loop")
KELVORY_FAULTS="wsleep=4:3000,werr=6:EIO" "$faulty" --test "$work/mnt" --yes >"$work/hangfail.out" 2>"$work/hangfail.err" </dev/null &
pid=$!
for _ in $(seq 600); do has hangfail.err "no answer from the drive" && break; sleep 0.1; done
echo "kelvory-test: I/O error, dev $dev, sector 2048 op 0x1:(WRITE)" >/dev/kmsg
echo "kelvory-test: I/O error, dev ${dev}9, sector 2048 op 0x1:(WRITE)" >/dev/kmsg
wait "$pid"
echo $? >"$work/hangfail.rc"
report=$(sed -n 's/^report: //p' "$work/hangfail.err")
check "a failure after a stall exits 1" [ "$(rc hangfail)" = 1 ]
check "the report has the stall as it began" grep -qE '^ +[0-9.]+ s  stall began: pass 4: writing 67,584 bytes; still waiting$' "$report"
check "and as it ended" grep -qE '^ +[0-9.]+ s  stall ended: pass 4: writing 67,584 bytes; began at [0-9.]+ s, lasted [0-9.]+ s$' "$report"
check "the kernel's line about the drive" grep -qE "^ +[0-9.]+ s  kernel: kelvory-test: I/O error, dev $dev, sector 2048" "$report"
check "and not the one about another drive" not grep -q "dev ${dev}9," "$report"
check "the kernel's line, logged during the stall, is timed within it: one zero for both" python3 -c '
import re, sys
text = open(sys.argv[1]).read()
began, lasted = map(float, re.search(r"stall ended: .*; began at ([0-9.]+) s, lasted ([0-9.]+) s", text).groups())
kernel = float(re.search(r"^ +([0-9.]+) s  kernel: kelvory-test: I/O error", text, re.M).group(1))
assert began <= kernel <= began + lasted, (began, lasted, kernel)
' "$report"
check "the report has the failure and the verdict" grep -q '^Write failed with 0000045Dh$' "$report"
check "the summary's verdict" grep -qE '^Verdict: +FAILURES DETECTED$' "$report"
check "the summary's stalls" grep -qE '^Stalls: +1, the longest [0-9.]+ s$' "$report"
check "its chart: every pass, the stall, the kernel's line and the failure, rendered" \
  python3 "$here/../report/chart_check.py" "${report%.log}.svg" --writes 7 --reads 6 --stall-pass 4 \
  --kernel "kelvory-test: I/O error, dev $dev, sector 2048" --failure-pass 6 --png "$work/chart.png"
cp "$report" "${KELVORY_KEEP_REPORT:-/dev/null}" 2>/dev/null

# SIGTERM during a hung write: the report keeps its header and the stall, written as it began.
KELVORY_FAULTS="wblock=2" "$faulty" --test "$work/mnt" --yes >"$work/term.out" 2>"$work/term.err" </dev/null &
pid=$!
for _ in $(seq 600); do grep -q "^report: " "$work/term.err" && break; sleep 0.1; done
report=$(sed -n 's/^report: //p' "$work/term.err")
for _ in $(seq 600); do grep -q "stall began" "$report" 2>/dev/null && break; sleep 0.1; done
kill -TERM "$pid"
wait "$pid"
status=$?
check "SIGTERM during a hung write exits 143 (got $status)" [ "$status" = 143 ]
check "its report has the header" grep -qE "^Drive: +[D-Z]: $work/mnt$" "$report"
check "and the stall, still waiting" grep -q "stall began: pass 2: writing 66,560 bytes; still waiting" "$report"
check "SIGTERM leaves no test file" [ -z "$(ls "$work/mnt" | grep -v lost+found)" ]

# Ctrl+C during a hung write: 130, and the test file is gone. (With job control
# on, the background job keeps SIGINT, as a program started from a shell does.)
set -m
KELVORY_FAULTS="wblock=2" KELVORY_FAULT_BLOCKED="$work/blocked" \
  "$faulty" --test "$work/mnt" --yes >"$work/hang.out" 2>"$work/hang.err" </dev/null &
pid=$!
set +m
for _ in $(seq 600); do [ -e "$work/blocked" ] && break; sleep 0.1; done
check "the write hung before Ctrl+C was sent" [ -e "$work/blocked" ]
kill -INT "$pid"
wait "$pid"
status=$?
check "Ctrl+C during a hung write exits 130 (got $status)" [ "$status" = 130 ]
check "Ctrl+C leaves no test file" [ -z "$(ls "$work/mnt" | grep -v lost+found)" ]

[ "$failures" = 0 ] && echo "passed" || exit 1
