# Shared by scripts/build, scripts/run and scripts/test. Sourced, not run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build, the app and the test suites need.
BUILD_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev libqt6webenginecore6-bin
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxtst-dev libxext-dev libsecret-1-dev libwayland-dev libwayland-bin libxkbcommon-dev
  libpocketsphinx-dev
)
RUN_PACKAGES=(xvfb xauth openbox trayer x11-utils fonts-dejavu-core fonts-noto-color-emoji gnome-keyring dbus-x11
  pocketsphinx-en-us)
TEST_PACKAGES=(xdotool x11-xserver-utils libsecret-tools espeak-ng ffmpeg xclip xfce4-terminal dbus-tests libglib2.0-bin
  pocketsphinx-testdata xsettingsd pulseaudio pulseaudio-utils python3-dbus
  sway wtype wl-clipboard xwayland qt6-wayland grim xterm python3-gi)
# The Debian package: icon rendering, dependency scan, and the validators its tests run.
PACKAGE_PACKAGES=(librsvg2-bin dpkg-dev desktop-file-utils appstream)
# The Windows backend: cross-built with mingw-w64, its tests run under Wine
# (Debian puts the wine64 binary in /usr/lib/wine, outside PATH).
WIN32_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64)

say() { printf '\033[1m==> %s\033[0m\n' "$*"; }

ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    say "Installing Debian packages: ${missing[*]}"
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# npm packages from the committed lock file, reinstalled only when it changed.
ensure_npm() {
  local dir="$1"
  if [[ ! -d "$dir/node_modules" || "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]]; then
    say "Installing npm packages in ${dir#$ROOT/}"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

# Node.js 20 or newer comes with the machine; Debian's own package is older
# than the page tools need, so it is only a last resort.
ensure_node() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    ensure_packages nodejs npm
  fi
  local major
  major=$(node -p 'process.versions.node.split(".")[0]')
  if ((major < 20)); then
    echo "Node.js 20 or newer is needed to build the pages (found $(node --version))." >&2
    exit 1
  fi
}

# Every package a configure step looks for is installed before the first
# configure: CMake caches a tool it did not find, and a build folder made
# before its installation would keep building without it.
build_all() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
  ensure_node
  ensure_npm "$ROOT/web"
  # whisper.cpp's C/C++ sources, pinned by the lock file (no package scripts run).
  ensure_npm "$ROOT/third_party/whisper"
  say "Building the pages"
  (cd "$ROOT/web" && npx tsc --noEmit -p . && npx vite build --logLevel warn)
  say "Building the host"
  # Configured again until a configure has finished (a failed one leaves a
  # cache but no build system behind).
  if [[ ! -f "$ROOT/build/Makefile" ]]; then
    cmake --preset default -S "$ROOT" >/dev/null
  fi
  cmake --build --preset default
}

# host/core, the Win32 backend and their test program, cross-built with the
# win32-backend preset into build-win32/ (never the Qt app).
build_win32_backend() {
  ensure_packages "${WIN32_PACKAGES[@]}"
  if [[ ! -f "$ROOT/build-win32/Makefile" ]]; then
    cmake --preset win32-backend -S "$ROOT" >/dev/null
  fi
  cmake --build --preset win32-backend
}

# Starts Xvfb with openbox and trayer on a free display and exports DISPLAY.
# The caller stops them with stop_display.
DISPLAY_PIDS=()
start_display() {
  local n=99
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp +extension RECORD >/dev/null 2>&1 &
  DISPLAY_PIDS+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  openbox >/dev/null 2>&1 &
  DISPLAY_PIDS+=($!)
  sleep 0.3
  trayer --edge top --align right --widthtype request --height 24 --transparent false >/dev/null 2>&1 &
  DISPLAY_PIDS+=($!)
  sleep 0.3
}

stop_display() {
  local pid
  for pid in "${DISPLAY_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${DISPLAY_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  DISPLAY_PIDS=()
}

# Starts a private session bus with a Secret Service (gnome-keyring) on it
# and exports DBUS_SESSION_BUS_ADDRESS, for a session that has no desktop of
# its own. Its keyring lives in a temporary folder unlocked with a random
# password, both gone when stop_keyring runs: keys stored there last for
# this session only and never touch the user's own keyrings. The daemon
# ends with its bus.
KEYRING_PIDS=()
KEYRING_DIR=""
start_keyring() {
  KEYRING_DIR=$(mktemp -d "${TMPDIR:-/tmp}/corvane-keyring.XXXXXX")
  local bus
  bus=$(dbus-launch --sh-syntax)
  eval "$bus"
  KEYRING_PIDS+=("$DBUS_SESSION_BUS_PID")
  export DBUS_SESSION_BUS_ADDRESS
  local out
  out=$(head -c 24 /dev/urandom | base64 | tr -d '\n' |
    XDG_DATA_HOME="$KEYRING_DIR" XDG_RUNTIME_DIR="$KEYRING_DIR" gnome-keyring-daemon --daemonize --unlock --components=secrets)
  local line
  while IFS= read -r line; do
    case "$line" in
      GNOME_KEYRING_PID=*) KEYRING_PIDS+=("${line#*=}") ;;
      *=*) export "${line?}" ;;
    esac
  done <<<"$out"
}

stop_keyring() {
  local pid
  for pid in "${KEYRING_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  KEYRING_PIDS=()
  [[ -n "$KEYRING_DIR" ]] && rm -rf "$KEYRING_DIR"
  KEYRING_DIR=""
}
