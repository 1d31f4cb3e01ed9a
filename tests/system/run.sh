#!/usr/bin/env bash
# Runs the system tests against build/bin/corvane. Each test file starts and
# stops its own private X display (Xvfb + openbox + trayer), session bus with
# an unlocked keyring and temporary home, so nothing is shared or left behind.
#
#   tests/system/run.sh                  all *.test.mjs files
#   tests/system/run.sh tray.test.mjs    some of them
#
# Exit code: 1 when a file failed twice, or passed only on its second run
# and is not in the known-flaky list below; 2 when the app or the harness is
# missing; else 0.
set -uo pipefail

# Files known to lose a click or a key now and then, each with the reason.
# Only these may pass on their second run without failing the whole run;
# keep the list short and take a file out once its cause is fixed.
declare -A KNOWN_FLAKY=(
  # [name.test.mjs]="why it fails now and then"
)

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

# A file that fails is run once more on its own, to tell a fault (it fails
# both runs) from a lost pointer click or key (real windows under a shared X
# server and window manager). Passing only the second time is flakiness, not
# a pass: it fails the run unless the file is in KNOWN_FLAKY.
failed=()
flaky=()
allowed=()
for file in "${files[@]}"; do
  run_file "$file" && continue
  echo "run.sh: $file failed; running it once more" >&2
  if ! run_file "$file"; then
    failed+=("$file")
  elif [[ -n "${KNOWN_FLAKY[$(basename "$file")]:-}" ]]; then
    allowed+=("$file")
  else
    flaky+=("$file")
  fi
done

for file in "${allowed[@]}"; do
  echo "run.sh: $file passed only on the second run; known flaky: ${KNOWN_FLAKY[$(basename "$file")]}"
done
((${#flaky[@]})) && echo "run.sh: FLAKY, passed only on the second run: ${flaky[*]}"
((${#failed[@]})) && echo "run.sh: failed twice: ${failed[*]}"
echo "files: $((${#files[@]} - ${#failed[@]} - ${#flaky[@]} - ${#allowed[@]})) passed," \
  "${#failed[@]} failed, ${#flaky[@]} flaky, ${#allowed[@]} known flaky"
((${#failed[@]} + ${#flaky[@]} == 0))
