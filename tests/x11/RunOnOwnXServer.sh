#!/bin/sh
# Runs a test program with Qt's X11 platform on an X server of its own. The server picks a free display
# itself and names it once it listens, so parallel runs never race for one number as with xvfb-run -a; it
# never starts afresh when its last client leaves, which would close a connection coming in at that moment.
# Its screen is the size of a common desktop, on which the main window's first start shows its columns
# unnarrowed. With --window-manager first, a window manager runs on the server as on a desktop, and the program
# starts once it has announced itself there; --window-manager=FILE runs it with the settings in FILE.
set -u
manage=false
config="$(cd "$(dirname "$0")" && pwd)/openbox-rc.xml"
case "${1:-}" in
--window-manager)
  manage=true
  shift
  ;;
--window-manager=*)
  manage=true
  config=${1#--window-manager=}
  shift
  ;;
esac
dir=$(mktemp -d)
Xvfb -displayfd 1 -noreset -screen 0 1600x1000x24 -nolisten tcp >"$dir/display" 2>"$dir/server.log" &
server=$!
manager=
trap 'kill $manager $server 2>/dev/null; wait $manager $server 2>/dev/null; rm -rf "$dir"' EXIT
# Waits until the command succeeds, or says why not and ends the run when process ended or a while passed.
await() {
  process=$1 name=$2 log=$3
  shift 3
  waited=0
  until "$@"; do
    waited=$((waited + 1))
    if [ $waited -gt 300 ] || ! kill -0 "$process" 2>/dev/null; then
      echo "$name did not come up:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
}
managerAnnounced() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}
await $server Xvfb "$dir/server.log" test -s "$dir/display"
export DISPLAY=:$(head -n 1 "$dir/display")
if $manage; then
  openbox --sm-disable --config-file "$config" >"$dir/manager.log" 2>&1 &
  manager=$!
  await $manager "The window manager" "$dir/manager.log" managerAnnounced
fi
QT_QPA_PLATFORM=xcb "$@"
