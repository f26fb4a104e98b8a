#!/usr/bin/env bash
# The helper through the real pkexec and polkitd, as installed from Debian's
# packages: in a mount namespace of its own, a system bus of the test's own,
# Kelvory and its helper installed under /usr/local with the polkit action
# naming that helper, and a rules file that allows the user nobody (then one
# that refuses). Kelvory runs as nobody, with no display and no terminal, on a
# root-owned ext4 and on ntfs-3g and exfat-fuse drives as the desktop mounts
# them, whose disks nobody may read; then a program of nobody's attacks the
# helper's life (life_cycle_attacks.py). Nothing outside the namespace is
# touched but the loop devices and the attacks' cgroups, removed afterwards.
# Usage: pkexec_test.sh KELVORY KELVORY_HELPER POLICY_FILE
set -uo pipefail
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
[ -u /usr/bin/pkexec ] && [ -x /usr/lib/polkit-1/polkitd ] || { echo "skipped: no pkexec or polkitd"; exit 77; }
if [ "${KELVORY_IN_NAMESPACE:-}" != 1 ]; then
  exec env KELVORY_IN_NAMESPACE=1 unshare --mount --propagation private -- "$0" "$@"
fi
kelvory=$(realpath "$1")
helper=$(realpath "$2")
policy=$(realpath "$3")
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
work=$(mktemp -d /var/tmp/kelvory-pkexec-XXXXXX)
chmod 755 "$work"
loops=()
daemons=()
cleanup() {
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null; done
  umount "$work/ext4" "$work/ntfs" "$work/exfat" "$work/users-ntfs" 2>/dev/null
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/helper_lib.sh"

# What this namespace sees in place of the system's: the installed program, the
# polkit action and rules, and the system bus's socket.
for dir in /usr/local /usr/share/polkit-1/actions /etc/polkit-1/rules.d /run/dbus; do
  mkdir -p "$dir" && mount -t tmpfs -o mode=755 tmpfs "$dir" || { echo "skipped: cannot mount over $dir"; exit 77; }
done
install -D -m 755 "$kelvory" /usr/local/bin/kelvory
install -D -m 755 "$helper" /usr/local/libexec/kelvory/kelvory-helper
sed 's|<annotate key="org.freedesktop.policykit.exec.path">.*</annotate>|<annotate key="org.freedesktop.policykit.exec.path">/usr/local/libexec/kelvory/kelvory-helper</annotate>|' \
  "$policy" >/usr/share/polkit-1/actions/io.github.kelvory.Kelvory.policy
allow() {  # allow yes|no|auth_admin: the rule polkitd follows for nobody and Kelvory's action
  local result=$1
  cat >/etc/polkit-1/rules.d/50-kelvory-test.rules <<EOF
polkit.addRule(function(action, subject) {
  if (action.id == "io.github.kelvory.Kelvory.test-drive" && subject.user == "nobody") return polkit.Result.${result^^};
});
EOF
}
allow yes
cat >"$work/bus.conf" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile --nosyslog &
daemons+=($!)
for _ in $(seq 100); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.05; done
/usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
daemons+=($!)
for _ in $(seq 200); do
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q true && break
  sleep 0.05
done

# The drives: a root-owned ext4, and NTFS and exFAT as the desktop mounts them for a user.
truncate -s 64M "$work/ext4.img" "$work/ntfs.img" "$work/exfat.img"
loops+=("$(losetup --find --show "$work/ext4.img")") && mkfs.ext4 -q -F "${loops[0]}" && mkdir "$work/ext4" &&
  mount "${loops[0]}" "$work/ext4" && chmod 755 "$work/ext4" || { echo "skipped: no loop device"; exit 77; }
loops+=("$(losetup --find --show "$work/ntfs.img")") && mount_ntfs_for_nobody "${loops[1]}" "$work/ntfs" \
  || { echo "skipped: no ntfs-3g"; exit 77; }
loops+=("$(losetup --find --show "$work/exfat.img")") && mount_exfat_for_nobody "${loops[2]}" "$work/exfat" \
  || { echo "skipped: no exfat-fuse"; exit 77; }

as_nobody() {  # as_nobody DRIVE: Kelvory's test of DRIVE as nobody, with no terminal
  XDG_STATE_HOME=$work/state setsid -w setpriv --reuid=65534 --regid=65534 --clear-groups -- \
    /usr/local/bin/kelvory --test "$1" --yes
}
mkdir -m 777 "$work/state"

check_honest_pass "a root-owned ext4 as nobody through pkexec" "${loops[0]}" "$work/ext4" ext4 as_nobody "$work/ext4"
check_honest_pass "ntfs-3g as nobody through pkexec" "${loops[1]}" "$work/ntfs" ntfs as_nobody "$work/ntfs"
check_honest_pass "exfat-fuse as nobody through pkexec" "${loops[2]}" "$work/exfat" exfat as_nobody "$work/exfat"

# A program of nobody's that starts the helper through pkexec itself, then
# tries to end it, freeze it, outlive it or be served in its own place.
check "every attack on the helper's life fails and leaves nothing" \
  python3 "$(dirname "$0")/life_cycle_attacks.py" "$work/ext4" --fuseblk "$work/ntfs" \
  /usr/bin/pkexec /usr/local/libexec/kelvory/kelvory-helper

# A FUSE drive of nobody's own: ntfs-3g run by nobody (as a user may where
# user_allow_other is set) on a disk nobody may open. Kelvory tests it without
# the helper, which is replaced meanwhile by a script that says it ran: to NO
# FAILURES where its root shows as nobody's to write, and refused in nobody's
# own words where it shows as root's.
mknod -m 666 "$work/fuse-node" c 10 229 && mount --bind "$work/fuse-node" /dev/fuse &&
  echo user_allow_other >"$work/fuse.conf" && mount --bind "$work/fuse.conf" /etc/fuse.conf ||
  { echo "FAILED: /dev/fuse and fuse.conf for nobody in this namespace"; failures=$((failures + 1)); }
truncate -s 64M "$work/users-ntfs.img"
loops+=("$(losetup --find --show "$work/users-ntfs.img")")
users_disk=${loops[3]}
mkntfs -Q -F "$users_disk" >/dev/null 2>&1 && chown 65534 "$users_disk" && mkdir -m 755 "$work/users-ntfs" &&
  chown 65534 "$work/users-ntfs"
mount_as_nobody() {  # mount_as_nobody OPTIONS: ntfs-3g of nobody's own on the disk
  setpriv --reuid=65534 --regid=65534 --clear-groups -- ntfs-3g -o "$1" "$users_disk" "$work/users-ntfs"
}
helper_path=/usr/local/libexec/kelvory/kelvory-helper
mv "$helper_path" "$work/helper.installed"
printf '#!/bin/sh
touch %s
exit 1
' "$work/helper-ran" >"$helper_path" && chmod 755 "$helper_path"
if mount_as_nobody uid=0,gid=0; then
  check "a FUSE drive of nobody's own is nobody's (user_id=65534)" grep -q " $work/users-ntfs .*user_id=65534" /proc/self/mountinfo
  check_honest_pass "a FUSE drive of nobody's own" "$users_disk" "$work/users-ntfs" users-ntfs as_nobody "$work/users-ntfs"
  umount "$work/users-ntfs"
else
  echo "FAILED: ntfs-3g run by nobody"; failures=$((failures + 1))
fi
if mount_as_nobody uid=0,gid=0,dmask=0022; then
  as_nobody "$work/users-ntfs" >"$work/users-refused.out" 2>"$work/users-refused.err" </dev/null
  status=$?
  check "its root shown as root's: the test could not start (got $status)" [ "$status" = 2 ]
  check "and says access is denied" grep -qF "access is denied (error 00000005h)." "$work/users-refused.err"
  check "nothing left there" [ -z "$(ls "$work/users-ntfs" | grep '^139')" ]
  umount "$work/users-ntfs"
fi
check "the helper was never started for nobody's own FUSE drive" [ ! -e "$work/helper-ran" ]
mv "$work/helper.installed" "$helper_path"

allow no
as_nobody "$work/ext4" >"$work/refused.out" 2>"$work/refused.err" </dev/null
status=$?
check "a refusing rule: the test could not start (got $status)" [ "$status" = 2 ]
check "and says the authorization was refused" grep -qF "access is denied (error 00000005h). Authorization was refused." "$work/refused.err"
check "nothing left after a refusal" [ -z "$(ls "$work/ext4" | grep '^139')" ]

# A rule that asks for an administrator's password, with no agent to ask it and
# no terminal: the words say so, not that anybody refused.
allow auth_admin
as_nobody "$work/ext4" >"$work/no_agent.out" 2>"$work/no_agent.err" </dev/null
status=$?
check "no authentication agent: the test could not start (got $status)" [ "$status" = 2 ]
check "and says no agent could ask ($(tail -1 "$work/no_agent.err"))" grep -qF "No authentication agent could ask for an administrator's password" "$work/no_agent.err"

[ "$failures" = 0 ] && echo "passed" || { cat "$work/polkitd.log"; exit 1; }
