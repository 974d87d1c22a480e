#!/usr/bin/env bash
# Runs a command under Wine with the display scale set to DPI (the prefix's LogPixels), then
# sets it back to 96.
#   usage: tools/wine/with-dpi.sh DPI CMD [ARGS...]     e.g. 144 for 150 %, 192 for 200 %
# Takes a display and the prefix's lock as with-display.sh does, and runs CMD on a screen of
# 1024 x 768 pixels at that scale (a Xephyr inside the rig's display, with-monitors.sh), so that
# the forms see the same 1024 x 768 design pixels at every scale. The prefix's wineserver is
# restarted around the run so that every Wine program of it reads the new value.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=env.sh
source "$here/env.sh"

if [ $# -lt 2 ] || ! [[ "$1" =~ ^[1-9][0-9]{1,2}$ ]]; then
  echo "usage: ${0##*/} DPI CMD [ARGS...]" >&2
  exit 2
fi
dpi=$1
shift

if [ -z "${TODDLE_DPI_READY:-}" ]; then
  export TODDLE_DPI_READY=1
  bash "$here/prefix.sh"
  exec bash "$here/with-display.sh" bash "$0" "$dpi" "$@"
fi

set_dpi() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$WINESERVER" -w >/dev/null 2>&1 || true
}
cleanup() {
  trap - EXIT INT TERM HUP
  toddle_end_cmd
  set_dpi 96
  "$WINESERVER" -k >/dev/null 2>&1 || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

set_dpi "$dpi"
export TODDLE_MONITORS_READY=1
toddle_run_cmd bash "$here/with-monitors.sh" "$((1024 * dpi / 96))x$((768 * dpi / 96))" "$@"
