#!/bin/sh
# Runs a test program with Qt's X11 platform on an X server of its own. The server picks a free display
# itself and names it once it listens, so parallel runs never race for one number as with xvfb-run -a; it
# never starts afresh when its last client leaves, which would close a connection coming in at that moment.
# Its screen is the size of a common desktop, on which the main window's first start shows its columns
# unnarrowed.
set -u
dir=$(mktemp -d)
Xvfb -displayfd 1 -noreset -screen 0 1600x1000x24 -nolisten tcp >"$dir/display" 2>"$dir/server.log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$dir"' EXIT
waited=0
while [ ! -s "$dir/display" ]; do
  waited=$((waited + 1))
  if [ $waited -gt 300 ] || ! kill -0 $server 2>/dev/null; then
    echo "Xvfb did not come up:" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=:$(head -n 1 "$dir/display") QT_QPA_PLATFORM=xcb "$@"
