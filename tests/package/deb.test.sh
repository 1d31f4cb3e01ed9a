#!/usr/bin/env bash
# Checks the Debian package that scripts/package built: its control data and
# files, the desktop entry and metainfo against their validators, and an
# unpacked copy in a throwaway root where the menu and the icon theme look.
# Usage: tests/package/deb.test.sh [build/corvane_*.deb]. Exit code non-zero
# on the first failed check.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
deb="${1:-$(ls -t "$ROOT"/build/corvane_*.deb 2>/dev/null | head -1)}"
[[ -f "$deb" ]] || { echo "FAIL: no package (run scripts/package)"; exit 1; }
ID=com.corvane.desktop
fails=0
skipped=()
check() { # check <what> <command…>
  local what="$1"
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fails=$((fails + 1)); fi
}
# A check this machine cannot make: said on its line and in the summary, so
# that a pass without it is never mistaken for a full one.
skip() { # skip <what> <why>
  echo "SKIP $1: $2"
  skipped+=("$1 ($2)")
}
has() { grep -qE -- "$1" <<<"$2"; }

info="$(dpkg-deb --info "$deb")"
contents="$(dpkg-deb --contents "$deb" | awk '{print $6}')"
field() { dpkg-deb --field "$deb" "$1"; }
version="$("$ROOT/build/bin/corvane" --version | awk '{print $2}')"

check "package name corvane" test "$(field Package)" = corvane
check "package version is the program's ($version)" test "$(field Version)" = "$version"
depends="$(field Depends)"
for dep in libqt6webenginecore6 libqt6webenginecore6-bin libqt6webenginewidgets6 libqt6webchannel6 \
  qt6-qpa-plugins libsecret-1-0 libxtst6 libc6 pocketsphinx-en-us libpocketsphinx3; do
  check "depends on $dep" has "(^|, )$dep( |,|$)" "$depends"
done
check "a summary" has '^ Description: .+' "$info"
for file in ./usr/bin/corvane ./usr/bin/corvane-hotkey ./usr/share/applications/$ID.desktop ./usr/share/metainfo/$ID.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/$ID.svg; do
  check "holds $file" has "^$file\$" "$contents"
done
for size in 16 24 32 48 64 128 256 512; do
  check "holds the ${size}px icon" has "^./usr/share/icons/hicolor/${size}x${size}/apps/$ID.png\$" "$contents"
done
# The program and its hotkey sender for desktop bindings, nothing else.
check "no other program (tests, test editor)" test "$(grep -c '^./usr/bin/.' <<<"$contents")" = 2

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
entry="$root/usr/share/applications/$ID.desktop"
check "desktop-file-validate accepts the entry" desktop-file-validate "$entry"
check "appstreamcli validate accepts the metainfo" \
  appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$ID.metainfo.xml"
check "the metainfo's release is $version" grep -q "<release version=\"$version\"" \
  "$root/usr/share/metainfo/$ID.metainfo.xml"
key() { sed -n "s/^$1=//p" "$entry" | head -1; }
check "Exec names the installed program" test -x "$root/usr/bin/$(key Exec | awk '{print $1}')"
check "Icon is the themed icon" test -f "$root/usr/share/icons/hicolor/48x48/apps/$(key Icon).png"
# The windows' real WM_CLASS is held against the entry by tests/system/desktop.test.mjs.
check "StartupWMClass is set" test -n "$(key StartupWMClass)"
for size in 16 48 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$ID.png"
  check "the ${size}px icon is ${size}x${size}" has "PNG image data, $size x $size" "$(file "$png")"
done
check "the unpacked program answers --version without a display" \
  test "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/corvane" --version)" = "Corvane $version"

runtime="$(mktemp -d)"
check "the unpacked hotkey sender says when no Corvane runs" \
  test "$(XDG_RUNTIME_DIR="$runtime" "$root/usr/bin/corvane-hotkey" dictation press 2>/dev/null; echo $?)" = 1
rmdir "$runtime"

# apt resolves every dependency from the archive (a misspelt name fails here).
policy="$(apt-cache policy libqt6core6 2>/dev/null || true)"
if has 'Candidate: [0-9]' "$policy"; then
  check "apt can install it with its dependencies" \
    bash -c "apt-get install --simulate -qq '$deb' >/dev/null"
else
  skip "apt can install it with its dependencies" "no package lists on this machine, apt-get update makes them"
fi

if ((fails)); then
  echo "package checks: $fails failed, ${#skipped[@]} skipped"
  exit 1
fi
if ((${#skipped[@]})); then
  echo "package checks passed, ${#skipped[@]} SKIPPED (not checked): ${skipped[*]}"
else
  echo "package checks passed"
fi
