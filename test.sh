#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite, the web
# suites each on a virtual display of its own.
set -euo pipefail
source "$(dirname "$0")/scripts/prepare.sh"
install_missing "${TEST_PACKAGES[@]}"
build

cd "$BUILD_DIR"
# Every suite has a folder and a home of its own (tests/CMakeLists.txt), and
# every web suite a virtual display of its own (tests/ondisplay.sh), so the
# suites run side by side, as many at once as there are processors. The
# display given to this script, if any, is left alone.
unset DISPLAY
JOBS=(-j "$(nproc)")
# A web suite that fails is run once more, and one failing twice fails the
# run: under heavy load a search result opened in the pane was seen to stay
# blank. The causes found are mended; the second try stays for a while, and
# the log still shows a first failure.
WEB_RETRY=(--repeat until-pass:2)
ctest --output-on-failure --timeout 900 "${JOBS[@]}" -E '^web_'
ctest --output-on-failure --timeout 900 "${JOBS[@]}" -R '^web_' "${WEB_RETRY[@]}"

# The Debian package: its contents, its dependencies as apt resolves them on
# this machine, and lintian (an error fails the run; the warnings kept are
# listed in the README).
PACKAGE_DIR="$BUILD_DIR/package"
rm -rf "$PACKAGE_DIR"
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$PACKAGE_DIR"
DEB="$(ls "$PACKAGE_DIR"/textbook_*.deb)"
dpkg-deb --info "$DEB"
dpkg-deb --contents "$DEB"
apt-get install --simulate -q "$DEB" > /dev/null
lintian --fail-on error --tag-display-limit 0 "$DEB"

# Once more built with AddressSanitizer and UndefinedBehaviorSanitizer, in a
# tree of its own. In the web_ suites Chromium (inside Qt WebEngine) frees
# objects with a mismatched size and keeps others until exit, so there those
# two checks are off; every other check, and leak checking everywhere else,
# stays on. Any finding ends the run with a failure.
BUILD_DIR="$ROOT/build-asan" build RelWithDebInfo -DTEXTBOOK_SANITIZE=ON
cd "$ROOT/build-asan"
export UBSAN_OPTIONS=print_stacktrace=1
# The Access suite runs in the pass above only: libmdb, which the sanitizer
# does not see into, takes and frees a large buffer for every row it reads,
# and the sanitizer's allocator marks each one, so converting the suite's
# courses takes over five minutes a test there.
ctest --output-on-failure --timeout 1500 "${JOBS[@]}" -E '^web_|^tst_access$'
ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0 ctest --output-on-failure --timeout 1500 "${JOBS[@]}" -R '^web_' "${WEB_RETRY[@]}"
