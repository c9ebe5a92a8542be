#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz (or $LIRENZA_FUZZ_BUILD_DIR) and
# runs each for the given seconds (default 60), one after the other. Each
# starts from its seeds: fuzz/corpus/<harness>/ and the test data files that
# suit it. Prints the executions each reached; exits non-zero when a harness
# found a fault (the input that shows it is kept in fuzz/findings/).
# LIRENZA_FUZZ_RUNS=N also ends each harness after N executions.
# Usage: scripts/fuzz.sh [seconds] [harness...]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
shift || true
bash scripts/install-deps.sh
BUILD_DIR="${LIRENZA_FUZZ_BUILD_DIR:-build-fuzz}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLIRENZA_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD_DIR" --target fuzzers --parallel "$(nproc)"

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for f in "$BUILD_DIR"/fuzz/fuzz_*; do
    [ -f "$f" ] && [ -x "$f" ] && harnesses+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi

# Test files that are good seeds, by harness.
seed_files() {
  case "$1" in
    xml_map) ls tests/data/fatturapa/*.xml ;;
    cookie_rules) echo tests/data/http/liferay-set-cookie.txt ;;
    # shop_backup writes its own seeds (a backup of a small shop, plain and
    # sealed, and its members) into the empty corpus folder.
  esac
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
work="$(mktemp -d /tmp/lirenza-fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p fuzz/findings
failed=()
summary=()
for h in "${harnesses[@]}"; do
  corpus="$work/$h"
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$h" ] && cp fuzz/corpus/"$h"/* "$corpus"/ 2>/dev/null || true
  while read -r f; do [ -n "$f" ] && cp "$f" "$corpus"/; done < <(seed_files "$h")
  log="$work/$h.log"
  echo "fuzz: $h for ${SECONDS_EACH}s"
  status=0
  "$BUILD_DIR/fuzz/fuzz_$h" -max_total_time="$SECONDS_EACH" ${LIRENZA_FUZZ_RUNS:+-runs=$LIRENZA_FUZZ_RUNS} \
    -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="fuzz/findings/$h-" "$corpus" >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  summary+=("$(printf '%-16s %12s executions' "$h" "${runs:-?}")")
  if [ "$status" -ne 0 ]; then
    failed+=("$h")
    echo "fuzz: $h FOUND A FAULT (exit $status):"
    grep -v '^#' "$log" | tail -60
  fi
done

echo
echo "fuzz: executions per harness (${SECONDS_EACH}s each)"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: faults found by: ${failed[*]} (inputs in fuzz/findings/)"
  exit 1
fi
echo "fuzz: no fault found"
