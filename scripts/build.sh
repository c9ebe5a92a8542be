#!/usr/bin/env bash
# Installs what is missing and builds into build/ (or $LIRENZA_BUILD_DIR):
# everything, or only the targets named (`build.sh lirenza`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${LIRENZA_BUILD_DIR:-build}"
# Paths relative to the source tree in ccache's keys, so the package build
# (tests/package) reuses this build's objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$BUILD_DIR" --parallel "${LIRENZA_BUILD_JOBS:-$(nproc)}" ${targets[@]+"${targets[@]}"}
