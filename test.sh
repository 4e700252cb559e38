#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite, under a
# virtual display when there is none.
set -euo pipefail
source "$(dirname "$0")/scripts/prepare.sh"
install_missing
build

run_suite() {
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    "$@"
  fi
}
cd "$BUILD_DIR"
run_suite ctest --output-on-failure --timeout 900
