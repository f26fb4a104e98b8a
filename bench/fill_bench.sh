#!/usr/bin/env bash
# The fill and verify benchmark: `kelvory --fill MOUNT --yes --json` against two
# references on the same loop-mounted filesystem, in one run: fio writing the
# free space sequentially (8 MiB blocks, O_DIRECT, O_DSYNC, as the fill writes)
# and reading it back (O_DIRECT), and f3write + f3read. Rounds take turns at
# which goes first; the filesystem is emptied and the caches dropped before each
# run. Prints every round, the medians and kelvory/fio and kelvory/f3.
# Needs root (loop devices). Without a kelvory that takes --fill, the references
# run alone.
# Usage: bench/fill_bench.sh [KELVORY] [--size 1G] [--rounds 3] [--fs "ext4 vfat exfat"]
#   KELVORY defaults to build/bench/app/kelvory, which scripts/bench builds.
set -uo pipefail

kelvory=""
size=1G
rounds=3
filesystems="ext4 vfat exfat"
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --fs) filesystems=$2; shift 2 ;;
    -*) echo "fill bench: unknown option $1" >&2; exit 2 ;;
    *) kelvory=$(realpath -m "$1"); shift ;;
  esac
done
cd "$(dirname "$0")/.." || exit 1
[ -n "$kelvory" ] || kelvory=build/bench/app/kelvory

if [ "$(id -u)" != 0 ]; then
  echo "fill bench: skipped: it needs root for its loop devices"
  exit 0
fi
for tool in fio f3write f3read losetup; do
  command -v "$tool" >/dev/null || { echo "fill bench: $tool is missing (scripts/deps installs it)" >&2; exit 1; }
done

# Whether this kelvory has the fill: an unknown option is refused by name.
with_kelvory=1
if [ ! -x "$kelvory" ]; then
  echo "fill bench: no kelvory at $kelvory: the kelvory column is skipped"
  with_kelvory=0
elif probe=$("$kelvory" --fill /no/such/place --yes --json </dev/null 2>&1); grep -q -- "unknown option: --fill" <<<"$probe"; then
  echo "fill bench: $kelvory does not take --fill yet: the kelvory column is skipped"
  with_kelvory=0
fi
[ "$with_kelvory" = 1 ] && kelvory=$(realpath "$kelvory")

work=$(mktemp -d /var/tmp/kelvory-fill-bench-XXXXXX)
export XDG_STATE_HOME=$work/state  # the fill's reports go here, not to the user's
mnt=$work/mnt
loop=""
mounted=0
cleanup() {
  [ "$mounted" = 1 ] && { umount "$mnt" 2>/dev/null || umount -l "$mnt"; }
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$mnt" "$XDG_STATE_HOME"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0 ? "%.2f" : "-"), a / b }'; }
mbps() { awk -v bytes="$1" -v s="$2" 'BEGIN { printf (s > 0 ? "%.0f" : "-"), bytes / s / 1e6 }'; }

# Empties the filesystem and drops the caches: each run starts from the disk.
reset_fs() {
  find "$mnt" -mindepth 1 -maxdepth 1 ! -name lost+found -exec rm -rf {} +
  sync
  echo 3 >/proc/sys/vm/drop_caches
}
free_bytes() { df -B1 --output=avail "$mnt" | tail -1 | tr -d ' '; }

# How each filesystem is made and mounted here; exFAT through exfat-fuse when
# the kernel has no exfat of its own. False, with why in $setup_error, when it cannot be.
setup_fs() {  # setup_fs FS
  local fs=$1 mkfs mounter=(mount)
  case $fs in
    ext4) mkfs=(mkfs.ext4 -q -F) ;;
    vfat) mkfs=(mkfs.vfat -F 32) ;;
    exfat) mkfs=(mkfs.exfat)
      grep -qw exfat /proc/filesystems || mounter=(mount.exfat-fuse) ;;
    *) setup_error="an unknown filesystem"; return 1 ;;
  esac
  command -v "${mkfs[0]}" >/dev/null || { setup_error="${mkfs[0]} is not installed"; return 1; }
  command -v "${mounter[0]}" >/dev/null || { setup_error="${mounter[0]} is not installed"; return 1; }
  truncate -s "$size" "$work/disk.img"
  # The loop's own I/O goes to the disk, not to the page cache of /var/tmp's filesystem.
  loop=$(losetup --find --show --direct-io=on "$work/disk.img") || { setup_error="no free loop device"; loop=""; return 1; }
  "${mkfs[@]}" "$loop" >/dev/null 2>&1 || { setup_error="${mkfs[0]} failed"; return 1; }
  "${mounter[@]}" "$loop" "$mnt" 2>/dev/null || { setup_error="cannot mount it (the kernel may have no $fs)"; return 1; }
  mounted=1
}
teardown_fs() {
  [ "$mounted" = 1 ] && { umount "$mnt" 2>/dev/null || umount -l "$mnt"; }
  mounted=0
  [ -n "$loop" ] && losetup -d "$loop"
  loop=""
  rm -f "$work/disk.img"
}

