#!/usr/bin/env bash
# Installs the Debian packages Lirenza needs to build, run and test.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something has to be installed.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang-format
  # fuzzing (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qtcore qml6-module-qttest
  qml6-module-qt-labs-platform qml6-module-qtqml
  libqt6sql6-sqlite libqt6svg6 qt6-qpa-plugins libqt6opengl6-dev
  qt6-l10n-tools
  # async, secrets, JSON, compression, printing
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev zlib1g-dev libbrotli-dev
  libcups2-dev cups cups-client cups-bsd libssl-dev openssl
  sqlite3 libsqlite3-dev
  # whole-shop backup: one archive file, optional passphrase encryption
  libarchive-dev libsodium-dev
  # the folder and file pickers of the backup screens (non-native dialogs)
  qml6-module-qt-labs-folderlistmodel
  # FatturaPA schema validation in the portal simulator
  libxml2-dev libxml2-utils
  # arithmetic expressions of the price calculator
  libmuparser-dev
  # QR codes of receipts shown on screen
  libqrencode-dev
  # tests and benchmarks
  libgtest-dev libbenchmark-dev stress-ng zbar-tools xvfb xauth x11-apps imagemagick fonts-dejavu-core fonts-noto-color-emoji
  gnome-keyring libsecret-tools dbus dbus-x11 python3
  # reading back the receipt PDFs
  poppler-utils
  # the package test checks the desktop entry with desktop-file-validate
  desktop-file-utils
  # clicks and typing in the app under Xvfb
  xdotool
  # several tills: the shop's server (a throw-away cluster in the tests) and
  # the sync worker's client library
  postgresql-15 postgresql-client-15 libpq-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is already installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
