#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# its own folder (build-asan, or $LIRENZA_ASAN_BUILD_DIR) and runs the whole
# suite, but for the package test, through the same test services as
# scripts/test.sh. Any sanitizer report aborts the process that made it, so
# it fails the test it happened in.
# Extra arguments go to ctest (e.g. -R storage).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${LIRENZA_ASAN_BUILD_DIR:-build-asan}"
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLIRENZA_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$SAN" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

# Children (the app under e2e tests, the portal simulator) inherit these.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LIRENZA_BUILD_DIR="$BUILD_DIR"
# package_deb is left out: it builds and starts its own release package,
# without the sanitizers, so it tells nothing more here (the plain suite runs it).
exec dbus-run-session -- bash scripts/test-session.sh -E '^package_deb$' "$@"
