# What the shell tests share: a check that counts what failed instead of
# stopping, waits on what a program in the background writes, and a run whose
# output and status are kept in the script's $work.
# Source it; end the script with `[ "$failures" = 0 ] && echo "passed" || exit 1`.

failures=0
check() {  # check WHAT CONDITION...
  local what=$1; shift
  if ! "$@"; then echo "FAILED: $what"; failures=$((failures + 1)); fi
}
not() { ! "$@"; }
waitfor() {  # waitfor FILE PATTERN: up to a minute for an extended regex to appear
  for _ in $(seq 600); do grep -qE "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "timed out waiting for /$2/ in $1"; return 1
}
run() {  # run NAME COMMAND...: stdout, stderr and status into $work/NAME.{out,err,rc}
  local name=$1; shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
  echo $? >"$work/$name.rc"
}
rc() { cat "$work/$1.rc"; }
has() { grep -qF -- "$2" "$work/$1"; }