# One run of each; its seconds into the named variables.
run_fio() {
  local file=$mnt/fio.dat start
  start=$(now)
  # Until the filesystem is full, as the fill writes; no preallocation, as it makes none.
  fio --name=write --filename="$file" --rw=write --bs=8M --direct=1 --sync=dsync --ioengine=psync \
      --fill_device=1 --size="$size" --fallocate=none >"$work/fio-write.txt" 2>&1 \
    || { echo "fio write failed:"; tail -5 "$work/fio-write.txt"; exit 1; }
  fio_write=$(since "$start")
  fio_bytes=$(stat -c %s "$file")
  sync; echo 3 >/proc/sys/vm/drop_caches
  start=$(now)
  fio --name=read --filename="$file" --rw=read --bs=8M --direct=1 --ioengine=psync \
      --size="$fio_bytes" >"$work/fio-read.txt" 2>&1 || { echo "fio read failed:"; tail -5 "$work/fio-read.txt"; exit 1; }
  fio_read=$(since "$start")
}
run_f3() {
  local start
  start=$(now)
  f3write "$mnt" >"$work/f3write.txt" 2>&1 || { echo "f3write failed:"; tail -5 "$work/f3write.txt"; exit 1; }
  sync  # its writes are buffered: timed until they are on the drive, as the others' are
  f3_write=$(since "$start")
  f3_bytes=$(du -sb --apparent-size "$mnt" | cut -f1)
  echo 3 >/proc/sys/vm/drop_caches
  start=$(now)
  f3read "$mnt" >"$work/f3read.txt" 2>&1 || { echo "f3read failed:"; tail -5 "$work/f3read.txt"; exit 1; }
  f3_read=$(since "$start")
}
run_kelvory() {
  local start status
  start=$(now)
  "$kelvory" --fill "$mnt" --yes --json >"$work/kelvory.json" 2>"$work/kelvory.err" </dev/null
  status=$?
  kelvory_time=$(since "$start")
  kelvory_bytes=$(grep -o '"bytes_written": *[0-9]*' "$work/kelvory.json" | head -1 | grep -o '[0-9]*$')
  kelvory_status=$status
  if [ "$status" != 0 ]; then
    echo "  kelvory --fill exited $status:"; tail -3 "$work/kelvory.err" | sed 's/^/    /'
  fi
}

for fs in $filesystems; do
  if ! setup_fs "$fs"; then
    echo "fill bench on $fs: skipped: $setup_error"
    teardown_fs
    continue
  fi
  echo "fill bench on $fs: a $size loop device $loop (direct I/O $(cat "/sys/block/${loop#/dev/}/loop/dio")), $(free_bytes) bytes free, $rounds rounds"
  fio_ws=(); fio_rs=(); fio_ts=(); f3_ws=(); f3_rs=(); f3_ts=(); kel_ts=()
  runs=(fio f3); [ "$with_kelvory" = 1 ] && runs+=(kelvory)
  for ((round = 1; round <= rounds; round++)); do
    line="  round $round:"
    # Each round starts one further along: each tool goes first in turn.
    for ((i = 0; i < ${#runs[@]}; i++)); do
      what=${runs[(i + round - 1) % ${#runs[@]}]}
      reset_fs
      case $what in
        fio) run_fio
          fio_ws+=("$fio_write"); fio_rs+=("$fio_read")
          fio_ts+=("$(awk -v a="$fio_write" -v b="$fio_read" 'BEGIN { print a + b }')")
          line+=" fio ${fio_write}+${fio_read} s ($fio_bytes B);" ;;
        f3) run_f3
          f3_ws+=("$f3_write"); f3_rs+=("$f3_read")
          f3_ts+=("$(awk -v a="$f3_write" -v b="$f3_read" 'BEGIN { print a + b }')")
          line+=" f3write+f3read ${f3_write}+${f3_read} s ($f3_bytes B);" ;;
        kelvory) run_kelvory
          # A fill that failed did not do the whole work: its time is not counted.
          [ "$kelvory_status" = 0 ] && { kel_ts+=("$kelvory_time"); kel_bytes=$kelvory_bytes; }
          line+=" kelvory ${kelvory_time} s (${kelvory_bytes:-?} B)$([ "$kelvory_status" = 0 ] || echo ", exit $kelvory_status");" ;;
      esac
    done
    echo "$line"
  done
  reset_fs
  fio_t=$(median "${fio_ts[@]}"); f3_t=$(median "${f3_ts[@]}")
  printf '  median fio:     %.3f s (write %.3f s, %s MB/s; read %.3f s, %s MB/s)\n' "$fio_t" \
    "$(median "${fio_ws[@]}")" "$(mbps "$fio_bytes" "$(median "${fio_ws[@]}")")" \
    "$(median "${fio_rs[@]}")" "$(mbps "$fio_bytes" "$(median "${fio_rs[@]}")")"
  printf '  median f3:      %.3f s (f3write %.3f s, %s MB/s; f3read %.3f s, %s MB/s)\n' "$f3_t" \
    "$(median "${f3_ws[@]}")" "$(mbps "$f3_bytes" "$(median "${f3_ws[@]}")")" \
    "$(median "${f3_rs[@]}")" "$(mbps "$f3_bytes" "$(median "${f3_rs[@]}")")"
  if [ "$with_kelvory" = 1 ] && [ ${#kel_ts[@]} = 0 ]; then
    echo "  kelvory: no fill passed, so no ratios"
  elif [ "$with_kelvory" = 1 ]; then
    kel_t=$(median "${kel_ts[@]}")
    printf '  median kelvory: %.3f s (writing and reading back %s B, %s MB/s each way on average)\n' "$kel_t" \
      "${kel_bytes:-?}" "$(mbps "$((2 * ${kel_bytes:-0}))" "$kel_t")"
    echo "  kelvory/fio $(ratio "$kel_t" "$fio_t"), kelvory/(f3write+f3read) $(ratio "$kel_t" "$f3_t")"
  else
    echo "  fio/(f3write+f3read) $(ratio "$fio_t" "$f3_t") (no kelvory column)"
  fi
  teardown_fs
done
