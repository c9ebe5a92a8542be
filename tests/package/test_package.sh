#!/usr/bin/env bash
# The package test: builds lirenza_<version>_amd64.deb with CPack from a
# build without test hooks, unpacks it with dpkg -x into a scratch root and
# starts the unpacked binary offscreen, live and in the demo mode, up to its
# first frame.
set -euo pipefail
SRC="$1"
PKG_BUILD="$2"
VERSION="$3"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The same ccache base as scripts/build.sh: the package build then reuses the
# objects of the development build.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$SRC}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake -S "$SRC" -B "$PKG_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLIRENZA_TEST_HOOKS=OFF -DLIRENZA_BUILD_TESTS=OFF -DLIRENZA_BUILD_BENCH=OFF >/dev/null
cmake --build "$PKG_BUILD" --parallel "$(nproc)" >/dev/null
rm -f "$PKG_BUILD"/lirenza_*.deb
(cd "$PKG_BUILD" && cpack -G DEB >/dev/null)
DEB="$PKG_BUILD/lirenza_${VERSION}_amd64.deb"
[[ -f "$DEB" ]] || fail "no $DEB (found: $(ls "$PKG_BUILD"/*.deb 2>/dev/null))"

# Package fields: the libraries shlibdeps found and the run-time Qt parts.
depends=$(dpkg-deb -f "$DEB" Depends)
for dep in libqt6core6 libqt6quick6 qml6-module-qtquick-controls libqt6sql6-sqlite qt6-qpa-plugins openssl; do
  grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
[[ "$(dpkg-deb -f "$DEB" Package)" == lirenza ]] || fail "package name"
[[ "$(dpkg-deb -f "$DEB" Architecture)" == amd64 ]] || fail "architecture"

SCRATCH=$(mktemp -d)
APP_PID=""
cleanup() {
  if [[ -n "$APP_PID" ]]; then kill "$APP_PID" 2>/dev/null || true; fi
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
ROOT="$SCRATCH/root"
dpkg -x "$DEB" "$ROOT"

for file in usr/bin/lirenza usr/libexec/lirenza/lirenza-portal-sim \
  usr/share/applications/it.lirenza.Lirenza.desktop \
  usr/share/icons/hicolor/scalable/apps/it.lirenza.Lirenza.svg \
  usr/share/metainfo/it.lirenza.Lirenza.metainfo.xml \
  usr/share/lirenza/portal-sim/fatturapa-schema/Schema_VFPR12_v1.2.3.xsd; do
  [[ -e "$ROOT/$file" ]] || fail "missing /$file"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$ROOT/usr/share/applications/it.lirenza.Lirenza.desktop" || fail "desktop file"
fi
# The demo is one click away, and the package speaks Italian first.
grep -q '^Exec=lirenza --demo$' "$ROOT/usr/share/applications/it.lirenza.Lirenza.desktop" || fail "desktop demo action"
grep -q '^Name=Modalità dimostrativa$' "$ROOT/usr/share/applications/it.lirenza.Lirenza.desktop" || fail "desktop demo name"
description=$(dpkg-deb -f "$DEB" Description)
grep -q "Registratore di cassa" <<<"$description" || fail "Italian description: $description"
grep -q "Point of sale\|point of sale" <<<"$description" || fail "English description: $description"
grep -q "<release version=\"$VERSION\"" "$ROOT/usr/share/metainfo/it.lirenza.Lirenza.metainfo.xml" \
  || fail "metainfo release version"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$ROOT/usr/share/metainfo/it.lirenza.Lirenza.metainfo.xml" >/dev/null \
    || appstreamcli validate --no-net "$ROOT/usr/share/metainfo/it.lirenza.Lirenza.metainfo.xml" \
    || fail "metainfo"
fi

# No test hook in the installed program.
dump=$(strings -a "$ROOT/usr/bin/lirenza")
for marker in LIRENZA_TEST_CONTROL LIRENZA_SCREENSHOT "test control: cannot listen"; do
  if grep -qF -- "$marker" <<<"$dump"; then fail "test hook in the package: $marker"; fi
done

# Starts the unpacked program with the given arguments until its first frame.
# No keyring is reachable, so the session's secrets are never touched.
run_to_first_frame() {
  local name="$1"; shift
  local log="$SCRATCH/$name.log"
  # The log exists before the program starts: on a busy machine the reader
  # below may otherwise look for it before the program has opened it.
  : >"$log"
  env -u LIRENZA_PORTAL_HOST -u LIRENZA_PORTAL_CA_FILE -u LIRENZA_PORTAL_SIM -u DISPLAY -u WAYLAND_DISPLAY \
    QT_QPA_PLATFORM=offscreen LIRENZA_DATA_ROOT="$SCRATCH/data-$name" TMPDIR="$SCRATCH" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$SCRATCH/no-bus" \
    "$ROOT/usr/bin/lirenza" "$@" >>"$log" 2>&1 &
  APP_PID=$!
  # Reads the output as it comes; tail ends with the program, grep at the
  # first frame, timeout after two minutes.
  timeout 120 grep -q -m1 "Lirenza: prima schermata pronta" < <(tail -n +1 -f --pid="$APP_PID" "$log") || true
  if ! grep -q "Lirenza: prima schermata pronta" "$log"; then
    kill "$APP_PID" 2>/dev/null || true
    cat "$log" >&2
    fail "$name: no first frame"
  fi
  kill -0 "$APP_PID" 2>/dev/null || { cat "$log" >&2; fail "$name: ended after its first frame"; }
  kill -TERM "$APP_PID"
  local status=0
  wait "$APP_PID" || status=$?
  APP_PID=""
  # SIGTERM ends it (143); anything else is a crash.
  [[ $status -eq 143 || $status -eq 0 ]] || { cat "$log" >&2; fail "$name: exit status $status"; }
  if grep -qiE "module .* is not installed|QQmlApplicationEngine failed" "$log"; then
    cat "$log" >&2
    fail "$name: QML modules missing"
  fi
  echo "$name: first frame"
}

run_to_first_frame live
[[ -e "$SCRATCH/data-live/AppData/prefs.sqlite" ]] || fail "live: no preference file in the data root"
run_to_first_frame demo --demo
grep -q "portale simulato su 127.0.0.1:" "$SCRATCH/demo.log" || { cat "$SCRATCH/demo.log" >&2; fail "demo: simulator"; }
[[ -e "$SCRATCH/data-demo/demo/AppData/prefs.sqlite" ]] || fail "demo: no preference file under demo/"
echo "package test passed: $DEB"
