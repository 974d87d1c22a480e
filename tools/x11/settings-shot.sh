#!/usr/bin/env bash
# A picture of the settings window for the docs: toddle-settings on a private Xvfb with a
# session bus, a home and a runtime folder of its own (so nothing of the caller's is read or
# turned on), the saver walking in its preview; the window cut out of the screen.
#   usage: tools/x11/settings-shot.sh OUT.png SETTINGS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../xserver.sh
source "$here/../xserver.sh"

[ $# -eq 2 ] || { echo "usage: ${0##*/} OUT.png SETTINGS" >&2; exit 2; }
out=$(realpath -m -- "$1")
settings=$(realpath -- "$2")

home=$(mktemp -d "${TMPDIR:-/tmp}/toddle-settings-shot.XXXXXX")
bus_pid=""
cleanup() {
  trap - EXIT INT TERM HUP
  # The window first: the bus then ends by itself, and the accessibility bus it started with it.
  local window_pid
  window_pid=$( [ -n "$bus_pid" ] && ps -o pid=,comm= --ppid "$bus_pid" | awk '$2 == "toddle-settings" {print $1}')
  if [ -n "$window_pid" ]; then kill -TERM "$window_pid"; fi
  if [ -n "$bus_pid" ]; then
    for ((i = 0; i < 50; i++)); do toddle_pid_gone "$bus_pid" && break; sleep 0.1; done
    toddle_stop_pid "$bus_pid"
  fi
  toddle_x_stop
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

toddle_x_start --screen 1024x768x24
xsetroot -solid '#808080'
mkdir -m 700 "$home/runtime"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime ASAN_OPTIONS=detect_leaks=0 \
  GDK_BACKEND=x11 dbus-run-session -- "$settings" >"$home/log" 2>&1 &
bus_pid=$!
window=""
for ((i = 0; i < 100; i++)); do
  window=$(xdotool search --onlyvisible --name '^Toddle$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { toddle_say "the window did not show"; tail -n 5 "$home/log" >&2; exit 1; }
# The intro is over and the sprite walks after about three seconds.
sleep 5
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "${0##*/}: wrote $out"
