#!/usr/bin/env bash
# Runs the Windows backend's test program under Wine, on a private X server
# and in a throw-away Wine prefix: the credentials, Run key entries and
# windows the tests make never touch anything outside it. Every Wine call has
# a time limit, and the Wine server and X server are stopped at the end.
# Usage: run-wine-tests.sh path/to/Corvane_Win32_Tests.exe [gtest arguments]
set -euo pipefail
exe="$(realpath "$1")"
shift

wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [[ -n "$candidate" && -x "$candidate" ]]; then
    wine="$candidate"
    break
  fi
done
[[ -n "$wine" ]] || { echo "wine is not installed" >&2; exit 1; }
wineserver="$(dirname "$wine")/wineserver"
[[ -x "$wineserver" ]] || wineserver="$(command -v wineserver)"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-wine.XXXXXX")
xvfb_pid=""
cleanup() {
  WINEPREFIX="$work/prefix" timeout 20 "$wineserver" -k >/dev/null 2>&1 || true
  WINEPREFIX="$work/prefix" timeout 20 "$wineserver" -w >/dev/null 2>&1 || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

n=120
while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINESERVER="$wineserver"
# No Mono or Gecko: the prefix would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

echo "Preparing a Wine prefix in $WINEPREFIX"
timeout 180 "$wine" wineboot --init >/dev/null 2>&1
timeout 60 "$wineserver" -w

# The prefix's own drive, so the program's path holds no Unix names.
cp "$exe" "$WINEPREFIX/drive_c/"
timeout 300 "$wine" "C:\\$(basename "$exe")" --gtest_color=no "$@"
