#!/usr/bin/env bash
# Runs a command under Wine on a desktop of several monitors, then cleans up.
#   usage: tools/wine/with-monitors.sh "800x600 1024x768" CMD [ARGS...]
# The layout lists the monitors left to right, the first one primary. Wine takes its monitors
# from Xinerama when the X server has no RandR, and Xvfb cannot show two; so this starts a
# Xephyr with one screen per monitor, Xinerama on and RandR off, as a client of the rig's
# display (with-display.sh: $DISPLAY, or a private Xvfb), and runs CMD on it. The prefix's
# wineserver is stopped before and after, so that Wine sees this desktop's monitors and the
# next run its own display again. Xephyr is stopped by its PID. Returns CMD's exit status.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=env.sh
source "$here/env.sh"

if [ $# -lt 2 ]; then
  echo "usage: ${0##*/} \"WxH WxH ...\" CMD [ARGS...]" >&2
  exit 2
fi
layout=$1
shift
screens=()
for size in $layout; do
  [[ "$size" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { toddle_wine_say "not a monitor size: $size"; exit 2; }
  screens+=(--screen "$size")
done
[ ${#screens[@]} -gt 0 ] || { toddle_wine_say "no monitors in the layout"; exit 2; }

# First a display and the prefix's lock (with-display.sh runs this script again inside).
if [ -z "${TODDLE_MONITORS_READY:-}" ]; then
  export TODDLE_MONITORS_READY=1
  exec bash "$here/with-display.sh" bash "$0" "$layout" "$@"
fi
stop_wine() {
  [ -d "$WINEPREFIX" ] && "$WINESERVER" -k >/dev/null 2>&1 || true
}
cleanup() {
  trap - EXIT INT TERM HUP
  toddle_end_cmd
  stop_wine
  toddle_x_stop
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

stop_wine
toddle_x_start --xephyr "${screens[@]}" --resources "$(printf 'Xft.dpi:\t96\n')" -- +xinerama -extension RANDR ||
  exit 1

toddle_run_cmd "$@"
