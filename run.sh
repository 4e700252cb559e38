#!/usr/bin/env bash
# Installs what is missing, builds, and opens the sample course.
set -euo pipefail
source "$(dirname "$0")/scripts/prepare.sh"
install_missing
build_program

# The program reads db.mdb from its working directory and the pages from
# html/ beside its executable. The course folder keeps its database across
# runs, so the administrator's changes stay.
COURSE="$ROOT/course"
mkdir -p "$COURSE"
[ -f "$COURSE/db.mdb" ] || cp "$BUILD_DIR/sample/db.mdb" "$COURSE/db.mdb"
cd "$COURSE"
exec "$BUILD_DIR/textbook"
