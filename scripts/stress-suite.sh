#!/usr/bin/env bash
# Runs the whole test suite several times while stress-ng keeps every CPU
# busy beside it, and reports each run's result: the suite must hold on a
# loaded machine, not only on a quiet one.
#
#   scripts/stress-suite.sh [-n RUNS] [ctest arguments...]
#
# RUNS defaults to 2. The tests run from an existing build (LIRENZA_BUILD_DIR,
# default build) through the same test services as scripts/test.sh; build it
# first. LIRENZA_STRESS_CPUS sets the number of stress-ng CPU workers
# (default: nproc). Each run's ctest output is kept in
# $LIRENZA_STRESS_LOG_DIR (default: a new folder under /tmp).
# The exit status is 0 only when every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=2
if [ "${1:-}" = "-n" ]; then
  runs="${2:?-n needs a number of runs}"
  shift 2
fi
case "$runs" in
  '' | *[!0-9]* | 0)
    echo "stress-suite: the number of runs must be a whole number above 0, not '$runs'" >&2
    exit 2
    ;;
esac

BUILD_DIR="${LIRENZA_BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]; then
  echo "stress-suite: no test tree in $BUILD_DIR; build it first" >&2
  exit 2
fi
if ! command -v stress-ng >/dev/null; then
  echo "stress-suite: stress-ng is missing (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
cpus="${LIRENZA_STRESS_CPUS:-$(nproc)}"
log_dir="${LIRENZA_STRESS_LOG_DIR:-$(mktemp -d /tmp/lirenza-stress.XXXXXX)}"
mkdir -p "$log_dir"

stress_pid=""
stop_stress() {
  if [ -n "$stress_pid" ]; then
    # stress-ng stops its own workers when its parent process is told to.
    kill -TERM "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=""
  fi
}
trap stop_stress EXIT

results=()
failed_runs=0
for run in $(seq 1 "$runs"); do
  log="$log_dir/run-$run.log"
  stress-ng --cpu "$cpus" --timeout 0 --quiet &
  stress_pid=$!
  # Let the workers reach full load before the first test starts.
  sleep 2
  load_before="$(cut -d' ' -f1 /proc/loadavg)"
  started=$(date +%s)
  status=0
  LIRENZA_BUILD_DIR="$BUILD_DIR" dbus-run-session -- bash scripts/test-session.sh "$@" >"$log" 2>&1 || status=$?
  elapsed=$(($(date +%s) - started))
  load_after="$(cut -d' ' -f1 /proc/loadavg)"
  stop_stress

  summary="$(grep -E '^[0-9]+% tests passed' "$log" | tail -1 || true)"
  [ -n "$summary" ] || summary="no ctest summary (exit status $status)"
  line="run $run/$runs: $([ "$status" -eq 0 ] && echo PASS || echo FAIL), $summary, ${elapsed}s, load ${load_before} -> ${load_after} with $cpus stress-ng CPU workers"
  results+=("$line")
  echo "$line"
  if [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    # The names of the failed tests, as ctest lists them at the end.
    sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n '2,$p' | grep -E '^\s+[0-9]+ - ' || true
  fi
done

echo
echo "stress-suite: $((runs - failed_runs)) of $runs runs passed under load (logs in $log_dir)"
for line in "${results[@]}"; do echo "  $line"; done
[ "$failed_runs" -eq 0 ]
