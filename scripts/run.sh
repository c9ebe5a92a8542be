#!/usr/bin/env bash
# Installs what is missing, builds and starts Lirenza.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Nessuno schermo grafico trovato: Lirenza parte senza finestra visibile (offscreen)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "${LIRENZA_BUILD_DIR:-build}/src/lirenza" "$@"
