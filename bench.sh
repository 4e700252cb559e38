#!/usr/bin/env bash
# Builds the benchmarks in Release (into build-bench/, or $BUILD_DIR) and runs
# them: each figure against a baseline measured in the same run, A B A B.
# Arguments go to bench/run.py (--pairs N, --think MS, --only startup,web,large,search,import,package,server,classroom).
set -euo pipefail
BUILD_DIR="${BUILD_DIR:-$(cd "$(dirname "$0")" && pwd)/build-bench}"
source "$(dirname "$0")/scripts/prepare.sh"
# omindex (xapian-omega) is the search benchmark's baseline; the server
# benchmarks make a PostgreSQL server of their own.
install_missing python3 xapian-omega postgresql xvfb xauth
# Only what the benchmarks need (build() would also build every test suite).
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)" --target bench_textbook bench_bare bench_bareweb bench_search bench_classroom textbook benchdb benchhtml benchsearchcourse benchpackage sampledb

# The web engine needs a display: a virtual one when there is none.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" python3 "$ROOT/bench/run.py" "$BUILD_DIR" "$@"
fi
exec python3 "$ROOT/bench/run.py" "$BUILD_DIR" "$@"
