#!/usr/bin/env bash
# Runs the system tests against build/bin/corvane. Each test file starts and
# stops its own private X display (Xvfb + openbox + trayer), session bus with
# an unlocked keyring and temporary home, so nothing is shared or left behind.
#
#   tests/system/run.sh                  all *.test.mjs files
#   tests/system/run.sh tray.test.mjs    some of them
#
# Exit code: 1 when a file failed twice, 2 when the app or the harness is
# missing, else 0.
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

# One file at a time (2 cores, real windows); the timeout is the last guard,
# each file bounds its own steps and cleans up on SIGTERM.
run_file() {
  timeout --signal=TERM --kill-after=30 900 \
    node --test --test-concurrency=1 --test-reporter=spec "$1"
}

# A file that fails is run once more on its own, and both outcomes are
# printed: real windows under a shared X server and window manager now and
# then lose a pointer click or a key to timing, while a fault fails both runs.
failed=()
flaky=()
for file in "${files[@]}"; do
  run_file "$file" && continue
  echo "run.sh: $file failed; running it once more" >&2
  if run_file "$file"; then
    flaky+=("$file")
  else
    failed+=("$file")
  fi
done

((${#flaky[@]})) && echo "run.sh: passed only on the second run (look into these): ${flaky[*]}"
((${#failed[@]})) && echo "run.sh: failed twice: ${failed[*]}"
echo "files: $((${#files[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
