#!/usr/bin/env bash
# Installs what is missing, builds and starts Lirenza. With no portal
# credentials stored it starts the demo mode (its own data, a simulated
# portal and printers); --live starts against the real portal regardless.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the application and the simulator its demo mode runs: the tests and
# benchmarks are built by scripts/test.sh.
bash scripts/build.sh lirenza
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Nessuno schermo grafico trovato: Lirenza parte senza finestra visibile (offscreen)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
APP="${LIRENZA_BUILD_DIR:-build}/src/lirenza"
live=0
args=()
for arg in "$@"; do
  if [ "$arg" = "--live" ]; then live=1; else args+=("$arg"); fi
done
if [ "$live" = 0 ] && [[ " ${args[*]-} " != *" --demo "* ]] && ! "$APP" --has-credentials >/dev/null; then
  echo "Nessuna credenziale del portale salvata: Lirenza parte in modalità dimostrativa (--live per l'uso reale)." >&2
  args=(--demo ${args[@]+"${args[@]}"})
fi
exec "$APP" ${args[@]+"${args[@]}"}
