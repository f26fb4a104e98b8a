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
       share/bash-completion/completions/kelvory libexec/kelvory/kelvory-helper "share/polkit-1/actions/$id.policy")
for size in 16 32 48 64 128 256; do files+=("share/icons/hicolor/${size}x${size}/apps/kelvory.png"); done
for file in "${files[@]}"; do
  [ -e "$prefix/$file" ] || { echo "FAIL: $file was not installed"; exit 1; }
done
[ -x "$prefix/bin/kelvory" ] || { echo "FAIL: bin/kelvory is not executable"; exit 1; }
[ -x "$prefix/libexec/kelvory/kelvory-helper" ] || { echo "FAIL: the helper is not executable"; exit 1; }
[ ! -u "$prefix/libexec/kelvory/kelvory-helper" ] || { echo "FAIL: the helper is setuid"; exit 1; }
# The polkit action: well-formed, ours, asking an administrator (kept a while), naming the packaged helper.
python3 - "$prefix/share/polkit-1/actions/$id.policy" <<'PY' || { echo "FAIL: polkit policy"; exit 1; }
import sys, xml.etree.ElementTree as ET
action = ET.parse(sys.argv[1]).getroot().find("action")
assert action.get("id") == "io.github.kelvory.Kelvory.test-drive", action.get("id")
defaults = action.find("defaults")
assert defaults.find("allow_active").text == "auth_admin_keep"
assert all(defaults.find(k).text == "auth_admin" for k in ("allow_any", "allow_inactive"))
path = action.find("annotate[@key='org.freedesktop.policykit.exec.path']").text
assert path == "/usr/libexec/kelvory/kelvory-helper", path
PY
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
