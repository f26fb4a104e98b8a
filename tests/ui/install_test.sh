#!/usr/bin/env bash
# cmake --install puts the program, its desktop entry and its theme icons in place.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for file in bin/kelvory share/applications/kelvory.desktop \
            share/icons/hicolor/32x32/apps/kelvory.png share/icons/hicolor/16x16/apps/kelvory.png; do
  [ -e "$prefix/$file" ] || { echo "FAIL: $file was not installed"; exit 1; }
done
[ -x "$prefix/bin/kelvory" ] || { echo "FAIL: bin/kelvory is not executable"; exit 1; }
grep -qx 'Exec=kelvory' "$prefix/share/applications/kelvory.desktop"
grep -qx 'Icon=kelvory' "$prefix/share/applications/kelvory.desktop"
grep -qx 'Categories=System;' "$prefix/share/applications/kelvory.desktop"
echo "PASS: installed"
