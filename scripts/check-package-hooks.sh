#!/usr/bin/env bash
# Builds the application as it is packaged (LIRENZA_TEST_HOOKS=OFF, no tests,
# no benchmarks) into build-pkg/ (or $1) and fails if the binary still carries
# a test hook: the environment variables that arm them or the texts of the
# control socket and the screenshot switch.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build-pkg}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLIRENZA_TEST_HOOKS=OFF -DLIRENZA_BUILD_TESTS=OFF -DLIRENZA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target lirenza --parallel "$(nproc)"
BINARY="$BUILD_DIR/src/lirenza"
[[ -x "$BINARY" ]] || { echo "no binary at $BINARY" >&2; exit 2; }

# The same words are present in a build with the hooks (checked below), so a
# clean result is not an artefact of the search.
MARKERS=(LIRENZA_TEST_CONTROL LIRENZA_SCREENSHOT "test control: cannot listen" "Lirenza: screenshot" qt_handleMouseEvent)

found=0
dump=$(strings -a "$BINARY")
for marker in "${MARKERS[@]}"; do
  if grep -qF -- "$marker" <<<"$dump"; then
    echo "test hook in the package binary: $marker" >&2
    found=1
  fi
done

# When a development build exists next to it, the markers must show there:
# otherwise the check above proves nothing.
DEV_BINARY="${LIRENZA_DEV_BINARY:-build/src/lirenza}"
if [[ -x "$DEV_BINARY" ]]; then
  dev_dump=$(strings -a "$DEV_BINARY")
  for marker in "${MARKERS[@]}"; do
    if ! grep -qF -- "$marker" <<<"$dev_dump"; then
      echo "marker not found in the development build $DEV_BINARY: $marker (update this script)" >&2
      found=1
    fi
  done
fi

if [[ $found -ne 0 ]]; then
  exit 1
fi
echo "no test hook in $BINARY"
