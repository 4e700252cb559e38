#!/usr/bin/env bash
# Installs what the build needs when it is missing, then configures and
# builds into build/ (or $BUILD_DIR). Sourced by run.sh, test.sh and bench.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# What building and running the program needs (run.sh).
PACKAGES=(
  cmake g++ ninja-build pkg-config lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6svg6 qt6-translations-l10n
  qt6-webengine-dev libqt6webenginecore6-bin
  libsodium-dev libgl-dev libxapian-dev libgumbo-dev mdbtools-dev
  fonts-dejavu-core
  libqt6sql6-psql libpq-dev
  libzip-dev libchm-dev
  libjs-katex fonts-katex libjs-mathjax fonts-mathjax
  qt6-speech-dev libqt6texttospeech6 qt6-speech-speechd-plugin speech-dispatcher-espeak-ng
)
# What only the suites need (test.sh): virtual displays, the accessibility
# bus, a PostgreSQL server, the tools the suites check files with, and the
# package's own checks.
TEST_PACKAGES=(
  xvfb xauth
  python3-pyatspi at-spi2-core dbus
  postgresql
  mdbtools libxml2-utils unzip
  desktop-file-utils appstream dpkg-dev file lintian
)

install_missing() {
  local missing=()
  for package in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
}

# The program, its web module and Access helper, and the sample course:
# what run.sh opens, without the suites.
build_program() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target textbook textbookweb textbook-access sampledb samplehtml
}

build() {
  local type="${1:-RelWithDebInfo}"
  shift || true
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}
