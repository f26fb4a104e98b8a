# What the shell tests share: a check that counts what failed instead of
# stopping, and waits on what a program in the background writes.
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
