#!/usr/bin/env bash
# The sweep on Debian 12's own kernel (6.1, which has no cachestat(2)), run as
# an ordinary process by user-mode Linux: the host's / read-only as its root, a
# sparse image as its disk. For each filesystem the guest runs the sweep on the
# disk and reports the verdict with the disk's own read counter; this script
# judges it. Device-mapper stacks over both of the guest's disks (linear, a
# mirror, dm-crypt over linear) must be named by each disk. Then the file-call
# suite runs on the guest's ext4.
# Usage: guest_kernel_test.sh ENGINE_TESTS KERNEL32_TESTS [REPORT_TESTS]; the
# report's tests are ENGINE_TESTS' neighbour unless named. Exit 77 (skipped)
# without user-mode Linux.
set -euo pipefail
engine_tests=$(realpath "$1")
kernel32_tests=$(realpath "$2")
report_tests=$(realpath "${3:-$(dirname "$engine_tests")/report_tests}")
kernel=/usr/bin/linux.uml
modules=/usr/lib/uml/modules
[ -x "$kernel" ] && [ -d "$modules" ] || { echo "skipped: user-mode-linux is not installed"; exit 77; }
for tool in mkfs.ext4 mkfs.vfat mkfs.f2fs insmod; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /var/tmp/kelvory-guest-XXXXXX)
trap '[ -n "${KELVORY_KEEP_GUEST:-}" ] || rm -rf "$work"' EXIT
truncate -s 400M "$work/disk.img"
truncate -s 64M "$work/kept.img"
module_dir=$(ls -d "$modules"/*/ | head -1)

cat >"$work/init" <<EOF
#!/bin/sh
# Runs as the guest's init: each case makes a filesystem on the disk, mounts it
# and reports what the sweep said and what the disk read meanwhile.
# The guest writes under /run only and mounts its disk over /media: the binaries
# under test may live anywhere else on the host, /tmp included, and must stay in
# sight; /run itself gets no drive letter.
mount -t proc proc /proc; mount -t sysfs sysfs /sys; mount -t tmpfs -o mode=0700 tmpfs /run
export PATH=/usr/sbin:/usr/bin:/sbin:/bin QT_QPA_PLATFORM=offscreen HOME=/run TMPDIR=/run XDG_RUNTIME_DIR=/run \
  KELVORY_TEST_DIR=/run
for m in fs/fat/fat fs/fat/vfat fs/nls/nls_cp437 fs/nls/nls_iso8859-1 crypto/crc32_generic fs/f2fs/f2fs drivers/md/dm-mod \
    drivers/md/dm-log drivers/md/dm-region-hash drivers/md/dm-mirror \
    crypto/cbc security/keys/encrypted-keys/encrypted-keys crypto/ecb crypto/xts drivers/md/dm-crypt; do
  insmod ${module_dir}kernel/\$m.ko
done

bytes_read() { set -- \$(cat /sys/block/ubda/stat); echo \$((\$3 * 512)); }
run_case() {  # run_case NAME MKFS MOUNT_OPTIONS [TESTS [DEVICE]]
  device=\${5:-/dev/ubda}
  \$2 \$device >/dev/null 2>&1 || { echo "KELVORY-CASE \$1 mkfs failed"; return; }
  mount \$3 \$device /media || { echo "KELVORY-CASE \$1 mount failed"; return; }
  before=\$(bytes_read)
  KELVORY_GUEST_MOUNT=/media $engine_tests --gtest_filter=\${4:-GuestKernel.Sweep*} >/run/\$1.log 2>&1
  grep '^KELVORY-' /run/\$1.log | sed "s/^/\$1 /"
  grep -A3 'Failure\|Skipped\|what()' /run/\$1.log | sed "s/^/\$1 KELVORY-LOG /"
  echo "\$1 KELVORY-READ: \$((\$(bytes_read) - before))"
  umount /media
}
dm_device() { echo /dev/dm-\$(dmsetup info -c --noheadings -o minor \$1 | tr -d ' '); }
names_case() {  # names_case NAME DM_NAME: ext4 on that map at /media, and the names of its drive
  device=\$(dm_device \$2)
  mkfs.ext4 -q -F \$device >/dev/null 2>&1 || { echo "KELVORY-CASE \$1 mkfs failed"; return; }
  mount \$device /media || { echo "KELVORY-CASE \$1 mount failed"; return; }
  KELVORY_GUEST_MOUNT=/media $report_tests --gtest_filter='GuestKernel.*' >/run/\$1.log 2>&1
  grep '^KELVORY-' /run/\$1.log | sed "s/^/\$1 /"
  grep -A3 'Failure\|Skipped\|what()' /run/\$1.log | sed "s/^/\$1 KELVORY-LOG /"
  umount /media
}
echo "KELVORY-KERNEL \$(uname -r)"
run_case ext4-journal "mkfs.ext4 -q -F" "-o data=journal"
run_case vfat "mkfs.vfat" ""
run_case f2fs "mkfs.f2fs -f" ""
# A stick that announces 256 MiB and keeps 64: four turns of device-mapper's
# linear map over the second disk's first 64 MiB, FAT32 on it as it comes.
turn=131072
dmsetup --noudevsync create counterfeit --table "0 \$turn linear /dev/ubdb 0
\$turn \$turn linear /dev/ubdb 0
\$((2 * turn)) \$turn linear /dev/ubdb 0
\$((3 * turn)) \$turn linear /dev/ubdb 0" >/dev/null 2>&1 || echo "KELVORY-CASE fat32-wraps dmsetup failed"
run_case fat32-wraps "mkfs.vfat -F 32" "" "GuestKernel.Fill*" /dev/dm-0
dmsetup --noudevsync remove counterfeit >/dev/null 2>&1
run_case fat32-fill "mkfs.vfat -F 32" "" "GuestKernel.Fill*"
# Drives made of both disks: a linear map over the whole of each, a mirror of
# the second and as much of the first, and plain dm-crypt over the linear map.
a=\$(cat /sys/block/ubda/size) b=\$(cat /sys/block/ubdb/size)
dmsetup --noudevsync create both --table "0 \$a linear /dev/ubda 0
\$a \$b linear /dev/ubdb 0" >/run/dmsetup.log 2>&1 || echo "KELVORY-CASE linear dmsetup failed: \$(cat /run/dmsetup.log)"
names_case linear both
key=\$(printf '%064x' 0)  # a test's key: what is under the layer does not matter here
dmsetup --noudevsync create sealed --table "0 \$((a + b)) crypt aes-xts-plain64 \$key 0 \$(dm_device both) 0" \
  >/run/dmsetup.log 2>&1 || echo "KELVORY-CASE crypt-over-linear dmsetup failed: \$(cat /run/dmsetup.log)"
names_case crypt-over-linear sealed
dmsetup --noudevsync remove sealed >/dev/null 2>&1
dmsetup --noudevsync remove both >/dev/null 2>&1
dmsetup --noudevsync create mirrored --table "0 \$b mirror core 2 1024 nosync 2 /dev/ubda 0 /dev/ubdb 0" \
  >/run/dmsetup.log 2>&1 || echo "KELVORY-CASE mirror dmsetup failed: \$(cat /run/dmsetup.log)"
names_case mirror mirrored
dmsetup --noudevsync remove mirrored >/dev/null 2>&1
mkfs.ext4 -q -F /dev/ubda && mount /dev/ubda /media
KELVORY_TEST_DIR=/media $kernel32_tests --gtest_filter='FileCalls.*' --gtest_brief=1 >/run/filecalls.log 2>&1
echo "KELVORY-FILECALLS rc=\$? \$(grep -o 'PASSED  \] [0-9]* tests' /run/filecalls.log)"
grep -A8 '^\[ RUN\|Failure' /run/filecalls.log | grep -B2 -A6 Failure | sed 's/^/KELVORY-FILECALLS-LOG /'
umount /media
echo o >/proc/sysrq-trigger
sleep 60  # init must not end before the power-off does
EOF
chmod +x "$work/init"

timeout 1200 "$kernel" mem=1G quiet root=/dev/root rootfstype=hostfs rootflags=/ ro \
  "ubd0=$work/disk.img" "ubd1=$work/kept.img" "init=$work/init" con=null con0=fd:0,fd:1 </dev/null >"$work/console" 2>&1 || true
report=$(tr -d '\r' <"$work/console" | grep 'KELVORY-' || true)
echo "$report"

failures=0
expect() {  # expect WHAT PATTERN
  if ! grep -qF -- "$2" <<<"$report"; then
    echo "FAILED: $1: no line with: $2"
    failures=$((failures + 1))
  fi
}
read_at_least() {  # read_at_least CASE BYTES
  local got
  got=$(grep "^$1 KELVORY-READ: " <<<"$report" | awk '{print $3}')
  if [ -z "$got" ] || [ "$got" -lt "$2" ]; then
    echo "FAILED: $1: the disk read ${got:-nothing}, not the whole read-back ($2 bytes)"
    failures=$((failures + 1))
  fi
}

expect "the guest kernel" "KELVORY-KERNEL 6.1"
# ext4 with data=journal buffers every transfer: refused before the first one.
expect "ext4 data=journal" "ext4-journal KELVORY-ALERT: Could not create a test file in /media"
expect "ext4 data=journal" "(ext4, mounted with data=journal)"
expect "ext4 data=journal" "ext4-journal KELVORY-LINES: 2"
# vfat's direct reads go to the disk: the whole read-back came from it.
expect "vfat" "vfat KELVORY-LAST: *** TEST COMPLETE - NO FAILURES DETECTED ***"
read_at_least vfat 264536064
# f2fs takes no 66,048-byte direct write: refused as Windows refuses it.
expect "f2fs" "f2fs KELVORY-ALERT: Write failed with 00000057h"
# FAT32 filled on an honest disk passes, every byte read back from the disk;
# on the stick that wraps, the overwritten ranges are found and it kept 64 MiB
# (within 2 %), in 1 GiB files at most, none left behind.
expect "FAT32 filled" "fat32-fill KELVORY-FILL-LAST: *** TEST COMPLETE - NO FAILURES DETECTED ***"
fat32_written=$(grep "^fat32-fill KELVORY-FILL-WRITTEN: " <<<"$report" | awk '{print $3}')
read_at_least fat32-fill "${fat32_written:-1}"
expect "FAT32 that wraps" "fat32-wraps KELVORY-FILL-LAST: *** TEST COMPLETE - !!!FAILURES!!! DETECTED ***"
expect "FAT32 that wraps" "fat32-wraps KELVORY-FILL-KIND: overwritten"
expect "FAT32 that wraps: no file left" "fat32-wraps KELVORY-FILL-LEFT: 0"
kept=$(grep "^fat32-wraps KELVORY-FILL-USABLE: " <<<"$report" | awk '{print $3}')
if [ -z "$kept" ] || [ "$kept" -lt $((67108864 * 98 / 100)) ] || [ "$kept" -gt $((67108864 * 102 / 100)) ]; then
  echo "FAILED: FAT32 that wraps: it kept ${kept:-nothing}, not 64 MiB within 2 %"
  failures=$((failures + 1))
fi
# A drive made of both disks is each of them: the first's fields, both disks
# beneath, and the kernel's lines of either, or of its layers, taken as the drive's.
for case in linear crypt-over-linear mirror; do
  expect "$case" "$case KELVORY-DISK: ubda"
  expect "$case" "$case KELVORY-DISKS: ubda, ubdb"
  expect "$case" "$case KELVORY-NAMED-LAYER: dm-"
  if ! grep -qE "^$case KELVORY-NAMES: dm-[0-9]+(, dm-[0-9]+)?, ubda, ubdb\$" <<<"$report"; then
    echo "FAILED: $case: the names are not its layers, then ubda and ubdb"
    failures=$((failures + 1))
  fi
  expect "$case" "$case KELVORY-NAMED: I/O error, dev ubda, sector 0"
  expect "$case" "$case KELVORY-NAMED: I/O error, dev ubdb, sector 0"
done
# The file calls, their page-cache check among them, on a kernel without cachestat(2).
expect "file calls on 6.1" "KELVORY-FILECALLS rc=0 PASSED  ] "

if [ "$failures" -ne 0 ]; then
  echo "--- the guest's console, last lines:"
  tail -40 "$work/console"
  exit 1
fi
echo "passed: the sweep on Linux $(grep -o 'KELVORY-KERNEL [^ ]*' <<<"$report" | cut -d' ' -f2)"
