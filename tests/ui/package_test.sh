#!/usr/bin/env bash
# cpack -G DEB makes a Debian package with the program, its desktop files, man
# page and license, and the library dependencies dpkg-shlibdeps finds. Looked at
# with dpkg-deb only: nothing is installed. Skips (77) without Debian's tools.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$1/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/kelvory_*.deb)
info=$(dpkg-deb --info "$deb")
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
fail() { echo "FAIL: $1"; echo "$info"; exit 1; }
grep -q '^ Package: kelvory$' <<<"$info" || fail "package name"
grep -q '^ Version: 1\.0\.0\.1$' <<<"$info" || fail "version"
grep -q '^ Section: utils$' <<<"$info" || fail "section"
grep -q '^ Depends: .*libc6' <<<"$info" || fail "no libc6 in Depends (dpkg-shlibdeps not run?)"
grep -q '^ Depends: .*libqt6widgets6' <<<"$info" || fail "no Qt in Depends"
grep -q '^ Depends: .*libmount1' <<<"$info" || fail "no libmount in Depends"
grep -q '^ Description: stress-test a drive' <<<"$info" || fail "description"
for file in ./usr/bin/kelvory ./usr/share/applications/io.github.kelvory.Kelvory.desktop \
            ./usr/share/metainfo/io.github.kelvory.Kelvory.metainfo.xml ./usr/share/man/man1/kelvory.1.gz \
            ./usr/share/icons/hicolor/256x256/apps/kelvory.png ./usr/share/doc/kelvory/copyright \
            ./usr/libexec/kelvory/kelvory-helper ./usr/share/polkit-1/actions/io.github.kelvory.Kelvory.policy; do
  grep -qx "$file" <<<"$contents" || { echo "FAIL: $file is not in the package"; echo "$contents"; exit 1; }
done
echo "PASS: $(basename "$deb")"
