#!/usr/bin/env bash
# kelvory's warnings on a real terminal, with real loop drives, in a mount
# namespace of its own: the station's questions and Ctrl+C at one, and Ctrl+C
# at a question of --test (station_questions.py says what each checks). Needs root.
# Usage: station_questions_test.sh KELVORY
set -uo pipefail
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
if [ -z "${KELVORY_STATION_NAMESPACE:-}" ]; then
  KELVORY_STATION_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
kelvory=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d /var/tmp/kelvory-questions-XXXXXX)
export XDG_STATE_HOME=$work/state
cleanup() {
  for m in "$work"/m*; do umount -l "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/../support/checks.sh"

for i in 1 2 3 4 5 6; do
  truncate -s 32M "$work/d$i.img" && mkfs.ext4 -q -F "$work/d$i.img" || exit 1
done
mkdir "$work/probe" && mount -o loop "$work/d6.img" "$work/probe" || { echo "skipped: no loop device"; exit 77; }
umount "$work/probe"

check "the station's questions" python3 "$here/station_questions.py" "$kelvory" "$work" station
check "Ctrl+C at a question of --test" python3 "$here/station_questions.py" "$kelvory" "$work" test

[ "$failures" = 0 ] && echo "passed" || exit 1
