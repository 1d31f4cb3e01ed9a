#!/usr/bin/env bash
# Runs the backend integration tests inside a private X server (Xvfb), a
# private D-Bus session and a private, unlocked gnome-keyring, and stops all
# three afterwards. Nothing of the user's own session (display, bus, keyrings)
# is touched.
#
# Usage: run-platform-tests.sh [path/to/platform_tests] [gtest arguments...]
set -u

BIN=${1:-build/bin/platform_tests}
shift || true
if [[ ! -x "$BIN" ]]; then
  echo "run-platform-tests: no test binary at $BIN" >&2
  exit 2
fi

WORK=$(mktemp -d /tmp/corvane-platform-XXXXXX)
XVFB_PID= BUS_PID= KEYRING_PID=

cleanup() {
  for pid in $KEYRING_PID $BUS_PID $XVFB_PID; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- X server: the first free display number from 90 on.
for n in $(seq 90 190); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [[ -e /tmp/.X11-unix/X$n ]] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -e /tmp/.X11-unix/X$n ]] && kill -0 "$XVFB_PID" 2>/dev/null; then
    export DISPLAY=":$n"
    break
  fi
  XVFB_PID=
done
if [[ -z "${DISPLAY:-}" || -z "$XVFB_PID" ]]; then
  echo "run-platform-tests: could not start Xvfb" >&2
  exit 2
fi

# --- Private session bus and keyring, with their files in the work folder.
export XDG_RUNTIME_DIR="$WORK/run" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config"
export HOME="$WORK/home"
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$HOME"
BUS_INFO=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 \
  --address="unix:dir=$XDG_RUNTIME_DIR") || {
  echo "run-platform-tests: could not start dbus-daemon" >&2
  exit 2
}
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$BUS_INFO")
BUS_PID=$(sed -n 2p <<<"$BUS_INFO")

# A non-empty password: an empty one leaves no default collection.
gnome-keyring-daemon --foreground --unlock --components=secrets \
  --control-directory="$XDG_RUNTIME_DIR/keyring" < <(printf 'corvane-test') \
  >"$WORK/keyring.log" 2>&1 &
KEYRING_PID=$!
# Ready when our daemon owns the Secret Service name and a value stored
# through it reads back: the name alone can be owned before the default
# collection can take items. The name is asked for without activating it: a
# probe sent before the daemon has claimed the name would make the bus start
# a second keyring from the system's service files, and ours would then quit
# with "another secret service is running".
secrets_owned() {
  timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'
}
keyring_ready() {
  secrets_owned || return 1
  printf ready | timeout 5 secret-tool store --label=probe service corvane-probe account probe \
    2>/dev/null &&
    [[ "$(timeout 5 secret-tool lookup service corvane-probe account probe 2>/dev/null)" == ready ]]
}
ready=
deadline=$((SECONDS + 20))
while ((SECONDS < deadline)); do
  if keyring_ready; then
    ready=1
    break
  fi
  kill -0 "$KEYRING_PID" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$ready" ]]; then
  echo "run-platform-tests: the private keyring did not come up; see its log:" >&2
  cat "$WORK/keyring.log" >&2
  exit 2
fi
timeout 5 secret-tool clear service corvane-probe account probe 2>/dev/null
# The vault tests fail instead of skipping when this keyring is missing.
export CORVANE_SECRET_SERVICE_REQUIRED=1

# A hang guard: a stuck hook or bus call ends the run instead of the CI job.
timeout --kill-after=10 "${PLATFORM_TESTS_TIMEOUT:-600}" "$BIN" "$@"
