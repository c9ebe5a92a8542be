#!/usr/bin/env bash
# Runs inside the test D-Bus session: unlocks a throw-away keyring, starts
# every service in scripts/services/ and runs ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${LIRENZA_BUILD_DIR:-build}"

export LIRENZA_TEST_SERVICES_DIR
LIRENZA_TEST_SERVICES_DIR="$(mktemp -d /tmp/lirenza-services.XXXXXX)"
# Services that drop privileges (the CUPS backends run as "lp") must be able
# to reach their own folders below this one.
chmod 0711 "$LIRENZA_TEST_SERVICES_DIR"
# The keyring lives in a temporary home so that no real keyring is touched.
export HOME="$LIRENZA_TEST_SERVICES_DIR/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
export XDG_RUNTIME_DIR="$LIRENZA_TEST_SERVICES_DIR/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

cleanups=()
cleanup() {
  for c in "${cleanups[@]}"; do eval "$c" || true; done
  rm -rf "$LIRENZA_TEST_SERVICES_DIR"
}
trap cleanup EXIT

if command -v gnome-keyring-daemon >/dev/null; then
  eval "$(printf 'lirenza-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  export LIRENZA_REQUIRE_KEYRING=1
  keyring_pid="$(pgrep -n -u "$(id -u)" gnome-keyring-d || true)"
  [ -n "$keyring_pid" ] && cleanups+=("kill $keyring_pid 2>/dev/null")
fi

# Each service script is sourced: it starts its service, exports what tests
# need to find it and appends its own stop command to cleanups.
for service in scripts/services/*.sh; do
  [ -e "$service" ] || continue
  # shellcheck disable=SC1090
  source "$service"
done

cd "$BUILD_DIR"
ctest --output-on-failure --parallel 2 "$@"
