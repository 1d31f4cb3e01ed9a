#!/usr/bin/env bash
# Runs the system tests against build/bin/corvane. Each test file starts and
# stops its own private X display (Xvfb + openbox + trayer), session bus with
# an unlocked keyring and temporary home, so nothing is shared or left behind.
#
#   tests/system/run.sh                  all *.test.mjs files
#   tests/system/run.sh tray.test.mjs    some of them
#
# Exit code: the test runner's (2 when the app or the harness is missing).
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cd "$here"

if [[ ! -x "${CORVANE_BIN:-$root/build/bin/corvane}" ]]; then
  echo "run.sh: ${CORVANE_BIN:-$root/build/bin/corvane} is missing: build the app first" >&2
  exit 2
fi
if [[ ! -d node_modules/puppeteer-core ]]; then
  npm ci --no-audit --no-fund --loglevel=error || exit 2
fi
for tool in Xvfb openbox trayer xdotool xwininfo xprop dbus-launch gnome-keyring-daemon secret-tool espeak-ng ffmpeg; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is not installed" >&2; exit 2; }
done

if [[ $# -gt 0 ]]; then files=("$@"); else files=(*.test.mjs); fi

# One file at a time (2 cores, real windows); the outer timeout is the last
# guard, each file bounds its own steps and cleans up on SIGTERM.
timeout --signal=TERM --kill-after=30 1800 \
  node --test --test-concurrency=1 --test-reporter=spec "${files[@]}"
exit $?
