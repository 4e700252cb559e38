#!/bin/sh
# The main window as a picture: the program from BUILD on the sample course,
# in a screen of WIDTHxHEIGHT (the window fills it), with PAGE open as if the
# last run had stopped there, in the category SCREENSHOT_CATEGORY (0
# lectures, the default; 1 lab works; 2 miscellaneous), at night when
# SCREENSHOT_NIGHT is true. SCREENSHOT_NOTES names a file of the student's
# notes (data/studentnotes.h) to start with; SCREENSHOT_KEYS, keys pressed
# (xdotool's names, e.g. "ctrl+shift+o") once the page is shown.
#   scripts/screenshot.sh BUILD WIDTHxHEIGHT PAGE OUT.png
# e.g. scripts/screenshot.sh build 640x480 lectures/lecture1.html docs/small-window.png
set -eu
build=$(cd "$1" && pwd)
size=$2
page=$3
out=$(realpath -m "$4")
home=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$home"' EXIT

course="$build/sample/db.mdb"
key=$(printf '%s' "$course" | sha1sum | cut -d' ' -f1)
mkdir -p "$home/.config/textbook"
if [ -n "${SCREENSHOT_NOTES:-}" ]; then
  mkdir -p "$home/.local/share/textbook/notes"
  cp "$SCREENSHOT_NOTES" "$home/.local/share/textbook/notes/$key.sqlite"
fi
printf 'nightMode=%s\n[%s]\ncourse=%s\ncategory=%s\npage=%s\n' "${SCREENSHOT_NIGHT:-false}" "$key" "$course" "${SCREENSHOT_CATEGORY:-0}" "$page" >"$home/.config/textbook/reading.conf"

display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp &
xvfb=$!
sleep 1
(cd "$build/sample" && HOME="$home" DISPLAY="$display" exec "$build/textbook") &
app=$!
sleep "${SCREENSHOT_WAIT:-10}"
if [ -n "${SCREENSHOT_KEYS:-}" ]; then
  # No window manager gives the window the focus: it is given here.
  window=$(DISPLAY="$display" xdotool search --onlyvisible --class textbook | head -n 1)
  DISPLAY="$display" xdotool windowfocus --sync "$window" key --delay 500 $SCREENSHOT_KEYS
  sleep 2
fi
import -display "$display" -window root "$out"
echo "$out"
