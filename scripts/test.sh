#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the tests need and
# runs the whole test suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# A private D-Bus session carries the gnome-keyring Secret Service that the
# keychain integration test talks to.
status=0
dbus-run-session -- bash scripts/test-session.sh "$@" || status=$?
# The whole suite (what CI runs) ends with a short run of every fuzzing
# harness; a fault found fails it like a test. LIRENZA_FUZZ_SMOKE sets the
# seconds per harness, 0 leaves the run out. A subset (ctest arguments) skips it.
if [ $# -eq 0 ] && [ "${LIRENZA_FUZZ_SMOKE:-10}" != 0 ]; then
  bash scripts/fuzz.sh "${LIRENZA_FUZZ_SMOKE:-10}" || status=1
fi
exit "$status"
