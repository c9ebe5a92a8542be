#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the tests need and
# runs the whole test suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# A private D-Bus session carries the gnome-keyring Secret Service that the
# keychain integration test talks to.
exec dbus-run-session -- bash scripts/test-session.sh "$@"
