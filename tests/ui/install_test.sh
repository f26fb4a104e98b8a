#!/usr/bin/env bash
# cmake --install puts the program, its desktop entry, AppStream metainfo, theme
# icons, man page and license in place, and the desktop files validate.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
id=io.github.kelvory.Kelvory
files=(bin/kelvory "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
       share/icons/hicolor/scalable/apps/kelvory.svg share/man/man1/kelvory.1.gz share/doc/kelvory/copyright
       share/bash-completion/completions/kelvory)
for size in 16 32 48 64 128 256; do files+=("share/icons/hicolor/${size}x${size}/apps/kelvory.png"); done
for file in "${files[@]}"; do
  [ -e "$prefix/$file" ] || { echo "FAIL: $file was not installed"; exit 1; }
done
[ -x "$prefix/bin/kelvory" ] || { echo "FAIL: bin/kelvory is not executable"; exit 1; }
desktop="$prefix/share/applications/$id.desktop"
grep -qx 'Exec=kelvory' "$desktop"
grep -qx 'Icon=kelvory' "$desktop"
grep -qx 'Categories=System;' "$desktop"
grep -q '^Keywords=.*disk;.*corruption;' "$desktop"
grep -qx 'License: MIT' "$prefix/share/doc/kelvory/copyright"
gzip -t "$prefix/share/man/man1/kelvory.1.gz"
bash -n "$prefix/share/bash-completion/completions/kelvory"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null \
    || { appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"; echo "FAIL: metainfo"; exit 1; }
fi
echo "PASS: installed"
