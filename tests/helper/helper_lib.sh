# What the helper's two tests share: the checks, and NTFS and exFAT drives
# through ntfs-3g and exfat-fuse as the desktop mounts them for a user (nobody),
# tested to an honest pass.

. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# As udisks2 mounts them: uid= and gid= the user's and nothing more, so every
# file shows as nobody's with mode 0777 whatever chmod says; the disk stays
# root's (root:disk 0660).
# mount_ntfs_for_nobody DEVICE DIRECTORY
mount_ntfs_for_nobody() {
  mkntfs -Q -F "$1" >/dev/null 2>&1 && mkdir -p "$2" && ntfs-3g -o uid=65534,gid=65534 "$1" "$2"
}
# mount_exfat_for_nobody DEVICE DIRECTORY
mount_exfat_for_nobody() {
  mkfs.exfat "$1" >/dev/null 2>&1 && mkdir -p "$2" && mount.exfat-fuse -o uid=65534,gid=65534 "$1" "$2"
}

sectors_read() { awk '{print $3}' "/sys/block/$(basename "$1")/stat"; }

# check_honest_pass WHAT DEVICE DRIVE NAME COMMAND...: COMMAND (a whole test of
# DRIVE, its output in $work/NAME.out and .err) ends in NO FAILURES with nothing
# left, and DEVICE's read counter grew by the whole read-back: 897 passes of 128
# to 1,024 sectors, 264,536,064 bytes.
check_honest_pass() {
  local what=$1 device=$2 drive=$3 name=$4; shift 4
  local before status read_back
  before=$(sectors_read "$device")
  "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
  status=$?
  read_back=$(( ($(sectors_read "$device") - before) * 512 ))
  check "$what passes (got $status: $(tail -2 "$work/$name.err"))" [ "$status" = 0 ]
  check "$what: its log ends in the verdict" \
    [ "$(tail -1 "$work/$name.out")" = "*** TEST COMPLETE - NO FAILURES DETECTED ***" ]
  check "$what: the read-back came from the drive ($read_back of 264,536,064 bytes)" [ "$read_back" -ge 264536064 ]
  check "$what: nothing left" [ -z "$(ls "$drive" | grep '^139')" ]
}
