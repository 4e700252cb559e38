#!/bin/sh
# Runs a suite on the display it is given or, with none, on a virtual display
# of its own, so that suites run side by side never share a screen, a
# keyboard focus or a window under the pointer. Xvfb picks a free display
# number itself and writes it once it takes connections.
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
dir="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM INT
tries=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 300 ]; then
    echo "FAIL: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
DISPLAY=":$(head -n 1 "$dir/display")" "$@"
