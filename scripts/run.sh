#!/usr/bin/env bash
# Installs what is missing, builds and starts Lirenza.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec "${LIRENZA_BUILD_DIR:-build}/src/lirenza" "$@"
